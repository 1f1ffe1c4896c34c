#include "nodes/Master.h"

namespace zuno::brenola
{
namespace
{
    // Only the audio thread writes a meter, so a load and a store are enough.
    void raise (std::atomic<float>& meter, float value)
    {
        if (value > meter.load())
            meter.store (value);
    }
} // namespace

Master::Master() : Plumbing (stereoBuses()) {}

void Master::prepareToPlay (double sampleRate, int) { ramp.prepare (sampleRate, level.load()); }

void Master::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    ramp.target = level.load();
    applyRamp (ramp, buffer);

    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    const auto silent = buffer.hasBeenCleared() || channels == 0;
    const auto left = silent ? 0.0f : buffer.getMagnitude (0, 0, n);
    const auto right = channels < 2 ? left : (silent ? 0.0f : buffer.getMagnitude (1, 0, n));
    raise (peakL, left);
    raise (peakR, right);
}
} // namespace zuno::brenola
