/*
 * Builds a two-operator FM voice with its own envelope and the product that configures it.
 * startNote turns the public index, ratio and decaySeconds into per-sample steps, renderNextBlock
 * runs a linear attack and then an exponential decay, and Tomrix's setUp copies the knobs into
 * those public fields.
 */
#include "common/VoicedProduct.h"

#include <cmath>

namespace zuno::products
{
namespace
{
    // Two sines, one bending the other's phase (frequency modulation): a struck tone whose
    // brightness fades faster than its body.
    class TomrixVoice final : public juce::SynthesiserVoice
    {
    public:
        float index = 3.0f;
        float ratio = 2.0f;
        float decaySeconds = 1.5f;

        bool canPlaySound (juce::SynthesiserSound*) override { return true; }

        void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
        {
            const auto rate = getSampleRate();
            hz = juce::MidiMessage::getMidiNoteInHertz (note);
            carrier = modulator = 0.0;
            peak = 0.15f * velocity;
            level = 0.0f;
            brightness = 1.0f;
            // Linear attack of about 4 ms: at a sample rate of 48000 the level climbs to its peak
            // in 192 samples.
            rise = peak / (float) juce::jmax (1.0, rate * 0.004);
            // Per-sample multiplier that shrinks the level by a factor of e every decaySeconds,
            // with decaySeconds held to at least 0.05 s.
            fall = (float) std::exp (-1.0 / (juce::jmax (0.05, (double) decaySeconds) * rate));
            // The modulation depth fades about three times as fast as the level, which dulls the
            // tone as it rings.
            dim = (float) std::exp (-1.0 / (juce::jmax (0.02, 0.35 * decaySeconds) * rate));
            rising = true;
        }

        void stopNote (float, bool allowTailOff) override
        {
            if (allowTailOff)
            {
                // Release keeps whichever fall is faster, the note's own or one of 0.12 s, and
                // stops any attack still under way, so the fade starts from the current level.
                fall = juce::jmin (fall, (float) std::exp (-1.0 / (0.12 * getSampleRate())));
                rising = false;
                return;
            }
            // Hard stop: the voice is freed at once, cutting the sound.
            clearCurrentNote();
        }

        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}

        using juce::SynthesiserVoice::renderNextBlock;
        void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override
        {
            if (! isVoiceActive())
                return;

            const auto twoPi = juce::MathConstants<double>::twoPi;
            const auto rate = getSampleRate();
            const auto carrierStep = twoPi * hz / rate, modulatorStep = twoPi * hz * ratio / rate;

            for (int i = start; i < start + count; ++i)
            {
                // The phase bend is index times a brightness that starts at 1 and shrinks by dim
                // each sample.
                const auto bend = (double) (index * brightness) * std::sin (modulator);
                const auto sample = level * (float) std::sin (carrier + bend);
                for (int channel = 0; channel < out.getNumChannels(); ++channel)
                    out.addSample (channel, i, sample);

                // Wrapping keeps the phases small, so sine stays precise on long notes.
                carrier = std::fmod (carrier + carrierStep, twoPi);
                modulator = std::fmod (modulator + modulatorStep, twoPi);
                brightness *= dim;
                if (rising)
                {
                    // Rising ends on the first sample the level reaches peak, which it may
                    // overshoot by less than one rise step.
                    level += rise;
                    rising = level < peak;
                }
                else if ((level *= fall) < peak * 1.0e-4f) // -80 dB below its peak: the tone is over
                {
                    clearCurrentNote();
                    break;
                }
            }
        }

    private:
        double hz = 440.0, carrier = 0.0, modulator = 0.0;
        float peak = 0.0f, level = 0.0f, brightness = 1.0f, rise = 0.0f, fall = 0.0f, dim = 0.0f;
        bool rising = false;
    };
} // namespace

// A tone synth of eight voices played from MIDI: bells, keys and glass from two sines.
class Tomrix final : public VoicedProduct<TomrixVoice>
{
public:
    Tomrix()
        : VoicedProduct ({ JucePlugin_Name, true, false, false, 6.0 },
                         BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                         { ParameterSpec::continuous ("index", "Index", 0.0f, 10.0f, 3.0f),
                           ParameterSpec::continuous ("ratio", "Ratio", 0.5f, 7.0f, 2.0f, {}, 2.0f),
                           ParameterSpec::continuous ("decay", "Decay", 0.1f, 6.0f, 1.5f, "s", 1.0f) })
    {
    }

private:
    void setUp (TomrixVoice& voice) override
    {
        voice.index = knob (0);
        voice.ratio = knob (1);
        voice.decaySeconds = knob (2);
    }
};
} // namespace zuno::products

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zuno::products::Tomrix(); }
