#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "nodes/Ramp.h"

namespace zuno::brenola
{
// The base of every graph node the program makes itself (all but the product node): no
// editor, one empty program, no state, no tail.
class Plumbing : public juce::AudioProcessor
{
public:
    explicit Plumbing (const BusesProperties& buses) : juce::AudioProcessor (buses) {}

    // One stereo input "In" and one stereo output "Out".
    static BusesProperties stereoBuses()
    {
        return BusesProperties()
            .withInput ("In", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Out", juce::AudioChannelSet::stereo(), true);
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // Scales a whole block by a ramp exactly as the gates and the master do: sample by sample
    // while it moves, whole channels once it has settled, not at all at exactly 1.
    static void applyRamp (Ramp& ramp, juce::AudioBuffer<float>& buffer)
    {
        const auto channels = buffer.getNumChannels();
        const auto n = buffer.getNumSamples();
        if (ramp.moving())
        {
            for (int i = 0; i < n; ++i)
            {
                const auto g = ramp.advance();
                for (int ch = 0; ch < channels; ++ch)
                    buffer.getWritePointer (ch)[i] *= g;
            }
        }
        else if (ramp.current != 1.0f && ! buffer.hasBeenCleared())
        {
            buffer.applyGain (ramp.current);
        }
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plumbing)
};
} // namespace zuno::brenola
