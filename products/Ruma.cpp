/*
 * Builds a subtractive synth voice and the product that configures it. Each RumaVoice mixes two
 * detuned band-limited saws, filters them through two cascaded one-pole low-passes and scales them
 * by an ADSR; Ruma's setUp copies the knobs into the voice's public fields, which renderNextBlock
 * reads afresh each block.
 */
#include "common/VoicedProduct.h"

#include <cmath>

namespace zuno::products
{
namespace
{
    // A sawtooth with its corners rounded (poly-BLEP) so that high notes do not alias.
    float saw (double& phase, double increment)
    {
        // A plain ramp from -1 to 1 over one cycle.
        auto value = 2.0 * phase - 1.0;
        // Within one increment either side of the wrap a quadratic correction is subtracted: at
        // phase 0 it lifts the value by 1 and just below 1 it lowers it by 1, so both sides meet
        // at 0 instead of jumping from 1 to -1.
        if (phase < increment)
        {
            const auto x = phase / increment;
            value -= x + x - x * x - 1.0;
        }
        else if (phase > 1.0 - increment)
        {
            const auto x = (phase - 1.0) / increment;
            value -= x * x + x + x + 1.0;
        }
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
        return (float) value;
    }

    // Two slightly detuned saws through a two-pole low-pass, shaped by an envelope.
    class RumaVoice final : public juce::SynthesiserVoice
    {
    public:
        float cutoffHz = 2500.0f;
        float detuneCents = 7.0f;
        juce::ADSR::Parameters shape;

        bool canPlaySound (juce::SynthesiserSound*) override { return true; }

        void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
        {
            hz = juce::MidiMessage::getMidiNoteInHertz (note);
            phaseA = 0.0;
            // The second saw starts half a cycle later, so the two do not begin in phase.
            phaseB = 0.5;
            lowA = lowB = 0.0f;
            // Velocity scales loudness linearly, up to 0.2.
            gain = 0.2f * velocity;
            envelope.setSampleRate (getSampleRate());
            envelope.setParameters (shape);
            envelope.noteOn();
        }

        void stopNote (float, bool allowTailOff) override
        {
            // A tail-off lets the envelope run its release and renderNextBlock frees the voice
            // when it finishes; otherwise the voice stops and is freed at once.
            if (allowTailOff)
            {
                envelope.noteOff();
                return;
            }
            envelope.reset();
            clearCurrentNote();
        }

        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}

        using juce::SynthesiserVoice::renderNextBlock;
        void renderNextBlock (juce::AudioBuffer<float>& out, int start, int count) override
        {
            if (! isVoiceActive())
                return;

            // Applied again every block, so knob changes reach notes already sounding, not only
            // new ones.
            envelope.setParameters (shape);
            const auto rate = getSampleRate();
            // Cents to a frequency ratio: 7 cents gives about 1.00405; A is raised and B lowered
            // by it, so the two straddle the note.
            const auto spread = std::pow (2.0, (double) detuneCents / 1200.0);
            const auto stepA = hz * spread / rate, stepB = hz / spread / rate;
            // One-pole coefficient for the cutoff; applied twice below for a two-pole slope.
            const auto smooth = (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * cutoffHz / rate));

            for (int i = start; i < start + count; ++i)
            {
                const auto raw = 0.5f * (saw (phaseA, stepA) + saw (phaseB, stepB));
                lowA += smooth * (raw - lowA);
                lowB += smooth * (lowA - lowB);
                const auto sample = lowB * gain * envelope.getNextSample();
                for (int channel = 0; channel < out.getNumChannels(); ++channel)
                    out.addSample (channel, i, sample);

                // Frees the voice as soon as the release ends, leaving the rest of the block
                // untouched.
                if (! envelope.isActive())
                {
                    clearCurrentNote();
                    break;
                }
            }
        }

    private:
        juce::ADSR envelope;
        double hz = 440.0, phaseA = 0.0, phaseB = 0.0;
        float lowA = 0.0f, lowB = 0.0f, gain = 0.0f;
    };
} // namespace

// A polyphonic synth of eight voices played from MIDI.
class Ruma final : public VoicedProduct<RumaVoice>
{
public:
    Ruma()
        : VoicedProduct ({ JucePlugin_Name, true, false, false, 3.0 },
                         BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                         { ParameterSpec::continuous ("cutoff", "Cutoff", 200.0f, 12000.0f, 2500.0f, "Hz", 2000.0f),
                           ParameterSpec::continuous ("attack", "Attack", 1.0f, 1000.0f, 8.0f, "ms", 60.0f),
                           ParameterSpec::continuous ("release", "Release", 10.0f, 3000.0f, 350.0f, "ms", 300.0f),
                           ParameterSpec::continuous ("detune", "Detune", 0.0f, 30.0f, 7.0f, "cents") })
    {
    }

private:
    void setUp (RumaVoice& voice) override
    {
        voice.cutoffHz = knob (0);
        voice.detuneCents = knob (3);
        // Attack and release arrive in milliseconds and become seconds; decay is fixed at 0.3 s
        // and sustain at 0.7.
        voice.shape = { knob (1) / 1000.0f, 0.3f, 0.7f, knob (2) / 1000.0f };
    }
};
} // namespace zuno::products

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zuno::products::Ruma(); }
