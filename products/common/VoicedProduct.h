#pragma once

#include "common/AnyNote.h"
#include "common/Product.h"

namespace zuno::products
{
// A synth product: eight voices of one kind played from MIDI, each given the knobs' values
// before every block.
template <typename Voice> class VoicedProduct : public Product
{
protected:
    VoicedProduct (const Traits& productTraits, const BusesProperties& buses,
                   const std::vector<ParameterSpec>& knobSpecs)
        : Product (productTraits, buses, knobSpecs)
    {
        for (int i = 0; i < 8; ++i)
            synth.addVoice (new Voice());
        synth.addSound (new AnyNote());
    }

    // Hands the knobs to one voice.
    virtual void setUp (Voice& voice) = 0;

private:
    void prepare (double sampleRate, int) override
    {
        synth.allNotesOff (0, false);
        synth.setCurrentPlaybackSampleRate (sampleRate);
    }

    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (int i = 0; i < synth.getNumVoices(); ++i)
            setUp (*static_cast<Voice*> (synth.getVoice (i)));
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
        midi.clear();
    }

    juce::Synthesiser synth;
};
} // namespace zuno::products
