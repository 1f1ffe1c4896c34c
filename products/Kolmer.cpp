/*
 * Crushes stereo audio sample by sample. Both channels share one countdown, so they take new
 * values on the same samples; the taken values persist in held between blocks until prepare zeroes
 * them.
 */
#include "common/Product.h"

#include <cmath>

namespace zuno::products
{
// A bit-crusher: the sound is driven into a soft clip, held for a number of samples, and cut
// down to fewer bits, then blended with the clean sound.
class Kolmer final : public Product
{
public:
    Kolmer()
        : Product ({ JucePlugin_Name, false, false, false, 0.0 },
                   BusesProperties()
                       .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                   { ParameterSpec::continuous ("bits", "Bits", 1.0f, 16.0f, 6.0f, "bits"),
                     ParameterSpec::continuous ("hold", "Hold", 1.0f, 32.0f, 3.0f, "samples", 6.0f),
                     ParameterSpec::continuous ("drive", "Drive", 0.0f, 24.0f, 6.0f, "dB"),
                     ParameterSpec::continuous ("mix", "Mix", 0.0f, 1.0f, 1.0f) })
    {
    }

private:
    void prepare (double, int) override
    {
        countdown = 0.0f;
        held[0] = held[1] = 0.0f;
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Grid steps per unit: 6 bits give 32, so the tanh output, which lies in -1 to 1, rounds
        // to multiples of 1/32; fractional bits give grids in between.
        const auto steps = std::pow (2.0f, knob (0) - 1.0f);
        const auto hold = knob (1);
        const auto drive = juce::Decibels::decibelsToGain (knob (2));
        const auto mix = knob (3);
        const auto channels = juce::jmin (2, buffer.getNumChannels());

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // A fractional hold carries its remainder forward: with hold 2.5 new values are taken
            // on samples 0, 3, 5, 8 and so on, alternating gaps of 3 and 2.
            const auto take = countdown <= 0.0f;
            if (take)
                countdown += hold;
            countdown -= 1.0f;

            for (int channel = 0; channel < channels; ++channel)
            {
                const auto dry = buffer.getSample (channel, i);
                if (take)
                    held[channel] = std::round (std::tanh (dry * drive) * steps) / steps;
                buffer.setSample (channel, i, dry * (1.0f - mix) + held[channel] * mix);
            }
        }
    }

    float countdown = 0.0f;
    float held[2] {};
};
} // namespace zuno::products

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zuno::products::Kolmer(); }
