/*
 * Tests three MIDI nodes against a fake port hub whose log records each event sent with its sample
 * position, delay and sample rate. Outlet passes a block's MIDI to an output port and, with
 * clockOut on, adds MIDI clock, start, stop and song position drawn from a shared Clock.
 * HardwareNode moves channel messages to a box's channel. RiverIn gathers messages queued from
 * another thread, holds back learned controllers and malformed data, and hands the rest out at the
 * next block. Several tests check what a node sends when destroyed, and the last runs all three
 * together counting allocations.
 */
#include "fakes/FakePortHub.h"
#include "nodes/HardwareNode.h"
#include "nodes/Outlet.h"
#include "nodes/RiverIn.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// 512 samples is about 10.7 ms at 48 kHz; at the 1000 samples per clock tick used below, a tick
// falls in roughly every other block.
constexpr int blockSize = 512;

// "90 3C 64@100": the bytes of one sent event in hex, and its sample position.
std::string describe (const SinkLog::Sent& s)
{
    std::string text;
    for (int i = 0; i < s.size; ++i)
        text +=
            (i > 0 ? " " : "") + juce::String::toHexString (s.bytes[i]).paddedLeft ('0', 2).toUpperCase().toStdString();
    return text + "@" + std::to_string (s.position);
}

// Packs the given values as raw bytes without checking that they form a valid message, so tests
// can feed malformed data.
juce::MidiMessage bytes (std::initializer_list<int> values)
{
    juce::uint8 raw[3] {};
    int size = 0;
    for (auto v : values)
        raw[size++] = (juce::uint8) v;
    return juce::MidiMessage (raw, size);
}

// One output port with its outlet, driven block by block at 120 bpm, 48 kHz, 512 samples.
struct OutletRig
{
    FakePortHub hub;
    Clock clock;
    std::unique_ptr<Outlet> outlet;
    // Zero audio channels: the outlet is run on MIDI only.
    juce::AudioBuffer<float> audio { 0, blockSize };
    juce::MidiBuffer midi;

    explicit OutletRig (double rate = 48000.0)
    {
        hub.outputList = { "OUT" };
        clock.setSampleRate (rate);
        // The outlet is given the sink the hub opened for "OUT", and takes transport and tempo
        // from clock.
        outlet = std::make_unique<Outlet> ("OUT", clock, hub.open ("OUT"));
        outlet->prepareToPlay (rate, blockSize);
        midi.ensureSize (4096);
    }

    // The events the sink was given during one block.
    std::vector<std::string> block()
    {
        // Sends are counted from this point, and the clock's block is begun before the outlet runs
        // and ended after it, so each call is one whole block of transport time.
        const auto before = hub.log->sent.size();
        clock.beginBlock (blockSize);
        outlet->processBlock (audio, midi);
        clock.endBlock();
        std::vector<std::string> out;
        for (auto i = before; i < hub.log->sent.size(); ++i)
            out.push_back (describe (hub.log->sent[i]));
        return out;
    }

    void blocks (int count)
    {
        for (int i = 0; i < count; ++i)
            block();
    }
};

using Events = std::vector<std::string>;
} // namespace

// At 120 bpm and 48 kHz there are 24 ticks a beat, 48 a second, so a tick falls every 48000 / 48 =
// 1000 samples.
TEST (Outlet, ClockTicksFallEvery1000SamplesFromAStartAtBarOne)
{
    OutletRig r;
    r.outlet->clockOut = true;
    r.clock.togglePlay();
    // Play starts at bar one, so the start byte and the first tick both fall on sample 0 of the
    // first block.
    EXPECT_EQ (r.block(), (Events { "FA@0", "F8@0" }));
    // The second block covers samples 512 to 1023, so the tick due at 1000 lands at 1000 - 512 =
    // 488.
    EXPECT_EQ (r.block(), (Events { "F8@488" }));

    // 120 bpm at 48 kHz: 24 ticks a beat, 1000 samples apart, none lost or doubled
    juce::int64 tick = 2;
    for (juce::int64 b = 2; b < 400; ++b)
    {
        const auto before = r.hub.log->sent.size();
        r.block();
        for (auto i = before; i < r.hub.log->sent.size(); ++i)
        {
            const auto& s = r.hub.log->sent[i];
            ASSERT_EQ (s.bytes[0], 0xF8);
            // Checks each tick's absolute sample, block start plus position, against its index
            // times 1000, so no tick can be lost or doubled.
            EXPECT_EQ (b * blockSize + s.position, tick * 1000) << "tick " << tick;
            ++tick;
        }
    }
    // 400 blocks span 204800 samples; ticks at 0, 1000, and so on up to 204000 make 205.
    EXPECT_EQ (tick, 400 * blockSize / 1000 + 1);
    // Each send carries the rate the clock and outlet were set to.
    EXPECT_EQ (r.hub.log->sent.front().sampleRate, 48000.0);
}

TEST (Outlet, ClockTransitions)
{
    struct Case
    {
        const char* what;
        // before leaves the transport stopped or playing; request is applied just ahead of the two
        // blocks whose sends are compared.
        std::function<void (OutletRig&)> before; // runs with the clock on, transport stopped
        std::function<void (OutletRig&)> request;
        Events first, second;
    };
    const auto playing = [] (OutletRig& r) {
        r.clock.togglePlay();
        r.blocks (3);
    };
    // Song position is counted in sixteenths: beat 6.5 gives 26, sent as F2 1A 00 and followed by
    // continue (FB) and a tick. A jump while playing sends only the pointer and the tick, with no
    // stop or continue. 4096 beats is 16384 sixteenths, and the pointer sent is 00 00. Stopping,
    // or turning the clock off while playing, sends a single FC. With the transport stopped, a new
    // start position sends nothing.
    const Case cases[] = {
        { "resume at beat 6.5",
          [] (OutletRig& r) {
              r.clock.startAt = 6.5;
              r.block();
          },
          [] (OutletRig& r) { r.clock.command = 1; },
          { "F2 1A 00@0", "FB@0", "F8@0" },
          { "F8@488" } },
        { "jump while playing",
          playing,
          [] (OutletRig& r) { r.clock.startAt = 4096.0; },
          { "F2 00 00@0", "F8@0" },
          { "F8@488" } },
        { "stop", playing, [] (OutletRig& r) { r.clock.command = 0; }, { "FC@0" }, {} },
        { "clock off while playing", playing, [] (OutletRig& r) { r.outlet->clockOut = false; }, { "FC@0" }, {} },
        { "clock on, transport stopped", [] (OutletRig&) {}, [] (OutletRig& r) { r.clock.startAt = 8.0; }, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OutletRig r;
        r.outlet->clockOut = true;
        c.before (r);
        c.request (r);
        EXPECT_EQ (r.block(), c.first);
        EXPECT_EQ (r.block(), c.second);
    }
}

// After 101 blocks, 51712 samples have passed, which is 51712 / 24000 = 2.15 beats or sixteenth 8.
// The next tick is due at 52000, which is 288 into the following block.
TEST (Outlet, ClockOutJoiningOrLeavingWhilePlaying)
{
    // The transport plays from bar 1 for 101 blocks (beat 2.15, sixteenth 8) before the change.
    struct Case
    {
        const char* what;
        bool clockBefore;
        std::function<void (OutletRig&)> change;
        Events sent;
    };
    // Collects what was logged while the given change ran, including sends made by a node's
    // destructor.
    const auto sentBy = [] (OutletRig& r, const std::function<void()>& what) {
        const auto before = r.hub.log->sent.size();
        what();
        Events out;
        for (auto i = before; i < r.hub.log->sent.size(); ++i)
            out.push_back (describe (r.hub.log->sent[i]));
        return out;
    };
    // An outlet joining mid-play, by its clock switching on or by being made anew, sends the
    // pointer rounded down to the sixteenth, then continue, then the next tick where it falls. A
    // port with clock going away sends stop. After a stop it does not send a second one, and a
    // port without clock sends nothing.
    const Case cases[] = {
        { "clock switched on",
          false,
          [] (OutletRig& r) {
              r.outlet->clockOut = true;
              r.block();
          },
          { "F2 08 00@0", "FB@0", "F8@288" } },
        { "port switched on with its clock",
          false,
          [] (OutletRig& r) {
              r.outlet = std::make_unique<Outlet> ("OUT", r.clock, r.hub.open ("OUT"));
              r.outlet->prepareToPlay (48000.0, blockSize);
              r.outlet->clockOut = true;
              r.block();
          },
          { "F2 08 00@0", "FB@0", "F8@288" } },
        { "port switched off", true, [] (OutletRig& r) { r.outlet.reset(); }, { "FC@0" } },
        { "port switched off after a stop",
          true,
          [] (OutletRig& r) {
              r.clock.togglePlay();
              r.block();
              r.outlet.reset();
          },
          { "FC@0" } },
        { "port without clock switched off", false, [] (OutletRig& r) { r.outlet.reset(); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OutletRig r;
        r.outlet->clockOut = c.clockBefore;
        r.clock.togglePlay();
        r.blocks (101);
        EXPECT_EQ (sentBy (r, [&] { c.change (r); }), c.sent);
    }
}

TEST (Outlet, PassesMidiWithItsDelayAfterTheClockOfTheSamePosition)
{
    OutletRig r;
    // The delay is not applied to sample positions: it travels with each send for the sink to use.
    r.outlet->delayMs = 12.5;
    r.midi.addEvent (bytes ({ 0x90, 60, 100 }), 100);
    r.midi.addEvent (bytes ({ 0xB3, 7, 64 }), 300);
    EXPECT_EQ (r.block(), (Events { "90 3C 64@100", "B3 07 40@300" }));
    // The outlet consumes the MIDI it passes, so the buffer is empty afterwards.
    EXPECT_TRUE (r.midi.isEmpty());
    EXPECT_EQ (r.hub.log->sent.back().delayMs, 12.5);
    EXPECT_EQ (r.hub.log->sent.back().sampleRate, 48000.0);
    // The note-on is tracked as held, channel 1, key 60, so that it can be ended later.
    EXPECT_TRUE (r.outlet->heldNotes().isHeld (1, 60));

    const auto sends = r.hub.log->sends;
    r.block(); // nothing to send: the sink is not called
    EXPECT_EQ (r.hub.log->sends, sends);

    r.outlet->clockOut = true;
    r.clock.togglePlay();
    r.midi.addEvent (bytes ({ 0x80, 60, 0 }), 0);
    // Clock messages of a position go before the passed MIDI of the same position: start and tick
    // first, then the note-off.
    EXPECT_EQ (r.block(), (Events { "FA@0", "F8@0", "80 3C 00@0" }));
    EXPECT_FALSE (r.outlet->heldNotes().any());
}

TEST (Outlet, ClosingNoteOffsKeepToTheLastDelayUsed)
{
    OutletRig r;
    r.outlet->delayMs = 5.0;
    // Held after the first block: channel 2 key 60, and channel 1 keys 64, 10 and 30.
    r.midi.addEvent (bytes ({ 0x91, 60, 90 }), 0);
    r.midi.addEvent (bytes ({ 0x90, 64, 90 }), 0);
    r.midi.addEvent (bytes ({ 0x90, 10, 90 }), 0);
    r.midi.addEvent (bytes ({ 0x90, 30, 90 }), 0);
    r.block();
    r.outlet->delayMs = 20.0;
    // Key 30 is released and key 61 on channel 2 is held then ended within this block, so neither
    // is left held.
    r.midi.addEvent (bytes ({ 0x80, 30, 0 }), 10);
    r.midi.addEvent (bytes ({ 0x91, 61, 90 }), 20);
    r.midi.addEvent (bytes ({ 0x91, 61, 0 }), 30); // velocity 0 ends it too
    r.block();
    r.outlet->delayMs = 99.0; // never used for a send
    r.block();

    const auto before = r.hub.log->sent.size();
    r.outlet.reset();
    std::vector<std::string> offs;
    for (auto i = before; i < r.hub.log->sent.size(); ++i)
    {
        offs.push_back (describe (r.hub.log->sent[i]));
        EXPECT_EQ (r.hub.log->sent[i].delayMs, 20.0);
    }
    // The remaining held notes are ended when the outlet is destroyed, ordered here by channel and
    // then key. Each carries delay 20, the last delay actually used for a send, and the sink is
    // closed afterwards.
    EXPECT_EQ (offs, (Events { "80 0A 00@0", "80 40 00@0", "81 3C 00@0" }));
    EXPECT_EQ (r.hub.log->sinksOpen, 0);
}

// An output port switched off, or a box removed, while a pedal is down and a bend away: the
// device behind it gets the pedal up and the bend back to centre, where they went.
TEST (Outlet, GoingItLetsGoOfPedalsAndBendsAsOfNotes)
{
    OutletRig r;
    // On channel 2 the pedal is left down and the bend left away from centre. The pedal on channel
    // 3 and the bend on channel 4 are already back, so only channel 2 needs letting go.
    r.midi.addEvent (bytes ({ 0xB1, 64, 127 }), 0);
    r.midi.addEvent (bytes ({ 0xE1, 0, 90 }), 1);
    r.midi.addEvent (bytes ({ 0xB2, 64, 127 }), 2);
    r.midi.addEvent (bytes ({ 0xB2, 64, 0 }), 3);
    r.midi.addEvent (bytes ({ 0xE3, 0, 90 }), 4);
    r.midi.addEvent (bytes ({ 0xE3, 0, 64 }), 5);
    r.block();
    auto before = r.hub.log->sent.size();
    r.outlet.reset();
    Events offs;
    for (auto i = before; i < r.hub.log->sent.size(); ++i)
        offs.push_back (describe (r.hub.log->sent[i]));
    // Pedal up is controller 64 at 0; a centred bend is LSB 0, MSB 0x40, i.e. 8192.
    EXPECT_EQ (offs, (Events { "B1 40 00@0", "E1 00 40@0" }));

    // Shares the same fake port; box channel 5 shows as status nibble 4, so box channels are
    // numbered from 1.
    auto box = std::make_unique<HardwareNode> ("SYNTH", r.hub.open ("OUT"), 5);
    box->prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (bytes ({ 0xB0, 64, 100 }), 0);
    box->processBlock (audio, midi);
    before = r.hub.log->sent.size();
    box.reset();
    ASSERT_EQ (r.hub.log->sent.size(), before + 1);
    // Exactly one message is sent on destruction: the pedal released on the box's channel.
    EXPECT_EQ (describe (r.hub.log->sent.back()), "B4 40 00@0");
}

TEST (Outlet, WithoutSinkOrHeldNotesSendsNothing)
{
    OutletRig r;
    r.midi.addEvent (bytes ({ 0x90, 60, 100 }), 0);
    r.midi.addEvent (bytes ({ 0x80, 60, 0 }), 1);
    r.block();
    const auto sends = r.hub.log->sends;
    // A note that was started and ended within the outlet's life leaves nothing to release, so
    // destruction calls the sink no more.
    r.outlet.reset();
    EXPECT_EQ (r.hub.log->sends, sends);

    Clock clock;
    // An outlet with no sink still processes blocks and keeps track of held notes, and its name is
    // "MIDI OUT " plus the port name.
    Outlet silent ("GONE", clock, nullptr);
    silent.prepareToPlay (0.0, blockSize);
    juce::AudioBuffer<float> audio (0, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (bytes ({ 0x90, 60, 100 }), 0);
    clock.beginBlock (blockSize);
    silent.processBlock (audio, midi);
    EXPECT_TRUE (silent.heldNotes().isHeld (1, 60));
    EXPECT_EQ (silent.getName(), "MIDI OUT GONE");
}

TEST (HardwareNode, MovesChannelMessagesToTheBoxChannel)
{
    struct Case
    {
        int hwChannel, clamped;
        std::initializer_list<int> in;
        const char* out;
    };
    // Box channel n replaces the low nibble with n - 1, e.g. 5 turns 0x90 into 0x94 and 0xBF into
    // 0xB4. 16 gives nibble F, and 17 is clamped to 16. 0, or a negative value clamped to 0,
    // leaves the channel as it came. A single-byte system message passes unchanged.
    const Case cases[] = {
        { 5, 5, { 0x90, 60, 100 }, "94 3C 64@7" },  { 5, 5, { 0xBF, 7, 16 }, "B4 07 10@7" },
        { 5, 5, { 0xE0, 0, 64 }, "E4 00 40@7" },    { 5, 5, { 0xF8 }, "F8@7" }, // system messages have no channel
        { 0, 0, { 0x93, 60, 100 }, "93 3C 64@7" },  { 16, 16, { 0x80, 60, 0 }, "8F 3C 00@7" },
        { 17, 16, { 0x80, 60, 0 }, "8F 3C 00@7" }, // a note-off stays a note-off
        { -3, 0, { 0x92, 60, 100 }, "92 3C 64@7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hwChannel);
        FakePortHub hub;
        hub.outputList = { "BOX" };
        HardwareNode node ("SYNTH", hub.open ("BOX"), c.hwChannel);
        EXPECT_EQ (node.hwChannel, c.clamped);
        node.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (bytes (c.in), 7);
        node.processBlock (audio, midi);
        // Like the outlet, the node consumes the MIDI it forwards, and each send has no delay.
        EXPECT_TRUE (midi.isEmpty());
        ASSERT_EQ (hub.log->sent.size(), 1u);
        EXPECT_EQ (describe (hub.log->sent[0]), c.out);
        EXPECT_EQ (hub.log->sent[0].delayMs, 0.0);
    }
}

TEST (HardwareNode, EndsItsNotesOnTheBoxChannelAndLeavesAudioAlone)
{
    FakePortHub hub;
    hub.outputList = { "BOX" };
    auto node = std::make_unique<HardwareNode> ("SYNTH", hub.open ("BOX"), 5);
    EXPECT_EQ (node->getName(), "SYNTH");
    // Prepared at rate 0; the send below records 44100 as its rate.
    node->prepareToPlay (0.0, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            audio.setSample (ch, i, 0.001f * (float) (i - ch));
    const juce::AudioBuffer<float> copy (audio);

    juce::MidiBuffer midi;
    // An empty MIDI buffer means the sink is never called.
    node->processBlock (audio, midi); // no MIDI: nothing is sent
    EXPECT_EQ (hub.log->sends, 0);
    midi.addEvent (bytes ({ 0x90, 60, 100 }), 0);
    node->processBlock (audio, midi);
    EXPECT_EQ (hub.log->sent.back().sampleRate, 44100.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (audio.getSample (ch, i), copy.getSample (ch, i));

    node.reset();
    // Destruction ends the held note on the box's channel, key 60 becoming note-off 84 3C 00, then
    // closes the sink.
    EXPECT_EQ (describe (hub.log->sent.back()), "84 3C 00@0");
    EXPECT_EQ (hub.log->sent.back().delayMs, 0.0);
    EXPECT_EQ (hub.log->sinksOpen, 0);
}

TEST (RiverIn, HoldsBackLearnedControllersOnEveryPort)
{
    LearnedTable learned;
    // LearnedTable::indexOf takes a channel numbered from 1: channel 13 matches status nibble C
    // (0xBC) and channel 2 matches 0xB1. Controllers 5 to 56 and 20 are learned on channel 13, and
    // controller 1 on channel 2.
    learned.set (LearnedTable::indexOf (13, 20), true);
    for (int cc = 5; cc <= 56; ++cc)
        learned.set (LearnedTable::indexOf (13, cc), true);
    learned.set (LearnedTable::indexOf (2, 1), true);

    RiverIn port ("KEYS", learned), all ("all", learned);
    EXPECT_EQ (port.getName(), "MIDI IN KEYS");
    EXPECT_EQ (all.getName(), "MIDI IN all");

    // Controllers 4 and 57 lie just outside the learned range 5 to 56 on channel 13 and pass. A
    // note or program change with number 20 on channel 13 passes, since only control changes are
    // held back.
    const std::vector<std::pair<juce::MidiMessage, bool>> arriving = {
        { bytes ({ 0xBC, 20, 64 }), false }, // learned, channel 13
        { bytes ({ 0xBB, 20, 64 }), true },  // same controller, channel 12
        { bytes ({ 0xBC, 4, 1 }), true },    { bytes ({ 0xBC, 5, 2 }), false }, { bytes ({ 0xBC, 56, 3 }), false },
        { bytes ({ 0xBC, 57, 4 }), true },   { bytes ({ 0xB1, 1, 5 }), false }, // learned, channel 2
        { bytes ({ 0x9C, 20, 64 }), true },                                     // a note is no controller
        { bytes ({ 0xCC, 20 }), true },
    };
    // A node for a named port and the node named "all" must filter the same way, against the same
    // table.
    for (auto* node : { &port, &all })
    {
        node->prepareToPlay (48000.0, blockSize);
        for (const auto& [m, passes] : arriving)
            node->addMessageToQueue (m);
        juce::AudioBuffer<float> audio (0, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (bytes ({ 0x90, 1, 1 }), 0); // stale: the node starts from an empty buffer
        node->processBlock (audio, midi);

        std::vector<juce::MidiMessage> expected;
        for (const auto& [m, passes] : arriving)
            if (passes)
                expected.push_back (m);
        std::vector<juce::MidiMessage> got;
        for (const auto m : midi)
        {
            EXPECT_GE (m.samplePosition, 0);
            EXPECT_LT (m.samplePosition, blockSize);
            got.push_back (m.getMessage());
        }
        // Passing messages keep their arrival order and all fall within the block.
        ASSERT_EQ (got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ (got[i].getDescription(), expected[i].getDescription());
    }
}

TEST (RiverIn, StampsArrivalsItselfSoStrayTimestampsKeepTheirOrder)
{
    LearnedTable learned;
    RiverIn node ("KEYS", learned); // not prepared: counts at 44100
    auto first = bytes ({ 0x90, 60, 100 });
    first.setTimeStamp (0.0);
    auto second = bytes ({ 0x80, 60, 0 });
    // The arrival time is taken by the node, so this far-off stamp does not move the second
    // message ahead of or away from the first.
    second.setTimeStamp (1.0e7); // far in the future of the collector's own time
    node.addMessageToQueue (first);
    node.addMessageToQueue (second);

    juce::AudioBuffer<float> audio (0, blockSize);
    juce::MidiBuffer midi;
    node.processBlock (audio, midi);
    std::vector<juce::String> got;
    for (const auto m : midi)
        got.push_back (m.getMessage().getDescription());
    // Both come out in the order they were queued.
    EXPECT_EQ (got, (std::vector<juce::String> { first.getDescription(), second.getDescription() }));
}

// About 80 ms without a block at 64 samples: what arrived meanwhile comes late, all of it.
TEST (RiverIn, AStallDelaysMidiButDropsNothing)
{
    LearnedTable learned;
    RiverIn node ("KEYS", learned);
    node.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (0, 64);
    juce::MidiBuffer midi;
    node.processBlock (audio, midi);

    const std::vector<juce::MidiMessage> arriving { bytes ({ 0x90, 60, 100 }), bytes ({ 0xB0, 64, 127 }),
                                                    bytes ({ 0x80, 60, 0 }), bytes ({ 0xB0, 64, 0 }) };
    for (const auto& m : arriving)
        node.addMessageToQueue (m);
    // At 64 samples a block is about 1.3 ms, so 80 ms is around 60 blocks' worth of waiting; all
    // four messages still come in the next block, in order.
    juce::Thread::sleep (80);
    node.processBlock (audio, midi);

    std::vector<juce::String> got, expected;
    for (const auto m : midi)
        got.push_back (m.getMessage().getDescription());
    for (const auto& m : arriving)
        expected.push_back (m.getDescription());
    EXPECT_EQ (got, expected);
}

// Two keys, the pedal and the bend held; a burst before the next block that would fill the
// queue, then what lets go of them: the releases get through, whatever came before them.
TEST (RiverIn, AReleaseAlwaysFindsRoomAfterABurst)
{
    // The SysEx is built to a raw size of 65515 bytes, the two framing bytes included, as the
    // ASSERT checks.
    std::vector<juce::uint8> sysex ((size_t) RiverIn::queueBytes);
    const auto longSysEx = juce::MidiMessage::createSysExMessage (sysex.data(), 65515 - 2);
    ASSERT_EQ (longSysEx.getRawDataSize(), 65515);

    struct Burst
    {
        const char* what;
        std::vector<juce::MidiMessage> messages;
    };
    const Burst bursts[] = {
        { "a SysEx that fills the queue", { longSysEx } },
        { "a flood of notes", std::vector<juce::MidiMessage> (6000, bytes ({ 0x91, 61, 100 })) },
    };
    // First block: keys 60 and 62, the pedal and a bend, all on channel 1, are passed and become
    // held.
    const std::vector<juce::MidiMessage> held { bytes ({ 0x90, 60, 100 }), bytes ({ 0x90, 62, 90 }),
                                                bytes ({ 0xB0, 64, 127 }), bytes ({ 0xE0, 0, 0x50 }) };
    // One release for each held thing: note-off, note-on at velocity 0, pedal up, and bend back at
    // 0x40.
    const std::vector<juce::MidiMessage> releases { bytes ({ 0x80, 60, 0 }), bytes ({ 0x90, 62, 0 }),
                                                    bytes ({ 0xB0, 64, 0 }), bytes ({ 0xE0, 0, 0x40 }) };
    for (const auto& burst : bursts)
    {
        SCOPED_TRACE (burst.what);
        LearnedTable learned;
        RiverIn node ("KEYS", learned);
        node.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> audio (0, blockSize);
        juce::MidiBuffer midi;
        for (const auto& m : held)
            node.addMessageToQueue (m);
        node.processBlock (audio, midi);
        EXPECT_EQ (midi.getNumEvents(), (int) held.size());

        for (const auto& m : burst.messages)
            node.addMessageToQueue (m);
        for (const auto& m : releases)
            node.addMessageToQueue (m);
        node.processBlock (audio, midi);

        std::vector<juce::String> got, expected;
        // Keeps only three-byte messages that are not burst notes (0x91), so the SysEx and the
        // flood are left out and only the releases remain to compare.
        for (const auto m : midi)
            if (m.numBytes == 3 && m.data[0] != 0x91)
                got.push_back (m.getMessage().getDescription());
        for (const auto& m : releases)
            expected.push_back (m.getDescription());
        EXPECT_EQ (got, expected);
    }
}

// A key held, then between two blocks a burst of releases that let go of nothing (more than the
// queue holds), then the key's note-off: the note-off comes out, whatever the burst was.
TEST (RiverIn, TheNoteOffOfAHeldKeyPassesAfterABurstOfReleasesOfNothing)
{
    constexpr int burstSize = 6000; // about 5,040 fill the queue
    struct Burst
    {
        const char* what;
        std::function<juce::MidiMessage (int)> message;
    };
    const Burst bursts[] = {
        { "note-offs of keys that are up",
          [] (int i) {
              // Keys 61 to 120 only, so none of these ends key 60, the one actually held.
              return bytes ({ 0x80 + i % 16, 61 + i % 60, 0 });
          } },
        { "note-ons at velocity 0",
          [] (int i) {
              // Keys 0 to 59 only, so again key 60 on channel 1 is never the one released.
              return bytes ({ 0x90 + i % 16, i % 60, 0 });
          } },
        { "a continuous pedal below 64",
          [] (int i) {
              // Pedal values 0 to 63, all below 64.
              return bytes ({ 0xB0 + i % 16, 64, i % 64 });
          } },
        { "bends at centre",
          [] (int i) {
              return bytes ({ 0xE0 + i % 16, 0, 0x40 });
          } },
    };
    // Key 60 is held on channel 1 before the burst.
    const auto noteOn = bytes ({ 0x90, 60, 100 }), noteOff = bytes ({ 0x80, 60, 0 });
    for (const auto& burst : bursts)
    {
        SCOPED_TRACE (burst.what);
        LearnedTable learned;
        RiverIn node ("KEYS", learned);
        node.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> audio (0, blockSize);
        juce::MidiBuffer midi;
        node.addMessageToQueue (noteOn);
        node.processBlock (audio, midi);
        ASSERT_EQ (midi.getNumEvents(), 1);

        for (int i = 0; i < burstSize; ++i)
            node.addMessageToQueue (burst.message (i));
        node.addMessageToQueue (noteOff);
        node.processBlock (audio, midi);
        // More than the first block's single event came out, but fewer than the burst: the queue
        // filled, and the note-off still came out last.
        ASSERT_GT (midi.getNumEvents(), 1);
        EXPECT_LT (midi.getNumEvents(), burstSize); // the queue did fill
        juce::MidiMessage last;
        for (const auto m : midi)
            last = m.getMessage();
        EXPECT_EQ (last.getDescription(), noteOff.getDescription());
    }
}

// A status byte taken for data (the framework's parser takes F7 for one): such a channel message
// passes nothing, and the one that is whole passes.
TEST (RiverIn, AChannelMessageWithAStatusByteForDataPassesNothing)
{
    LearnedTable learned;
    RiverIn node ("KEYS", learned);
    node.prepareToPlay (48000.0, blockSize);
    // Each of the first six has a byte of 0x80 or more where a data byte belongs. Only 92 77 0B,
    // whose data bytes are all below 0x80, passes.
    for (const auto& m :
         { bytes ({ 0x92, 0xF7, 0x0B }), bytes ({ 0x82, 0x3C, 0xF7 }), bytes ({ 0xB0, 0x40, 0x80 }),
           bytes ({ 0xE5, 0x00, 0xF7 }), bytes ({ 0xC1, 0xF7 }), bytes ({ 0xD1, 0xF7 }), bytes ({ 0x92, 0x77, 0x0B }) })
        node.addMessageToQueue (m);

    juce::AudioBuffer<float> audio (0, blockSize);
    juce::MidiBuffer midi;
    node.processBlock (audio, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ ((*midi.begin()).getMessage().getDescription(), bytes ({ 0x92, 0x77, 0x0B }).getDescription());
}

TEST (RiverNodes, SteadyBlocksAllocateNothing)
{
    constexpr int blocks = 2000;
    LearnedTable learned;
    // Controller 7 on channel 1 is learned, so the river holds back the B0 07 sent each block.
    learned.set (LearnedTable::indexOf (1, 7), true);

    FakePortHub hub;
    hub.outputList = { "OUT", "BOX" };
    Clock clock;
    double ms = 0.0;
    // The clock's now reads this variable, which the loop moves on by 10 ms a block; each block
    // the clock is also fed a tick through follow.
    clock.now = [&ms] { return ms; };
    clock.setSampleRate (48000.0);

    RiverIn river ("KEYS", learned);
    Outlet outlet ("OUT", clock, hub.open ("OUT"));
    HardwareNode box ("SYNTH", hub.open ("BOX"), 3);
    outlet.clockOut = true;
    outlet.delayMs = 4.0;
    river.prepareToPlay (48000.0, blockSize);
    outlet.prepareToPlay (48000.0, blockSize);
    box.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> none (0, blockSize), stereo (2, blockSize);
    stereo.clear();
    juce::MidiBuffer fromRiver, toOutlet, toBox;
    // Each buffer's room is reserved before the loop, outside any counting.
    for (auto* b : { &fromRiver, &toOutlet, &toBox })
        b->ensureSize (4096);
    const auto tick = bytes ({ 0xF8 });
    const auto noteOn = bytes ({ 0x90, 60, 100 });
    const auto noteOff = bytes ({ 0x80, 60, 0 });
    const auto learnedCc = bytes ({ 0xB0, 7, 1 });

    clock.togglePlay();
    long allocations = 0;
    for (int b = 0; b < blocks; ++b)
    {
        // Queued before the counter exists, so only the block's own work is counted; notes
        // alternate on and off so nothing builds up held.
        river.addMessageToQueue (b % 2 == 0 ? noteOn : noteOff); // the MIDI input thread's share
        river.addMessageToQueue (learnedCc);

        AllocationCounter counter;
        ms += 10.0;
        clock.follow (tick);
        clock.beginBlock (blockSize);
        juce::ignoreUnused (clock.getPosition(), clock.barLineOffset());
        river.processBlock (none, fromRiver);
        toOutlet.clear();
        toBox.clear();
        // The river's output is copied into both downstream buffers, which are cleared and
        // refilled every block.
        for (const auto m : fromRiver)
        {
            toOutlet.addEvent (m.data, m.numBytes, m.samplePosition);
            toBox.addEvent (m.data, m.numBytes, m.samplePosition);
        }
        outlet.processBlock (none, toOutlet);
        box.processBlock (stereo, toBox);
        clock.endBlock();
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0);
    // The box gets exactly one message a block, the note, with the learned controller held back.
    // The outlet gets the notes plus clock traffic, so more than one message a block.
    EXPECT_EQ (hub.log->forPort ("BOX").size(), (size_t) blocks);
    EXPECT_GT (hub.log->forPort ("OUT").size(), (size_t) blocks);
}
