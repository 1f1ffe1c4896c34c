#pragma once

#include "nodes/Outlet.h"

namespace zuno::brenola
{
// The inside of a hardware box's field: sends the box its MIDI, moved to the box's channel
// when one is set, and lets the box's returning audio pass untouched.
class HardwareNode : public Plumbing
{
public:
    // The sink may be null (a box without a MIDI port is audio only). A channel of 1..16
    // moves every channel message to it; 0 leaves each on its own channel. Other values are
    // clamped into 0..16, so no value can turn one kind of message into another.
    HardwareNode (juce::String name, std::unique_ptr<Outlet::Sink> sink, int hwChannel);

    // Ends every note that went out and was not ended yet.
    ~HardwareNode() override;

    const juce::String getName() const override { return name; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using Plumbing::processBlock;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    // The audio stopped: every note still on at the box ends at once, through the sink, which
    // needs no block.
    void releaseResources() override;

    const juce::String name;
    const int hwChannel;

    const HeldNotes& heldNotes() const { return held; }

    // Message thread: the box's port was opened again (it came back, or it appeared after the
    // start), or went (null). Gives back the sink used so far, which a block under way may still
    // be sending to: it must outlive that block.
    std::unique_ptr<Outlet::Sink> replaceSink (std::unique_ptr<Outlet::Sink> fresh);

private:
    void letGo(); // ends the notes still on

    std::unique_ptr<Outlet::Sink> sink;
    std::atomic<Outlet::Sink*> live { nullptr }; // the sink the audio thread sends to
    juce::MidiBuffer outgoing;
    HeldNotes held;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareNode)
};
} // namespace zuno::brenola
