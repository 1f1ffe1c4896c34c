#include "nodes/LoopIn.h"

#include <cmath>

namespace zuno::brenola
{
LoopIn::LoopIn (std::shared_ptr<LoopWater> w) : Plumbing (stereoBuses()), water (std::move (w))
{
    jassert (water != nullptr);
}

void LoopIn::prepareToPlay (double, int block)
{
    const auto length = juce::jmax (block, 4096);
    for (auto& b : water->buffers)
    {
        b.setSize (2, length);
        b.clear();
    }
}

void LoopIn::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();

    const auto w = (size_t) water->writeIndex();
    auto& store = water->buffers[w];
    const auto channels = buffer.getNumChannels();
    const auto n = channels > 0 ? juce::jmin (store.getNumSamples(), buffer.getNumSamples()) : 0;

    // A sample that is not a number (or is infinite) would circulate for good, and the output's
    // safety would then silence the whole rig: it enters the loop as 0, so a bad block costs one block.
    for (int c = 0; n > 0 && c < 2; ++c)
    {
        const auto* in = buffer.getReadPointer (juce::jmin (c, channels - 1));
        auto* into = store.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            into[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
    }
    water->filled[w] = n;

    buffer.clear();
}
} // namespace zuno::brenola
