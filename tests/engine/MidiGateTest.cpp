/*
 * Table-driven tests of the MIDI gate node. Each case runs a fresh MidiGate, prepared at 48 kHz in
 * blocks of 64, through a series of blocks. Before each block it configures the gate with that
 * block's open state and shape, feeds in the block's events, and compares what comes out, with
 * both sides written as text. The gate carries state from one block to the next (the notes it
 * started, the pedals and bends it sent, and on which channels), so the order of blocks within a
 * case matters. A second test reads the settings from a GATE value tree, with some values stored
 * as text and some keys absent.
 */
#include "model/RigKeys.h"
#include "nodes/MidiGate.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

namespace
{
// One MIDI event written as "position: bytes in hex", so a failing row shows what it got.
struct Ev
{
    // Sample position inside the 64-sample block that runBlock hands to the gate.
    int at;
    // Kept as ints so the tables can be written as plain literals; runBlock narrows them to
    // juce::uint8 before adding them to the buffer.
    std::vector<int> bytes;
};

// Builds one string per sequence, for example "9: 80 3C 00; " for a note-off of key 60 at sample
// 9, so a failed EXPECT_EQ prints both whole sequences side by side.
std::string text (const std::vector<Ev>& events)
{
    std::string s;
    for (const auto& e : events)
    {
        s += std::to_string (e.at) + ":";
        for (auto b : e.bytes)
            s += " " + juce::String::toHexString (b).paddedLeft ('0', 2).toUpperCase().toStdString();
        s += "; ";
    }
    return s;
}

// One block: the gate's state during it, what comes in and what must come out.
struct Block
{
    // Passed to configure as the gate's open state; the closing cases expect a block with false to
    // end what was sounding at sample 0 and let nothing new in.
    bool on;
    // Holds for this block only: the next block's shape replaces it, and `any` puts every setting
    // back to its default.
    GateShape shape;
    std::vector<Ev> in;
    // Expected events in the order the MidiBuffer gives them back: by sample position, and at one
    // position in the order the gate added them (the note, then below, then above).
    std::vector<Ev> out;
};

struct Case
{
    const char* name;
    std::vector<Block> blocks;
};

// Starts from a default GateShape and lets a case change only the fields it is about.
GateShape shape (std::function<void (GateShape&)> edit)
{
    GateShape s;
    edit (s);
    return s;
}

// The default shape; the first case shows that it passes every kind of message through unchanged.
const GateShape any;

std::vector<Ev> runBlock (MidiGate& gate, const Block& block)
{
    // Configured before the events go in, so this block's settings judge all of its events;
    // changing the shape between blocks is how the cases test a filter that changes while notes
    // still sound.
    gate.configure (block.on, block.shape);
    juce::MidiBuffer midi;
    for (const auto& e : block.in)
    {
        std::vector<juce::uint8> raw (e.bytes.begin(), e.bytes.end());
        midi.addEvent (raw.data(), (int) raw.size(), e.at);
    }
    // No channels, 64 samples: the gate handles MIDI only (the second test expects zero audio
    // channels), and 64 matches the block size given to prepareToPlay, so positions 0 to 63 are in
    // range.
    juce::AudioBuffer<float> audio (0, 64);
    gate.processBlock (audio, midi);

    // The gate rewrites the buffer in place, so what it holds now is the gate's output.
    std::vector<Ev> got;
    for (const auto m : midi)
        got.push_back ({ m.samplePosition, std::vector<int> (m.data, m.data + m.numBytes) });
    return got;
}
} // namespace

TEST (MidiGate, ShapesAndEndsNotesAsTheRulesSay)
{
    const std::vector<Case> cases {
        { "defaults pass everything; a note-off leaves as the gate's own",
          { { true,
              any,
              { { 1, { 0x90, 60, 100 } },
                { 2, { 0xB3, 7, 90 } },
                { 3, { 0xE0, 0, 64 } },
                { 4, { 0xC5, 9 } },
                { 5, { 0xF8 } },
                { 6, { 0xA0, 60, 30 } },
                { 9, { 0x80, 60, 64 } } },
              { { 1, { 0x90, 60, 100 } },
                { 2, { 0xB3, 7, 90 } },
                { 3, { 0xE0, 0, 64 } },
                { 4, { 0xC5, 9 } },
                { 5, { 0xF8 } },
                { 6, { 0xA0, 60, 30 } },
                { 9, { 0x80, 60, 0 } } } } } },
        { "channel 3 drops channel 4 but lets system messages through",
          { { true,
              shape ([] (auto& s) { s.channel = 3; }),
              { { 0, { 0x93, 60, 100 } }, { 1, { 0x92, 61, 100 } }, { 2, { 0xB3, 1, 5 } }, { 3, { 0xF8 } } },
              { { 1, { 0x92, 61, 100 } }, { 3, { 0xF8 } } } } } },
        { "channelOut 10 moves everything; its notes end there after it is set back",
          { { true,
              shape ([] (auto& s) { s.channelOut = 10; }),
              { { 0, { 0xB1, 74, 3 } }, { 1, { 0x91, 60, 100 } } },
              { { 0, { 0xB9, 74, 3 } }, { 1, { 0x99, 60, 100 } } } },
            { true, any, { { 5, { 0x81, 60, 0 } } }, { { 5, { 0x89, 60, 0 } } } } } },
        { "transpose +12 with octave up; out of range sends and records nothing",
          { { true,
              shape ([] (auto& s) {
                  // Key 100 sounds at 112 and its octave copy at 124; key 120 would land on 132,
                  // so neither it nor its copy goes out, and its later note-off finds nothing to
                  // end.
                  s.transpose = 12;
                  s.octUp = true;
              }),
              { { 0, { 0x90, 100, 80 } }, { 1, { 0x90, 120, 80 } } },
              { { 0, { 0x90, 112, 80 } }, { 0, { 0x90, 124, 80 } } } },
            { true,
              any,
              { { 2, { 0x80, 120, 0 } }, { 3, { 0x80, 100, 0 } } },
              { { 3, { 0x80, 112, 0 } }, { 3, { 0x80, 124, 0 } } } } } },
        { "transpose -12: an octave copy sounds even when the note itself cannot",
          { { true,
              shape ([] (auto& s) {
                  // Key 5 goes to -7, below 0, and its octave-down copy lower still, so the first
                  // block sends nothing.
                  s.transpose = -12;
                  s.octDown = true;
              }),
              { { 0, { 0x90, 5, 80 } } },
              {} },
            { true,
              shape ([] (auto& s) {
                  // With octave up added, the copy an octave above -7 is key 5 again, which is in
                  // range and sounds; its velocity-0 note-on goes out as a note-off.
                  s.transpose = -12;
                  s.octDown = true;
                  s.octUp = true;
              }),
              { { 0, { 0x90, 5, 80 } }, { 4, { 0x90, 5, 0 } } },
              { { 0, { 0x90, 5, 80 } }, { 4, { 0x80, 5, 0 } } } } } },
        { "both octaves, in order: the note, below, above",
          { { true,
              shape ([] (auto& s) {
                  s.octDown = true;
                  s.octUp = true;
              }),
              { { 0, { 0x90, 60, 80 } }, { 7, { 0x80, 60, 0 } } },
              { { 0, { 0x90, 60, 80 } },
                { 0, { 0x90, 48, 80 } },
                { 0, { 0x90, 72, 80 } },
                { 7, { 0x80, 60, 0 } },
                { 7, { 0x80, 48, 0 } },
                { 7, { 0x80, 72, 0 } } } } } },
        { "key zone and velocity layer judge the incoming values, before transposing",
          { { true,
              shape ([] (auto& s) {
                  // Both bounds are inclusive and are checked on the incoming key and velocity, so
                  // 39 and 81 are dropped while 80 passes and goes out at 90, above the zone.
                  s.lowest = 40;
                  s.highest = 80;
                  s.velLow = 20;
                  s.velHigh = 100;
                  s.transpose = 10;
              }),
              { { 0, { 0x90, 39, 50 } },
                { 1, { 0x90, 81, 50 } },
                { 2, { 0x90, 40, 50 } },
                { 3, { 0x90, 80, 50 } },
                { 4, { 0x90, 60, 19 } },
                { 5, { 0x90, 61, 101 } },
                { 6, { 0x90, 62, 20 } },
                { 7, { 0x90, 63, 100 } } },
              { { 2, { 0x90, 50, 50 } },
                { 3, { 0x90, 90, 50 } },
                { 6, { 0x90, 72, 20 } },
                { 7, { 0x90, 73, 100 } } } } } },
        { "fixed velocity replaces what passed the layer",
          { { true,
              shape ([] (auto& s) {
                  // Velocity 50 fails the layer's floor of 64 and is dropped; 80 passes and is
                  // sent at the fixed 100.
                  s.velFixed = 100;
                  s.velLow = 64;
              }),
              { { 0, { 0x90, 60, 50 } }, { 1, { 0x90, 61, 80 } } },
              { { 1, { 0x90, 61, 100 } } } } } },
        { "a fixed velocity beyond 127 sends 127",
          { { true,
              shape ([] (auto& s) { s.velFixed = 200; }),
              { { 0, { 0x90, 60, 50 } } },
              { { 0, { 0x90, 60, 127 } } } } } },
        { "a re-struck note first ends what it started; velocity 0 ends like a note-off",
          { { true,
              shape ([] (auto& s) { s.octUp = true; }),
              { { 0, { 0x90, 60, 80 } }, { 3, { 0x90, 60, 90 } }, { 5, { 0x90, 60, 0 } }, { 6, { 0x80, 60, 0 } } },
              { { 0, { 0x90, 60, 80 } },
                { 0, { 0x90, 72, 80 } },
                { 3, { 0x80, 60, 0 } },
                { 3, { 0x80, 72, 0 } },
                { 3, { 0x90, 60, 90 } },
                { 3, { 0x90, 72, 90 } },
                { 5, { 0x80, 60, 0 } },
                { 5, { 0x80, 72, 0 } } } } } },
        { "closing ends all nine sounding notes at sample 0 and lets nothing in; reopening sends nothing",
          { { true,
              shape ([] (auto& s) {
                  // Three notes with both octaves make nine sounding notes. When the gate closes,
                  // each one ends with velocity 0 on its own channel, in the order it started. The
                  // later note-offs for 64 and 67 find nothing left to end, so after reopening
                  // only the new note 50 goes out.
                  s.octDown = true;
                  s.octUp = true;
              }),
              { { 0, { 0x90, 60, 80 } }, { 0, { 0x91, 64, 80 } }, { 0, { 0x92, 67, 80 } } },
              { { 0, { 0x90, 60, 80 } },
                { 0, { 0x90, 48, 80 } },
                { 0, { 0x90, 72, 80 } },
                { 0, { 0x91, 64, 80 } },
                { 0, { 0x91, 52, 80 } },
                { 0, { 0x91, 76, 80 } },
                { 0, { 0x92, 67, 80 } },
                { 0, { 0x92, 55, 80 } },
                { 0, { 0x92, 79, 80 } } } },
            { false,
              any,
              { { 3, { 0x90, 70, 80 } }, { 4, { 0xB0, 1, 1 } }, { 5, { 0xF8 } }, { 6, { 0x80, 60, 0 } } },
              { { 0, { 0x80, 60, 0 } },
                { 0, { 0x80, 48, 0 } },
                { 0, { 0x80, 72, 0 } },
                { 0, { 0x81, 64, 0 } },
                { 0, { 0x81, 52, 0 } },
                { 0, { 0x81, 76, 0 } },
                { 0, { 0x82, 67, 0 } },
                { 0, { 0x82, 55, 0 } },
                { 0, { 0x82, 79, 0 } } } },
            { false, any, { { 1, { 0x81, 64, 0 } } }, {} },
            { true, any, { { 2, { 0x80, 67, 0 } }, { 3, { 0x90, 50, 60 } } }, { { 3, { 0x90, 50, 60 } } } } } },
        { "a note-off ends its note even after the channel filter changed to shut its channel out",
          { { true, any, { { 0, { 0x91, 60, 80 } } }, { { 0, { 0x91, 60, 80 } } } },
            { true,
              shape ([] (auto& s) { s.channel = 3; }),
              { { 2, { 0x81, 60, 64 } } },
              { { 2, { 0x81, 60, 0 } } } } } },
        { "closing lets each pedal up and each bend back to centre once, on the channel it went out on",
          { { true,
              shape ([] (auto& s) { s.channelOut = 10; }),
              { { 0, { 0xB0, 64, 127 } }, { 1, { 0xB1, 64, 100 } }, { 2, { 0xE0, 0, 90 } }, { 3, { 0x90, 60, 100 } } },
              { { 0, { 0xB9, 64, 127 } },
                { 1, { 0xB9, 64, 100 } },
                { 2, { 0xE9, 0, 90 } },
                { 3, { 0x99, 60, 100 } } } },
            { false,
              any,
              { { 4, { 0xB0, 64, 0 } } },
              { { 0, { 0x89, 60, 0 } }, { 0, { 0xB9, 64, 0 } }, { 0, { 0xE9, 0, 64 } } } },
            { true,
              any,
              { { 1, { 0xB0, 64, 0 } }, { 2, { 0xE0, 0, 64 } } },
              { { 1, { 0xB0, 64, 0 } }, { 2, { 0xE0, 0, 64 } } } } } },
        { "a pedal and a bend let go where they went, whatever the channels became",
          { { true,
              shape ([] (auto& s) { s.channelOut = 2; }),
              { { 0, { 0xB0, 64, 127 } }, { 1, { 0xE0, 0, 90 } } },
              { { 0, { 0xB1, 64, 127 } }, { 1, { 0xE1, 0, 90 } } } },
            { true,
              shape ([] (auto& s) {
                  // The pedal release and the bend back to centre go out on channel 2, where the
                  // held pedal and bend went, even though the filter now shuts channel 1 out. The
                  // second release at sample 4 has nothing held, so the filter drops it.
                  s.channelOut = 3;
                  s.channel = 5;
              }),
              { { 2, { 0xB0, 64, 0 } }, { 3, { 0xE0, 0, 64 } }, { 4, { 0xB0, 64, 0 } } },
              { { 2, { 0xB1, 64, 0 } }, { 3, { 0xE1, 0, 64 } } } },
            { true,
              shape ([] (auto& s) { s.channelOut = 3; }),
              { { 0, { 0xB0, 64, 127 } }, { 1, { 0xE0, 0, 90 } } },
              { { 0, { 0xB2, 64, 127 } }, { 1, { 0xE2, 0, 90 } } } },
            { true,
              shape ([] (auto& s) { s.channelOut = 4; }),
              { { 5, { 0xB0, 64, 127 } }, { 6, { 0xE0, 0, 100 } } },
              { { 5, { 0xB2, 64, 0 } },
                { 5, { 0xB3, 64, 127 } },
                { 6, { 0xE2, 0, 64 } },
                { 6, { 0xE3, 0, 100 } } } } } },
        { "settings out of range are held in range, so a status never turns into another",
          { { true,
              shape ([] (auto& s) {
                  // Out-of-range settings: channelOut 20 sends on channel 16 (0x9F), channel -4
                  // still lets channel 1 through, key 60 lands on 108 rather than past 127, and
                  // velocity 70 is left as it is.
                  s.channelOut = 20;
                  s.channel = -4;
                  s.transpose = 100;
                  s.velFixed = -5;
              }),
              { { 0, { 0x90, 60, 70 } }, { 1, { 0xE0, 0, 64 } } },
              { { 0, { 0x9F, 108, 70 } }, { 1, { 0xEF, 0, 64 } } } },
            { true,
              shape ([] (auto& s) {
                  // Channel 17 takes only channel 16, while the zone and layer widened past 0 to
                  // 127 still let key 0 at velocity 1 through.
                  s.channel = 17;
                  s.lowest = -10;
                  s.highest = 300;
                  s.velLow = -3;
                  s.velHigh = 900;
              }),
              { { 0, { 0x9F, 0, 1 } }, { 1, { 0x90, 127, 127 } }, { 2, { 0x90, 60, 127 } } },
              { { 0, { 0x9F, 0, 1 } } } } } },
    };

    // Each case gets a fresh gate, so no sounding note, pedal or bend carries over from one case
    // to the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MidiGate gate;
        gate.prepareToPlay (48000.0, 64);
        for (size_t k = 0; k < c.blocks.size(); ++k)
            EXPECT_EQ (text (runBlock (gate, c.blocks[k])), text (c.blocks[k].out)) << "block " << k;
    }
}

TEST (MidiGate, TakesItsSettingsFromTheGateWithDefaultsForWhatIsAbsent)
{
    MidiGate gate;
    // A GATE with no properties at all, to show the default used for each absent key.
    juce::ValueTree bare (keys::GATE);
    gate.configure (bare);
    EXPECT_FALSE (gate.on.load()); // a GATE without `on` is closed
    EXPECT_EQ (GateShape::fromGate (bare), GateShape {});

    // Stored as text, as a rig file gives them back.
    juce::ValueTree g (keys::GATE);
    // Values stored as strings, as a rig file gives them back, are converted to numbers and flags
    // when read.
    g.setProperty (keys::on, "1", nullptr);
    g.setProperty (keys::channel, "3", nullptr);
    g.setProperty (keys::channelOut, 40, nullptr);
    g.setProperty (keys::transpose, "-7", nullptr);
    g.setProperty (keys::velFixed, 100, nullptr);
    g.setProperty (keys::octUp, "1", nullptr);
    gate.configure (g);
    EXPECT_TRUE (gate.on.load());
    EXPECT_EQ (gate.channel.load(), 3);
    // channelOut 40 is held to 16 by the node, as the last check below shows the stored value
    // stays 40.
    EXPECT_EQ (gate.channelOut.load(), 16);
    EXPECT_EQ (gate.transpose.load(), -7);
    EXPECT_EQ (gate.lowest.load(), 0);
    EXPECT_EQ (gate.highest.load(), 127);
    // The absent velocity floor defaults to 1 rather than 0.
    EXPECT_EQ (gate.velLow.load(), 1);
    EXPECT_EQ (gate.velHigh.load(), 127);
    EXPECT_EQ (gate.velFixed.load(), 100);
    EXPECT_FALSE (gate.octDown.load());
    EXPECT_TRUE (gate.octUp.load());
    EXPECT_EQ (GateShape::fromGate (g).channelOut, 40); // read as stored; only the node holds it in range

    EXPECT_EQ (gate.getName(), "MIDI GATE");
    EXPECT_TRUE (gate.acceptsMidi() && gate.producesMidi() && gate.isMidiEffect());
    // No audio channels, in line with the empty buffer runBlock gives the gate.
    EXPECT_EQ (gate.getTotalNumInputChannels() + gate.getTotalNumOutputChannels(), 0);
}
