/*
 * Delays stereo audio through a two-channel ring buffer, writing input plus filtered feedback at
 * write and reading behind it at a fractional distance. prepare sizes the ring for the longest
 * delay and must run before render; render recomputes the target delay each block and eases delay
 * toward it sample by sample.
 */
#include "common/Product.h"

#include <cmath>

namespace zuno::products
{
namespace
{
    constexpr double beatsOfChoice[] = { 0.25, 0.5, 0.75, 1.0, 1.5, 2.0 };
    constexpr double longestSeconds = 6.0; // two beats at 20 beats per minute
} // namespace

// A stereo delay whose time is a note value at the host's tempo. The repeats are darkened by a
// low-pass in the feedback path; a new tempo or time glides there in about 50 ms.
class Quintaro final : public Product
{
public:
    Quintaro()
        : Product (
            { JucePlugin_Name, false, false, false, 10.0 },
            BusesProperties()
                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
            { ParameterSpec::stepped ("time", "Time", { "1/16", "1/8", "1/8 DOTTED", "1/4", "1/4 DOTTED", "1/2" }, 2),
              ParameterSpec::continuous ("feedback", "Feedback", 0.0f, 90.0f, 45.0f, "%"),
              ParameterSpec::continuous ("tone", "Tone", 500.0f, 16000.0f, 4500.0f, "Hz", 3000.0f),
              ParameterSpec::continuous ("mix", "Mix", 0.0f, 1.0f, 0.3f) })
    {
    }

private:
    void prepare (double sampleRate, int) override
    {
        // The clamp in render keeps the delay at most this length minus two.
        ring.setSize (2, (int) std::ceil (sampleRate * longestSeconds) + 2);
        ring.clear();
        write = 0;
        // A negative delay tells the first render to jump straight to its target instead of
        // gliding.
        delay = -1.0;
        low[0] = low[1] = 0.0f;
        // Per-sample one-pole coefficient that covers about 63% of the gap to the target in 50 ms.
        glide = 1.0 - std::exp (-1.0 / (0.05 * sampleRate));
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const auto length = ring.getNumSamples();
        const auto time = musicalTime();
        // Delay in samples: the 1/8 dotted choice is 0.75 beats, which at 120 bpm is 0.375 s, or
        // 18000 samples with rate() at 48000.
        const auto target =
            juce::jlimit (1.0, (double) length - 2.0, beatsOfChoice[choice (0)] * 60.0 / time.bpm * rate());
        if (delay < 0.0)
            delay = target;

        const auto feedback = knob (1) / 100.0f;
        const auto mix = knob (3);
        const auto smooth = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * knob (2) / rate()));
        const auto channels = juce::jmin (2, buffer.getNumChannels());

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            delay += (target - delay) * glide;
            // Reads behind the write head, wrapping round the ring, and interpolates linearly
            // between the two neighbouring samples.
            auto readAt = (double) write - delay;
            if (readAt < 0.0)
                readAt += length;
            const auto first = (int) readAt;
            const auto second = first + 1 < length ? first + 1 : 0;
            const auto fraction = (float) (readAt - first);

            for (int channel = 0; channel < channels; ++channel)
            {
                const auto* past = ring.getReadPointer (channel);
                const auto echo = past[first] + fraction * (past[second] - past[first]);
                const auto dry = buffer.getSample (channel, i);
                // Only the feedback goes through the low-pass, so each pass round the ring is
                // darker while the first echo heard stays unfiltered.
                low[channel] += smooth * (echo - low[channel]);
                ring.setSample (channel, write, dry + feedback * low[channel]);
                buffer.setSample (channel, i, dry * (1.0f - mix) + echo * mix);
            }
            write = write + 1 < length ? write + 1 : 0;
        }
    }

    juce::AudioBuffer<float> ring;
    int write = 0;
    double delay = -1.0, glide = 0.0;
    float low[2] {};
};
} // namespace zuno::products

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zuno::products::Quintaro(); }
