#pragma once

#include "model/Maker.h"

#include <array>
#include <atomic>

namespace zuno::brenola::test
{
// What a fake product looks like and how it sounds.
struct FakeSpec
{
    enum class Sound
    {
        passThrough, // output = input (times the first parameter's value when it has one)
        constant,    // every output sample is `constant`, whatever comes in
        silence,
        position // every output sample is its own position in the transport, in samples, / 2^23
    };

    juce::String name = "ZUNO FAKE";
    juce::String format = "VST3";
    juce::String kind = "EFFECT"; // INSTRUMENT, EFFECT or MIDI
    int ins = 2;
    int outs = 2;
    int sideIns = 0; // a second input bus (a side chain) of this many channels
    Sound sound = Sound::passThrough;
    float constant = 0.25f;
    juce::StringArray parameters; // names; every parameter starts at its index's default
    float parameterDefault = 1.0f;
    int latency = 0;
    bool failToMake = false; // make() gives null
    juce::String makeError;  // ... with this text (may be empty)

    bool takesMidi() const { return kind != "EFFECT"; }
    bool givesMidi() const { return kind == "MIDI"; }
};

// A plain in-process product: no plug-in host behind it. It records what reaches it so tests
// can look, and allocates nothing while it processes.
class FakeProduct : public juce::AudioPluginInstance
{
public:
    struct Event
    {
        int position = 0;
        juce::uint8 bytes[3] {};
    };

    explicit FakeProduct (const FakeSpec& spec);
    ~FakeProduct() override;

    const FakeSpec spec;

    // What the last blocks brought in (up to the capacity; cleared by clearEvents).
    std::array<Event, 1024> events {};
    std::atomic<int> eventCount { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedBlock { 0 };
    void clearEvents() { eventCount = 0; }

    std::function<void (FakeProduct*)> onDestroy;
    std::function<void()> duringBlock; // called inside processBlock (set before the product runs)

    // AudioPluginInstance
    void fillInPluginDescription (juce::PluginDescription&) const override;
    const juce::String getName() const override { return spec.name; }
    void prepareToPlay (double rate, int block) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return spec.takesMidi(); }
    bool producesMidi() const override { return spec.givesMidi(); }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

private:
    static BusesProperties busesFor (const FakeSpec&);
    std::array<bool, 16 * 128> held {}; // notes this product has started (MIDI products)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FakeProduct)
};
} // namespace zuno::brenola::test
