#pragma once

#include <array>
#include <atomic>

#include <juce_audio_basics/juce_audio_basics.h>

namespace zuno::brenola
{
// What the two ends of a feedback loop share: two stereo buffers used in turn, so that the
// loop's out plays what its in took during the previous block. Which buffer is written and
// which is read follows the engine's block counter; without one, the in writes buffer 0
// and the out reads buffer 1. Touched only on the audio thread, apart from the in's prepare.
struct LoopWater
{
    explicit LoopWater (const std::atomic<int>* counter = nullptr) : blockCounter (counter) {}

    std::array<juce::AudioBuffer<float>, 2> buffers; // 2 channels each, sized when the in is prepared
    std::array<int, 2> filled {};                    // samples written last into each buffer
    const std::atomic<int>* const blockCounter;      // raised by the engine after every block

    // The buffer the in writes this block; the out reads the other one.
    int writeIndex() const { return blockCounter != nullptr ? (blockCounter->load() & 1) : 0; }

    JUCE_DECLARE_NON_COPYABLE (LoopWater)
};
} // namespace zuno::brenola
