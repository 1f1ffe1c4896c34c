/*
 * Plays back what the loop's in stored during the previous block, scaled by a ramped gain and
 * softened by tanh. The gain ramps toward the clamped amount while on, and toward 0 when off or
 * when the passage is leaving. Once leaving and either nothing flows or the ramp reaches 0,
 * passage.gone is set. prepareToPlay restarts the ramp at 0 and resets lineUpPlace.
 */
#include "nodes/LoopOut.h"

#include <cmath>

namespace zuno::brenola
{
LoopOut::LoopOut (std::shared_ptr<LoopWater> w)
    : Plumbing (BusesProperties().withOutput ("Out", juce::AudioChannelSet::stereo(), true)), water (std::move (w))
{
    jassert (water != nullptr);
}

void LoopOut::prepareToPlay (double sampleRate, int)
{
    ramp.prepare (sampleRate, 0.0f); // a loop always fades in
    lineUpPlace.restart();
}

void LoopOut::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto leaving = passage.leaving.load();
    ramp.target = on.load() && ! leaving ? juce::jmin (juce::jmax (amount.load(), 0.0f), highestGain) : 0.0f;
    buffer.clear();

    // The in writes buffers[writeIndex] this block, so XOR 1 picks the one it filled last block;
    // with no counter, this is buffer 1.
    const auto r = (size_t) (water->writeIndex() ^ 1);
    const auto& store = water->buffers[r];
    // The in may have been prepared again with shorter buffers since it filled this one.
    const auto n = juce::jmin (water->filled[r], buffer.getNumSamples(), store.getNumSamples());
    const auto channels = juce::jmin (buffer.getNumChannels(), 2);
    if (n <= 0 || channels == 0)
    {
        if (leaving)
            passage.gone = true; // nothing flows: it may go at once
        return;
    }

    const auto* inL = store.getReadPointer (0);
    const auto* inR = store.getReadPointer (1);
    auto* outL = buffer.getWritePointer (0);
    auto* outR = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    lineUpPlace.follow();
    // Only while fully faded out: the first `wait` samples stay cleared, and the ramp begins after
    // them.
    const auto wait = ramp.current == 0.0f && ! leaving ? lineUpPlace.waitBeforeComing (buffer.getNumSamples()) : 0;
    for (int i = wait; i < n; ++i)
    {
        const auto g = ramp.advance();
        outL[i] = std::tanh (inL[i] * g);
        if (outR != nullptr)
            outR[i] = std::tanh (inR[i] * g);
    }
    if (leaving && ramp.current == 0.0f)
        passage.gone = true;
}
} // namespace zuno::brenola
