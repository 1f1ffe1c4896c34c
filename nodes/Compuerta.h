#pragma once

#include <atomic>

#include "nodes/Plumbing.h"

namespace zuno::brenola
{
// An audio gate: one gain between two fields, faded over 20 ms whenever it is opened,
// closed or its amount moves, and when it comes into or leaves a rig that plays.
class Compuerta : public Plumbing
{
public:
    Compuerta();

    // Written by the message thread at any time.
    std::atomic<bool> on { true };
    std::atomic<float> amount { 1.0f }; // 0 to 1
    Passage passage;

    const juce::String getName() const override { return "COMPUERTA"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Plumbing::processBlock;

private:
    float setting() const { return on.load() ? amount.load() : 0.0f; }

    Ramp ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Compuerta)
};
} // namespace zuno::brenola
