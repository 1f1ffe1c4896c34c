#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "nodes/HeldNotes.h"
#include "nodes/LineUpDelay.h"
#include "nodes/Ramp.h"
#include "nodes/TakeWriter.h"

namespace zuno::brenola
{
// The graph node of one field: it owns the field's product (a hosted product or a hardware
// box) and adds what the rig puts around it: a click-free on/off switch, level, pan, mute,
// a meter, a processor-load figure, the lateness delay and the hand-off to a take's stem.
class FieldNode : public juce::AudioProcessor
{
public:
    // How the product goes with the node: handed to its maker's end when given, else deleted.
    using Ending = std::function<void (std::unique_ptr<juce::AudioProcessor>)>;

    // The product's buses are all enabled; the node shows its inputs and its outputs each as
    // one bus of discrete channels (none when the product has none).
    explicit FieldNode (std::unique_ptr<juce::AudioProcessor> product, Ending ending = {});
    ~FieldNode() override;

    struct ProductEnd
    {
        Ending ending;
        void operator() (juce::AudioProcessor* product) const;
    };

    // The product itself, for its own window and its parameters.
    const std::unique_ptr<juce::AudioProcessor, ProductEnd> instance;

    // The channel count of the product's main (first) input bus: 0 without one or when it is off.
    // The channels after it are its side-chain.
    int mainInputs() const;

    // Settings, written by the message thread at any time.
    std::atomic<bool> on { true };
    std::atomic<float> level { 1.0f }; // 0 to 1.25
    std::atomic<float> pan { 0.0f };   // -1 (left) to +1 (right)
    std::atomic<bool> muted { false };
    std::atomic<int> lateSamples { 0 };              // the line-up delay, as last worked out
    LineUpPlace lineUpPlace;                         // where the line-up's plans reach it
    std::atomic<TakeWriter*> stemWriter { nullptr }; // never owned

    // How the node comes into a rig that plays and leaves it: its whole output fades in from
    // silence, and out before it goes (once its lateness delay has let the last of it out).
    Passage passage;

    // Switches the field on or off (message thread). A product that came to rest while it was
    // off starts afresh (its reset) before it plays again: nothing of what it played before it
    // rested comes back.
    void switchOn (bool shouldBeOn);

    // The engine's part of the current block that belongs to the take. Set before a stem writer
    // is attached and cleared only after it has been detached.
    const TakeRange* takeRange = nullptr;

    // Meters, written by the audio thread: for each view that shows them, the largest absolute
    // output sample since that view last took it (so that no view empties another's), and the
    // smoothed share of the block time the product used.
    enum class MeterReader
    {
        ditch,
        mixer
    };
    float takePeak (MeterReader reader) { return peakOf (reader).exchange (0.0f); }
    float peekPeak (MeterReader reader) const { return reader == MeterReader::ditch ? ditchPeak : mixerPeak; }
    std::atomic<float> cpu { 0.0f };

    // The high-resolution counter timing the product (replaceable for tests).
    juce::int64 (*ticks)() = juce::Time::getHighResolutionTicks;

    int inputs() const { return ins; }
    int outputs() const { return outs; }

    // AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int size) override;
    bool supportsMPE() const override { return false; }

private:
    std::atomic<float> ditchPeak { 0.0f }, mixerPeak { 0.0f };
    std::atomic<float>& peakOf (MeterReader reader) { return reader == MeterReader::ditch ? ditchPeak : mixerPeak; }
    static BusesProperties busesFor (juce::AudioProcessor* product);

    void crossfade (juce::AudioBuffer<float>&, int n);
    void restingPath (juce::AudioBuffer<float>&, juce::MidiBuffer&);
    void gonePath (juce::AudioBuffer<float>&, juce::MidiBuffer&);
    float applyGains (juce::AudioBuffer<float>&, int n);
    void delay (juce::AudioBuffer<float>&, int n);
    void writeStem (const juce::AudioBuffer<float>&, int n);

    int ins = 0, outs = 0;

    juce::AudioBuffer<float> dry; // the dry input while crossfading
    LineUpDelay lineUpDelay;      // the lateness delay of the first output pair
    bool resting = false;
    bool everPrepared = false;
    bool released = true; // the product let go of its resources (message thread)

    // Whether the product holds what it played when it came to rest. The audio thread marks it
    // stale as it comes to rest and calls it no more while it is stale or being started afresh;
    // the message thread starts it afresh (its reset) only while it rests stale.
    enum ProductRest
    {
        fresh,
        stale,
        freshening
    };
    std::atomic<int> productRest { fresh };

    Ramp presence;        // 0 to 1 as the node comes, 1 to 0 as it leaves
    int quietSamples = 0; // given since it left: its delay empties, then it has gone

    // What the product was given and not let go of yet (notes, pedals down, bends away), so that
    // switching it off lets go of them; and for a MIDI product, what it sent on, so that what
    // it leaves sounding downstream is let go of too once it rests.
    HeldNotes intoProduct, fromProduct;
    bool givesMidi = false;

    double sampleRate = 44100.0;
    Ramp onRamp, levelRamp, leftRamp, rightRamp;

    // The pan last turned into the gains of the two sides (none yet), and those gains.
    float panned = 2.0f, panLeft = 1.0f, panRight = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FieldNode)
};
} // namespace zuno::brenola
