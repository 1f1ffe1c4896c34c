#include "nodes/Compuerta.h"

namespace zuno::brenola
{
Compuerta::Compuerta() : Plumbing (stereoBuses()) {}

void Compuerta::prepareToPlay (double sampleRate, int) { ramp.prepare (sampleRate, setting()); }

void Compuerta::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    ramp.target = setting();
    applyRamp (ramp, buffer);
}
} // namespace zuno::brenola
