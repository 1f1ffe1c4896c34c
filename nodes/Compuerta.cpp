#include "nodes/Compuerta.h"

namespace zuno::brenola
{
Compuerta::Compuerta() : Plumbing (stereoBuses()) {}

void Compuerta::prepareToPlay (double sampleRate, int)
{
    const auto fromSilence = passage.fromSilence.exchange (false) || passage.leaving.load();
    ramp.prepare (sampleRate, fromSilence ? 0.0f : setting());
}

void Compuerta::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto leaving = passage.leaving.load();
    ramp.target = leaving ? 0.0f : setting();
    applyRamp (ramp, buffer);
    if (leaving && ramp.current == 0.0f)
        passage.gone = true;
}
} // namespace zuno::brenola
