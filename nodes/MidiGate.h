#pragma once

#include <array>
#include <atomic>

#include "model/GateShape.h"
#include "nodes/Plumbing.h"

namespace zuno::brenola
{
// A MIDI gate: lets MIDI through while open and shapes it on the way (input channel, output
// channel, transposition, key zone, velocity layer, fixed velocity, added octaves). It
// remembers which output notes each input note started, so a note-off always ends exactly
// what was sent, and it ends every sounding note when it closes. A sustain pedal it put down
// and a pitch bend it moved away from centre are let go of in the same way, on the channel
// they went out on.
class MidiGate : public Plumbing
{
public:
    MidiGate();

    // Settings, written by configure on the message thread and read once per block.
    std::atomic<bool> on { true };
    std::atomic<int> channel { 0 };
    std::atomic<int> channelOut { 0 };
    std::atomic<int> transpose { 0 };
    std::atomic<int> lowest { 0 };
    std::atomic<int> highest { 127 };
    std::atomic<int> velLow { 1 };
    std::atomic<int> velHigh { 127 };
    std::atomic<int> velFixed { 0 };
    std::atomic<bool> octDown { false };
    std::atomic<bool> octUp { false };

    // Takes the settings of a GATE node (absent properties take their defaults; every value
    // is held in its range, so no setting can turn one status byte into another).
    void configure (const juce::ValueTree& gate);
    void configure (bool isOn, const GateShape& shape);

    // Any thread: the gate lets go of everything it holds (notes, pedals, bends) at the start of
    // its next block, as when it closes, and stays as it is otherwise. For a gate whose source
    // has gone, so that nothing it started is left hanging at its destination.
    void letGo() { letGoAsked.fetch_add (1); }

    const juce::String getName() const override { return "MIDI GATE"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return true; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using Plumbing::processBlock;

private:
    // The output notes one input note started, and the channel (1 to 16) they went out on.
    struct Entry
    {
        std::array<int, 3> notes { -1, -1, -1 };
        int outChannel = 0;
    };

    void release (Entry&, int position);
    void releaseEverything();
    void add (juce::uint8 status, int data1, int data2, int position);

    std::array<Entry, 16 * 128> sounding {};
    bool wasOn = true;

    // Per input channel, the output channel (1 to 16) on which the gate put a sustain pedal down
    // or a pitch bend away from centre that has not come back yet; 0 for none.
    std::array<int, 16> pedalOut {};
    std::array<int, 16> bendOut {};

    std::atomic<int> letGoAsked { 0 };
    int letGoDone = 0;    // the requests the audio thread has answered
    juce::MidiBuffer out; // the gate's output, replacing its input at the end of each block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiGate)
};
} // namespace zuno::brenola
