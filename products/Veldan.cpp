/*
 * Synthesizes three drums and triggers them both from a fixed sixteen-step bar that follows the
 * host's beat and from incoming note-ons. render handles each sample in order: the MIDI hits at
 * that sample, then any step the StepClock reports, then one output sample mixing the drums by
 * their knob levels. The Drum voices keep their state between blocks, and prepare gives them the
 * sample rate.
 */
#include "common/Product.h"
#include "common/StepClock.h"

#include <cmath>

namespace zuno::products
{
namespace
{
    // One drum: a sine whose pitch falls, plus bright noise, each with its own decay. The noise
    // starts from the same seed on every hit, so every hit sounds the same.
    struct Drum
    {
        // Set once per drum in the constructor; hit reads them on every strike.
        float baseHz = 50.0f, sweepHz = 0.0f, sweepSeconds = 0.03f;
        float toneLevel = 1.0f, toneSeconds = 0.2f;
        float noiseLevel = 0.0f, noiseSeconds = 0.1f;

        void prepare (double sampleRate)
        {
            rate = sampleRate;
            tone = noise = 0.0f;
        }

        // Restarts every part of the drum; length scales the tone and noise decays but not the
        // pitch sweep.
        void hit (float velocity, float length)
        {
            phase = 0.0;
            sweep = sweepHz;
            tone = toneLevel * velocity;
            noise = noiseLevel * velocity;
            seed = 0x2545f491u;
            lastWhite = 0.0f;
            sweepFall = fall (sweepSeconds);
            toneFall = fall (toneSeconds * length);
            noiseFall = fall (noiseSeconds * length);
        }

        float next()
        {
            // Once both levels have faded to exactly zero the drum stays silent at no cost until
            // the next hit.
            if (tone == 0.0f && noise == 0.0f)
                return 0.0f;

            // A linear congruential step; unsigned arithmetic wraps modulo 2^32.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits, 0 to 2^24 - 1, divided by 2^23 fall in 0 to 2, and subtracting 1
            // gives white noise in -1 to 1.
            const auto white = (float) (seed >> 8) / 8388608.0f - 1.0f;
            // Differencing successive samples tilts the noise toward high frequencies.
            const auto bright = 0.5f * (white - lastWhite);
            lastWhite = white;

            const auto out = tone * (float) std::sin (phase) + noise * bright;
            // The pitch starts at baseHz plus sweepHz and settles to baseHz as sweep decays.
            phase += juce::MathConstants<double>::twoPi * (baseHz + sweep) / rate;
            if (phase >= juce::MathConstants<double>::twoPi)
                phase -= juce::MathConstants<double>::twoPi;
            sweep *= sweepFall;
            tone = fade (tone, toneFall);
            noise = fade (noise, noiseFall);
            return out;
        }

    private:
        static float fade (float level, float by)
        {
            // Snapping to zero lets next skip the drum once it has faded.
            return level * by < 1.0e-5f ? 0.0f : level * by;
        } // ends at -100 dB
        // Per-sample multiplier that falls by a factor of e over the given seconds, with the
        // seconds held to at least 1 ms.
        float fall (float seconds) const { return (float) std::exp (-1.0 / (juce::jmax (seconds, 0.001f) * rate)); }

        double rate = 44100.0, phase = 0.0;
        float sweep = 0.0f, tone = 0.0f, noise = 0.0f, lastWhite = 0.0f;
        float sweepFall = 0.0f, toneFall = 0.0f, noiseFall = 0.0f;
        juce::uint32 seed = 0;
    };

    // Sixteen steps of a bar: 'X' a strong hit, 'x' a soft one.
    constexpr const char* kickSteps = "X.....x.X.x.....";
    constexpr const char* snareSteps = "....X.......X..x";
    constexpr const char* hatSteps = "x.X.x.X.x.X.x.Xx";
} // namespace

// A drum machine: while the host's transport plays it plays its bar of kick, snare and hats in
// sixteenths; notes played to it hit the drums too (up to 36 the kick, up to 41 the snare,
// above that the hats).
class Veldan final : public Product
{
public:
    Veldan()
        : Product ({ JucePlugin_Name, true, false, false, 1.0 },
                   BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                   { ParameterSpec::continuous ("kick", "Kick", 0.0f, 1.0f, 0.9f),
                     ParameterSpec::continuous ("snare", "Snare", 0.0f, 1.0f, 0.7f),
                     ParameterSpec::continuous ("hats", "Hats", 0.0f, 1.0f, 0.5f),
                     ParameterSpec::continuous ("length", "Length", 0.25f, 2.0f, 1.0f, "x") })
    {
        kick.baseHz = 48.0f;
        kick.sweepHz = 110.0f;
        kick.sweepSeconds = 0.035f;
        kick.toneSeconds = 0.28f;
        snare.baseHz = 190.0f;
        snare.toneLevel = 0.5f;
        snare.toneSeconds = 0.07f;
        snare.noiseLevel = 0.7f;
        snare.noiseSeconds = 0.13f;
        hat.toneLevel = 0.0f;
        hat.noiseLevel = 0.6f;
        hat.noiseSeconds = 0.035f;
    }

private:
    void prepare (double sampleRate, int) override
    {
        for (auto* drum : { &kick, &snare, &hat })
            drum->prepare (sampleRate);
        clock.reset();
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const auto time = musicalTime();
        const auto n = buffer.getNumSamples();
        if (time.playing)
            clock.beginBlock (time.beat * 4.0, time.bpm / 60.0 * 4.0 / rate());
        else
            clock.reset();

        const auto length = knob (3);
        const float levels[] = { knob (0), knob (1), knob (2) };
        auto event = midi.cbegin();

        for (int i = 0; i < n; ++i)
        {
            for (; event != midi.cend() && (*event).samplePosition <= i; ++event)
            {
                const auto* bytes = (*event).data;
                // Only three-byte note-ons with nonzero velocity hit, on any channel; velocity 0,
                // the usual note-off form, is ignored.
                if ((*event).numBytes == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0)
                    (bytes[1] <= 36 ? kick : (bytes[1] <= 41 ? snare : hat)).hit ((float) bytes[2] / 127.0f, length);
            }

            juce::int64 step = 0;
            if (time.playing && clock.stepAt (i, step))
                playStep ((int) (((step % 16) + 16) % 16), length);

            // Halved sum of the three drums, written identically to every channel.
            const auto out = 0.5f * (levels[0] * kick.next() + levels[1] * snare.next() + levels[2] * hat.next());
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, out);
        }

        if (time.playing)
            clock.endBlock (n);
        // Nothing is passed on: the MIDI output is always empty.
        midi.clear();
    }

    void playStep (int step, float length)
    {
        const auto strength = [step] (const char* steps) {
            // 'X' hits at full strength, 'x' at 0.6, and any other character not at all.
            return steps[step] == 'X' ? 1.0f : (steps[step] == 'x' ? 0.6f : 0.0f);
        };
        if (const auto s = strength (kickSteps); s > 0.0f)
            kick.hit (s, length);
        if (const auto s = strength (snareSteps); s > 0.0f)
            snare.hit (s, length);
        if (const auto s = strength (hatSteps); s > 0.0f)
            hat.hit (s, length);
    }

    Drum kick, snare, hat;
    StepClock clock;
};
} // namespace zuno::products

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zuno::products::Veldan(); }
