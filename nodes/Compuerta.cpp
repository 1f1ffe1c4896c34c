#include "nodes/Compuerta.h"

namespace zuno::brenola
{
Compuerta::Compuerta() : Plumbing (stereoBuses()) {}

void Compuerta::prepareToPlay (double sampleRate, int block)
{
    lineUpDelay.prepare (sampleRate, block);
    const auto fromSilence = passage.fromSilence.exchange (false) || passage.leaving.load();
    ramp.prepare (sampleRate, fromSilence ? 0.0f : setting());
}

void Compuerta::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto leaving = passage.leaving.load();
    lineUpDelay.process (buffer, buffer.getNumChannels(), buffer.getNumSamples(), lateSamples.load());
    ramp.target = leaving ? 0.0f : setting();
    applyRamp (ramp, buffer);
    if (leaving && ramp.current == 0.0f)
        passage.gone = true;
}
} // namespace zuno::brenola
