#pragma once

#include <atomic>

#include "nodes/LineUpDelay.h"
#include "nodes/Plumbing.h"

namespace zuno::brenola
{
// An audio gate: one gain between two fields, faded over 20 ms whenever it is opened,
// closed or its amount moves, and when it comes into or leaves a rig that plays. Where its water
// meets later water at the far end, it holds its own back to meet it (the line-up): the delay
// comes first and the gain after it, so that a gate opens, closes or leaves on what sounds now.
// A gate that comes fades in what goes into its delay instead, so that its sound comes in faded
// however long it is held back.
class Compuerta : public Plumbing
{
public:
    Compuerta();

    // Written by the message thread at any time.
    std::atomic<bool> on { true };
    std::atomic<float> amount { 1.0f }; // 0 to 1
    std::atomic<int> lateSamples { 0 }; // the line-up delay, as last worked out
    Passage passage;
    LineUpPlace lineUpPlace; // where the line-up's plans reach it

    const juce::String getName() const override { return "COMPUERTA"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Plumbing::processBlock;

private:
    float setting() const { return on.load() ? amount.load() : 0.0f; }

    Ramp ramp, coming;
    LineUpDelay lineUpDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Compuerta)
};
} // namespace zuno::brenola
