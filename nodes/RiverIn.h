#pragma once

#include "nodes/Clock.h"
#include "nodes/LearnedTable.h"
#include "nodes/Plumbing.h"

#include <bitset>
#include <vector>

namespace zuno::brenola
{
// A MIDI input port in the graph (or, named "all", every input at once): turns what the
// port delivered since the last block into sample-placed MIDI, holding back the controllers
// that drive the rig's own controls (though a sustain pedal it let down still comes up).
//
// What arrives waits in a queue of its own until a block takes it, however late that block
// comes: a stall of the audio, or the audio being prepared again, delays MIDI but never drops
// it (so no note-off or pedal-up is lost). Messages that waited longer than a block are pressed
// together into the next one, in their order.
class RiverIn : public Plumbing
{
public:
    RiverIn (juce::String port, const LearnedTable& learned);

    const juce::String getName() const override { return "MIDI IN " + port; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using Plumbing::processBlock;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return true; }

    // MIDI input thread, one caller at a time: queues a message that has just arrived. It is
    // stamped with the arrival time on the high-resolution counter (the clock's), whatever stamp
    // it carried. A message that finds the queue full is dropped, and so is a channel message
    // whose data bytes are not all below 128 (a status byte taken for data). Room is kept for
    // one release of each key, sustain pedal and bend away from centre that this input let
    // down: a burst before a block (a long SysEx, a flood of notes, releases of what is not
    // held) never takes the room of what lets go of a key. True when the message was queued.
    bool addMessageToQueue (const juce::MidiMessage& message);

    const juce::String port;

    static constexpr int queueBytes = 1 << 16;

    // The high-resolution counter the arrivals and blocks are timed on (a test holds it still).
    double (*timeMs)() = &Clock::hiResMs;

private:
    const LearnedTable& learned;

    // The queue: records of {arrival time in ms (double), size (uint16), bytes}, written by one
    // thread and read by the audio thread.
    juce::AbstractFifo collector { queueBytes };
    std::vector<juce::uint8> queued, scratch;
    double rate = 44100.0;
    double lastBlockMs = 0.0; // when the last block took its messages (audio thread)

    // The channels (one bit each) whose sustain pedal went out down and not up yet (audio thread).
    juce::uint16 pedalsDown = 0;

    // What the queued messages hold down (MIDI input thread): every key of every channel, then
    // each channel's sustain pedal, then each channel's bend away from centre; and how many.
    std::bitset<16 * 128 + 16 + 16> heldDown;
    int heldCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiverIn)
};
} // namespace zuno::brenola
