/*
 * Checks that every kind of node renders steady blocks without allocating memory. Each node is
 * wrapped in a Station that owns its audio and MIDI buffers and a `change` callback that moves its
 * settings. All stations are prepared and warmed up for four blocks. Then each station runs alone
 * for 396 blocks under its own AllocationCounter, and every station must count zero. The shared
 * `counter` handed to LoopWater goes up once per block, in the warm-up and in the counted runs
 * alike.
 */
#include "fakes/FakeProduct.h"
#include "nodes/Compuerta.h"
#include "nodes/FieldNode.h"
#include "nodes/LoopIn.h"
#include "nodes/LoopOut.h"
#include "nodes/Master.h"
#include "nodes/MidiGate.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using zuno::brenola::test::AllocationCounter;
using zuno::brenola::test::FakeProduct;
using zuno::brenola::test::FakeSpec;

namespace
{
constexpr int blockSize = 256;

// One node with its own buffers, fed the same way each block; `change` moves its settings
// between blocks so that fades, rests and re-strikes all happen while counting.
struct Station
{
    // Held by reference, not owned: the nodes are locals of the test and outlive the stations
    // vector.
    juce::AudioProcessor& node;
    // Zero for MIDI-only nodes: their buffer then has no channels, so feed's sample loop does
    // nothing and only MIDI reaches processBlock.
    int channels;
    std::function<void (int block)> change;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

// Writes a sine that continues from block to block, then three MIDI events at samples 5, 9 and
// 100. For example, block 4 gives note 44 on with status 0x91 and note 42 off with status 0x81,
// since the channel nibble cycles through block % 3.
void feed (Station& s, int block)
{
    for (int c = 0; c < s.channels; ++c)
        for (int i = 0; i < blockSize; ++i)
            s.audio.setSample (c, i, 0.3f * std::sin ((float) (block * blockSize + i) * 0.01f));
    s.midi.clear();
    const auto note = 40 + block % 30;
    const juce::uint8 on[] { (juce::uint8) (0x90 + block % 3), (juce::uint8) note, 90 };
    const juce::uint8 off[] { (juce::uint8) (0x80 + block % 3), (juce::uint8) (note - 2), 0 };
    // Controller 1 on the third channel, with a value that climbs 0 to 127 as blocks pass.
    const juce::uint8 cc[] { 0xB2, 1, (juce::uint8) (block % 128) };
    s.midi.addEvent (on, 3, 5);
    s.midi.addEvent (off, 3, 9);
    s.midi.addEvent (cc, 3, 100);
    s.node.processBlock (s.audio, s.midi);
}
} // namespace

TEST (NodeAllocation, NoNodeAllocatesWhileItRendersSteadyBlocks)
{
    // Shared with LoopWater and bumped after every block rendered, warm-up included.
    std::atomic<int> counter { 0 };
    auto water = std::make_shared<LoopWater> (&counter);
    Compuerta gate;
    LoopIn loopIn (water);
    LoopOut loopOut (water);
    Master master;
    MidiGate midiGate;

    FakeSpec synth;
    synth.kind = "INSTRUMENT";
    synth.ins = 0;
    synth.sound = FakeSpec::Sound::constant;
    FieldNode instrument (std::make_unique<FakeProduct> (synth));
    FieldNode effect (std::make_unique<FakeProduct> (FakeSpec {}));
    FakeSpec arp;
    arp.kind = "MIDI";
    arp.ins = arp.outs = 0;
    FieldNode midiProduct (std::make_unique<FakeProduct> (arp));

    // A gate and a field that come while the rig plays and leave it again.
    Compuerta passingGate;
    FieldNode passingField (std::make_unique<FakeProduct> (FakeSpec {}));
    passingGate.passage.fromSilence = true;
    passingField.passage.fromSilence = true;
    passingField.lateSamples = 300;

    // A stem being written all along.
    juce::TimeSliceThread writerThread ("stem");
    writerThread.startThread();
    juce::TemporaryFile file (".wav");
    auto stem = TakeWriter::open (file.getFile(), 48000.0, writerThread);
    ASSERT_NE (stem, nullptr);
    TakeRange range;
    range.count = 1;
    range.stretches[0] = { 0, blockSize, 0 };
    effect.takeRange = &range;
    effect.stemWriter = stem.get();

    // True for the first `period` blocks, false for the next `period`, and so on. With period 3,
    // blocks 0–2 are on, 3–5 off and 6–8 on again, so block 4 is off.
    auto everyFew = [] (int block, int period) { return (block / period) % 2 == 0; };
    std::vector<Station> stations;
    stations.push_back ({ gate,
                          2,
                          [&] (int k) {
                              gate.on = everyFew (k, 3);
                              gate.amount = 0.2f * (float) (k % 5);
                              gate.lateSamples = (k / 7 % 3) * 480;
                          },
                          {},
                          {} });
    stations.push_back ({ loopIn, 2, [] (int) {}, {}, {} });
    stations.push_back ({ loopOut, 2, [&] (int k) { loopOut.on = everyFew (k, 7); }, {}, {} });
    stations.push_back ({ master, 2, [&] (int k) { master.level = 0.25f * (float) (k % 6); }, {}, {} });
    stations.push_back ({ midiGate,
                          0,
                          [&] (int k) {
                              GateShape s;
                              s.octDown = s.octUp = true;
                              s.transpose = k % 7;
                              s.channelOut = k % 4;
                              midiGate.configure (everyFew (k, 5), s);
                          },
                          {},
                          {} });
    stations.push_back ({ instrument,
                          2,
                          [&] (int k) {
                              instrument.on = everyFew (k, 6);
                              instrument.pan = -1.0f + 0.1f * (float) (k % 21);
                          },
                          {},
                          {} });
    stations.push_back ({ effect,
                          2,
                          [&] (int k) {
                              effect.on = everyFew (k, 8);
                              effect.muted = k % 11 == 0;
                              effect.level = 0.1f * (float) (k % 13);
                              effect.lateSamples = (k % 4) * 100;
                          },
                          {},
                          {} });
    stations.push_back ({ midiProduct, 0, [&] (int k) { midiProduct.on = everyFew (k, 6); }, {}, {} });
    // Leaving begins at block 201, so both the staying half and the leaving half fall inside the
    // counted range of 4–399.
    stations.push_back ({ passingGate, 2, [&] (int k) { passingGate.passage.leaving = k > 200; }, {}, {} });
    stations.push_back ({ passingField,
                          2,
                          [&] (int k) {
                              passingField.on = everyFew (k, 30);
                              passingField.passage.leaving = k > 200;
                          },
                          {},
                          {} });

    for (auto& s : stations)
    {
        s.node.prepareToPlay (48000.0, blockSize);
        s.audio.setSize (s.channels, blockSize);
        // Reserves room up front, so the three addEvent calls in each counted block fit without
        // the buffer growing.
        s.midi.ensureSize (1 << 16);
    }

    // A few blocks to warm up, then many counted ones.
    for (int k = 0; k < 4; ++k, ++counter)
        for (auto& s : stations)
            feed (s, k);

    for (auto& s : stations)
    {
        SCOPED_TRACE (s.node.getName().toStdString());
        // One counter per station, so a failure names a single node. Because `change` runs inside
        // the count, setting changes such as midiGate.configure must not allocate either.
        AllocationCounter allocations;
        for (int k = 4; k < 400; ++k)
        {
            s.change (k);
            feed (s, k);
            ++counter;
        }
        EXPECT_EQ (allocations.count(), 0);
    }

    // The effect's pointer to the writer is cleared before the writer is destroyed, and the writer
    // goes before its thread stops.
    effect.stemWriter = nullptr;
    stem.reset();
    writerThread.stopThread (2000);
}
