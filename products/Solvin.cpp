/*
 * A one-pole follower tracks the loudest key sample across its channels, and the single gain
 * derived from it is applied to every main channel, so the channels keep their balance. follower
 * carries across blocks and prepare zeroes it.
 */
#include "common/Product.h"

#include <cmath>

namespace zuno::products
{
// A compressor. It listens to its side chain when the host switches that input on, else to
// the sound it compresses, and turns the sound down above the threshold by the ratio.
class Solvin final : public Product
{
public:
    Solvin()
        : Product ({ JucePlugin_Name, false, false, false, 0.0 },
                   BusesProperties()
                       .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                       .withInput ("Side Chain", juce::AudioChannelSet::stereo(), false),
                   { ParameterSpec::continuous ("threshold", "Threshold", -48.0f, 0.0f, -18.0f, "dB"),
                     ParameterSpec::continuous ("ratio", "Ratio", 1.0f, 20.0f, 4.0f, ":1", 4.0f),
                     ParameterSpec::continuous ("attack", "Attack", 0.1f, 100.0f, 5.0f, "ms", 10.0f),
                     ParameterSpec::continuous ("release", "Release", 10.0f, 1000.0f, 150.0f, "ms", 150.0f) })
    {
    }

private:
    void prepare (double, int) override { follower = 0.0f; }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        auto main = getBusBuffer (buffer, true, 0);
        const auto* side = getBus (true, 1);
        const auto keyed = side != nullptr && side->isEnabled() && side->getNumberOfChannels() > 0;
        const auto key = keyed ? getBusBuffer (buffer, true, 1) : main;

        const auto threshold = knob (0);
        // Share of the overshoot removed: a ratio of 4 gives 0.75, a ratio of 1 gives 0.
        const auto slope = 1.0f - 1.0f / knob (1);
        const auto attack = coefficient (knob (2));
        const auto release = coefficient (knob (3));

        for (int i = 0; i < main.getNumSamples(); ++i)
        {
            auto peak = 0.0f;
            for (int channel = 0; channel < key.getNumChannels(); ++channel)
                peak = juce::jmax (peak, std::abs (key.getSample (channel, i)));
            // Rises by the attack coefficient when the peak is above it and falls by the release
            // one otherwise.
            follower += (peak > follower ? attack : release) * (peak - follower);

            auto gain = 1.0f;
            // Example: threshold -18 dB, follower at -6 dB and ratio 4 give an overshoot of 12 dB
            // and a gain of -9 dB, leaving the output 3 dB above the threshold. A silent follower
            // skips the decibel maths.
            if (follower > 0.0f)
                if (const auto over = juce::Decibels::gainToDecibels (follower, -200.0f) - threshold; over > 0.0f)
                    gain = juce::Decibels::decibelsToGain (-over * slope);

            for (int channel = 0; channel < main.getNumChannels(); ++channel)
                main.setSample (channel, i, main.getSample (channel, i) * gain);
        }
    }

    float coefficient (float milliseconds) const
    {
        // One-pole coefficient that closes about 63% of the gap in the given time; times are held
        // to at least 0.01 ms, so zero never divides.
        return (float) (1.0 - std::exp (-1.0 / (juce::jmax (0.01, (double) milliseconds) * 0.001 * rate())));
    }

    float follower = 0.0f;
};
} // namespace zuno::products

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zuno::products::Solvin(); }
