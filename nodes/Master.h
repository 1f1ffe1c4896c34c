#pragma once

#include <atomic>

#include "nodes/Plumbing.h"

namespace zuno::brenola
{
// The master level and the master meters, the last node before the audio output.
class Master : public Plumbing
{
public:
    Master();

    // Written by the message thread at any time: 0 to 1.25.
    std::atomic<float> level { 1.0f };

    // The highest absolute sample of each side since the last read; readers take them with
    // an exchange against 0.
    std::atomic<float> peakL { 0.0f };
    std::atomic<float> peakR { 0.0f };

    const juce::String getName() const override { return "MASTER"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Plumbing::processBlock;

private:
    Ramp ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Master)
};
} // namespace zuno::brenola
