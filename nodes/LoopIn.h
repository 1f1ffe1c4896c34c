#pragma once

#include <memory>

#include "nodes/LoopWater.h"
#include "nodes/Plumbing.h"

namespace zuno::brenola
{
// The entry of a feedback loop: it stores its input for the loop's out to play one block
// later and emits silence itself.
class LoopIn : public Plumbing
{
public:
    explicit LoopIn (std::shared_ptr<LoopWater> water);

    const juce::String getName() const override { return "LOOP IN"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Plumbing::processBlock;

    const std::shared_ptr<LoopWater> water;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopIn)
};
} // namespace zuno::brenola
