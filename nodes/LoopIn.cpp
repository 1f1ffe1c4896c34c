#include "nodes/LoopIn.h"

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

    if (n > 0)
    {
        store.copyFrom (0, 0, buffer, 0, 0, n);
        store.copyFrom (1, 0, buffer, juce::jmin (1, channels - 1), 0, n);
    }
    water->filled[w] = n;

    buffer.clear();
}
} // namespace zuno::brenola
