#pragma once

#include <atomic>
#include <memory>

#include "nodes/LineUpBoard.h"
#include "nodes/LoopWater.h"
#include "nodes/Plumbing.h"

namespace zuno::brenola
{
// The exit of a feedback loop: it plays what the loop's in took during the previous block,
// scaled by its amount (never above 0.95) and softened by tanh.
class LoopOut : public Plumbing
{
public:
    explicit LoopOut (std::shared_ptr<LoopWater> water);

    // Written by the message thread at any time.
    std::atomic<bool> on { true };
    std::atomic<float> amount { 0.5f };
    Passage passage;         // a loop always opens from silence
    LineUpPlace lineUpPlace; // when it may open, where its water joins a path whose timing moves

    static constexpr float highestGain = 0.95f;

    const juce::String getName() const override { return "LOOP OUT"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Plumbing::processBlock;

    const std::shared_ptr<LoopWater> water;

private:
    Ramp ramp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopOut)
};
} // namespace zuno::brenola
