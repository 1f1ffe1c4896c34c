#pragma once

#include "common/ProductParameter.h"

#include <vector>

namespace zuno::products
{
// What every ZUNO product shares: its knobs and their state, a generic editor, one program,
// the bus rules and the host's musical time. A product adds its sound in render().
class Product : public juce::AudioProcessor
{
public:
    struct Traits
    {
        juce::String name; // "ZUNO " and the product's own word
        bool takesMidi = false;
        bool givesMidi = false;
        bool midiOnly = false; // no audio at all
        double tailSeconds = 0.0;
    };

    Product (const Traits& traits, const BusesProperties& buses, const std::vector<ParameterSpec>& knobSpecs);
    ~Product() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) final;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) final;
    using juce::AudioProcessor::processBlock;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    // The state is the knobs' positions, written exactly; a state of another product, or one
    // that cannot be read, leaves the sound as it is.
    void getStateInformation (juce::MemoryBlock& data) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

protected:
    // Sets up for a rate (never 0 or less) and the longest block; allocation belongs here.
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;

    // Called with denormals off; output channels beyond the inputs are already cleared.
    virtual void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    double rate() const { return preparedRate; }

    float knob (int index) const; // in the knob's own units
    int choice (int index) const; // for knobs with choices

    // Where the host's transport stands at the start of the block. Without a usable play head
    // the transport counts as stopped at 120 beats per minute.
    struct MusicalTime
    {
        bool playing = false;
        double beat = 0.0; // quarter notes since the song's start
        double bpm = 120.0;
    };
    MusicalTime musicalTime() const;

private:
    const Traits traits;
    double preparedRate = 44100.0;
    std::vector<ProductParameter*> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Product)
};
} // namespace zuno::products
