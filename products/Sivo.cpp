#include "common/Product.h"

namespace zuno::products
{
// A stereo reverb: eight damped combs and four all-passes per side, blended with the dry sound.
class Sivo final : public Product
{
public:
    Sivo()
        : Product ({ JucePlugin_Name, false, false, false, 12.0 },
                   BusesProperties()
                       .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                   { ParameterSpec::continuous ("size", "Size", 0.0f, 1.0f, 0.65f),
                     ParameterSpec::continuous ("damping", "Damping", 0.0f, 1.0f, 0.45f),
                     ParameterSpec::continuous ("width", "Width", 0.0f, 1.0f, 1.0f),
                     ParameterSpec::continuous ("mix", "Mix", 0.0f, 1.0f, 0.35f) })
    {
    }

private:
    void prepare (double sampleRate, int) override
    {
        reverb.setSampleRate (sampleRate);
        applyKnobs();
        reverb.reset();
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        applyKnobs();
        if (buffer.getNumChannels() >= 2)
            reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    }

    void applyKnobs()
    {
        juce::Reverb::Parameters p;
        p.roomSize = knob (0);
        p.damping = knob (1);
        p.width = knob (2);
        p.wetLevel = knob (3) / 3.0f;          // the reverb scales wet by 3 and dry by 2:
        p.dryLevel = (1.0f - knob (3)) / 2.0f; // this makes the blend 1 - mix dry, mix wet
        p.freezeMode = 0.0f;
        reverb.setParameters (p);
    }

    juce::Reverb reverb;
};
} // namespace zuno::products

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new zuno::products::Sivo(); }
