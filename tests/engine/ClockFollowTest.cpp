#include "engine/EngineFixture.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// 128 and 100 bpm as intervals between clock ticks, in milliseconds.
constexpr double at128 = 60000.0 / (128.0 * 24.0);
constexpr double at100 = 60000.0 / (100.0 * 24.0);

// An engine following the clock of the port "Clock", on a time base the test moves by hand.
class ClockFollow : public EngineFixture
{
protected:
    double ms = 1000.0;

    void SetUp() override { start(); }

    void start()
    {
        engine.reset();
        hub.inputList = { "Keys", "Pads", "Clock" };
        engine = std::make_unique<Engine> (maker, hub);
        engine->clock.now = [this] { return ms; };
        engine->rig.setProperty (keys::follow, "Clock", nullptr);
        prepare();
    }

    void ticks (const juce::String& port, int count, double gap)
    {
        for (int i = 0; i < count; ++i)
        {
            ms += gap;
            hub.deliver (port, juce::MidiMessage (0xF8));
        }
    }

    // Blocks of 512 samples for a while, the time moving at their pace, the device ticking in
    // between every `gap` ms (0: silent), each tick before the first block that starts after it.
    // Gives the rig's position after each block; counts what the blocks allocate.
    double nextTickMs = 1000.0;
    long blockAllocations = 0;
    juce::AudioBuffer<float> blockAudio { 2, 512 };
    juce::MidiBuffer blockMidi;
    std::vector<double> run (double seconds, double gap)
    {
        constexpr double blockMs = 512.0 / 48.0;
        std::vector<double> positions;
        for (const auto end = ms + seconds * 1000.0; ms < end;)
        {
            const auto start = ms;
            for (; gap > 0.0 && nextTickMs <= start; nextTickMs += gap)
            {
                ms = nextTickMs;
                hub.deliver ("Clock", juce::MidiMessage (0xF8));
            }
            ms = start;
            settle();
            {
                blockAudio.clear();
                AllocationCounter allocations;
                engine->processBlock (blockAudio, blockMidi);
                blockAllocations += allocations.count();
            }
            ms = start + blockMs;
            if (gap <= 0.0)
                nextTickMs = ms;
            positions.push_back (engine->clock.position.load());
        }
        return positions;
    }

    // 48 ticks at 128 bpm, and the timer has written the followed tempo into the rig.
    void followed128()
    {
        ticks ("Clock", 48, at128);
        render (2);
        engine->timerCallback();
        ASSERT_EQ (engine->clock.tempo.load(), 128.0);
        ASSERT_EQ ((double) engine->rig[keys::tempo], 128.0);
    }
};
} // namespace

TEST_F (ClockFollow, FollowingEndedEachWayForgetsTheClockAndPlayStartsFromBarOne)
{
    struct Way
    {
        const char* what;
        std::function<void (Engine&, FakePortHub&)> end;
        double tempo; // the rig's, and what plays
    };
    const Way ways[] = {
        { "the rig's own clock", [] (Engine& e, FakePortHub&) { e.followClock ({}); }, 128.0 },
        { "another port", [] (Engine& e, FakePortHub&) { e.followClock ("Pads"); }, 128.0 },
        { "a rig loaded", [] (Engine& e, FakePortHub&) { e.loadRig (makeRig ("OTHER"), "RIG OTHER"); }, 120.0 },
        { "a rig loaded that follows another port",
          [] (Engine& e, FakePortHub&) {
              auto other = makeRig ("OTHER");
              other.setProperty (keys::tempo, 90.0, nullptr);
              other.setProperty (keys::follow, "Pads", nullptr);
              e.loadRig (other, "RIG OTHER");
          },
          90.0 },
        { "the port gone",
          [] (Engine& e, FakePortHub& ports) {
              ports.inputList.removeString ("Clock");
              e.portLists.read();
          },
          128.0 },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        start();
        followed128();
        way.end (*engine, hub);
        engine->timerCallback(); // may come before the rebuild
        render();
        engine->timerCallback();
        EXPECT_EQ ((double) engine->rig[keys::tempo], way.tempo);
        EXPECT_EQ (engine->clock.tempo.load(), way.tempo);

        auto& clock = engine->clock;
        EXPECT_EQ (clock.clockBeats.load(), -1.0);
        EXPECT_EQ (clock.intervalCount, 0);
        EXPECT_EQ (clock.lastTickMs, -1.0);
        EXPECT_EQ (clock.followedTempo.load(), 0.0);

        // Twenty seconds later, PLAY: the transport runs from bar 1, not where the clock would be.
        ms += 20000.0;
        clock.togglePlay();
        render (4);
        EXPECT_LT (clock.position.load(), 0.2);
    }
}

TEST_F (ClockFollow, AnotherPortIsMeasuredWithoutTheOldOnesTicks)
{
    followed128();
    engine->followClock ("Pads");
    render();

    // Until the new clock has given 24 intervals of its own, no tempo is published: none that
    // would mix the two clocks.
    ticks ("Pads", 24, at100);
    EXPECT_EQ (engine->clock.tempo.load(), 128.0);
    ticks ("Pads", 1, at100);
    EXPECT_EQ (engine->clock.tempo.load(), 100.0);
}

TEST_F (ClockFollow, ATempoWrittenWhileFollowingGivesWayToTheFollowedOne)
{
    struct Write
    {
        const char* what;
        std::function<void (Engine&)> before, write;
    };
    const auto nothing = [] (Engine&) {};
    const Write writes[] = {
        { "the tempo field", nothing, [] (Engine& e) { e.setTempo (120.0); } },
        { "an undo", [] (Engine& e) { e.setTempo (90.0); }, [] (Engine& e) { e.undo.undo(); } },
        { "the next rig, following the same port", nothing,
          [] (Engine& e) {
              auto next = makeRig ("NEXT");
              next.setProperty (keys::follow, "Clock", nullptr);
              next.setProperty (keys::tempo, 90.0, nullptr);
              e.loadRig (next, "RIG NEXT");
          } },
    };
    for (const auto& w : writes)
    {
        SCOPED_TRACE (w.what);
        start();
        w.before (*engine);
        followed128();
        w.write (*engine);
        render();
        EXPECT_EQ (engine->clock.tempo.load(), 128.0);
        EXPECT_EQ (engine->clock.blockTempo, 128.0); // what the products are given
        engine->timerCallback();
        EXPECT_EQ ((double) engine->rig[keys::tempo], 128.0); // what the header shows
    }

    // Once the clock is no longer followed, a written tempo is the rig's own again.
    engine->followClock ({});
    engine->setTempo (97.0);
    render();
    EXPECT_EQ (engine->clock.tempo.load(), 97.0);
}

// What a followed device does between its Start and the rig playing again (at 120 bpm, the rig's
// own tempo too): where the rig is after a second more, and that it got there without a jump.
// Ticks move the rig only while the device plays; a Continue goes on from the Stop or from a song
// position sent meanwhile; ticks back after a silence count on from where the rig is.
TEST_F (ClockFollow, TicksMoveTheRigOnlyWhileTheDevicePlays)
{
    constexpr double at120 = 60000.0 / (120.0 * 24.0);
    constexpr double perBlock = 512.0 / 48000.0 * 2.0; // beats a block at 120 bpm
    struct Case
    {
        const char* what;
        // What happens after two seconds of playing along; gives where the rig should be a
        // second after it plays again, at two beats a second.
        std::function<double()> then;
    };
    const auto stop = [this] {
        hub.deliver ("Clock", juce::MidiMessage (0xFC));
        run (0.05, at120);
        return engine->clock.position.load();
    };
    const Case cases[] {
        { "the device stops and ticks on for 10.7 s, then PLAY on the rig",
          [&] {
              stop();
              const auto measured = engine->clock.intervalCount;
              run (10.7, at120);
              EXPECT_GT (engine->clock.intervalCount, measured + 500); // its tempo is still measured
              engine->clock.togglePlay();                              // from bar 1, on the rig's own time
              return 2.0;
          } },
        { "Stop, 3.2 s of ticks, Continue",
          [&] {
              const auto stopped = stop();
              run (3.2, at120);
              hub.deliver ("Clock", juce::MidiMessage (0xFB));
              return stopped + 2.0;
          } },
        { "a silence of 2.1 s (the rig plays on), then ticks without a Start",
          [&] {
              run (2.1, 0.0);
              return engine->clock.position.load() + 2.0;
          } },
        { "Stop, a song position at beat 8, ticks, Continue",
          [&] {
              stop();
              hub.deliver ("Clock", juce::MidiMessage::songPositionPointer (32));
              run (1.0, at120);
              hub.deliver ("Clock", juce::MidiMessage (0xFB));
              return 8.0 + 2.0;
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        start();
        ms = nextTickMs = 1000.0;
        hub.deliver ("Clock", juce::MidiMessage (0xFA));
        run (2.0, at120);
        ASSERT_NEAR (engine->clock.position.load(), 4.0, 0.05);

        const auto expected = c.then();
        auto positions = run (1.0, at120);
        EXPECT_NEAR (positions.back(), expected, 0.05);
        positions.insert (positions.begin(), expected - 2.0); // where it plays again from
        auto jump = 0.0;                                      // the most a block moved by other than its own length
        for (size_t i = 1; i < positions.size(); ++i)
            jump = std::max (jump, std::abs (positions[i] - positions[i - 1] - perBlock));
        EXPECT_LT (jump, 0.01);
    }
}

// A device playing on while its ticks do not reach the rig for a while: lost (a loose cable) or
// held up and let through all at once when it ends (a port that stalled). Whatever the gap, the
// rig never goes back for it, and a second after the ticks return it is where the device is.
TEST_F (ClockFollow, TicksBackAfterAGapCountOnWithTheDevice)
{
    for (const auto bpm : { 120.0, 174.0 })
        for (const auto gapMs : { 50.0, 100.0, 300.0, 600.0, 900.0, 1100.0, 2100.0 })
            for (const auto held : { false, true })
            {
                SCOPED_TRACE (testing::Message()
                              << bpm << " bpm, a gap of " << gapMs << " ms, its ticks " << (held ? "held up" : "lost"));
                const auto tick = 60000.0 / (bpm * 24.0);
                const auto device = [&] { return (ms - 1000.0) / 60000.0 * bpm; }; // ticking from 1000 ms on
                start();
                ms = nextTickMs = 1000.0;
                hub.deliver ("Clock", juce::MidiMessage (0xFA));
                run (2.0, tick);
                ASSERT_EQ (engine->clock.tempo.load(), bpm);
                ASSERT_NEAR (engine->clock.position.load(), device(), 0.05);

                std::vector<double> positions { engine->clock.position.load() };
                blockAllocations = 0;
                const auto firstMissed = nextTickMs;
                const auto silent = run (gapMs / 1000.0, 0.0);
                positions.insert (positions.end(), silent.begin(), silent.end());
                nextTickMs = firstMissed + std::ceil ((ms - firstMissed) / tick) * tick; // on its own beat
                if (held)
                    for (auto t = firstMissed; t < nextTickMs - tick / 2.0; t += tick)
                        hub.deliver ("Clock", juce::MidiMessage (0xF8));
                const auto back = run (1.0, tick);
                positions.insert (positions.end(), back.begin(), back.end());
                EXPECT_NEAR (positions.back(), device(), 0.05);

                auto largestMoveBack = 0.0;
                for (size_t i = 1; i < positions.size(); ++i)
                    largestMoveBack = std::max (largestMoveBack, positions[i - 1] - positions[i]);
                EXPECT_EQ (largestMoveBack, 0.0);
                EXPECT_EQ (blockAllocations, 0);
            }
}

// A device that ticks on while it stands: Stop, Continue, and the first ticks after the Continue
// lost on the way while the device plays on. The device's pace is known from its ticks while it
// stood, so the ticks that did not come count as any gap's do (or, past a second, as a silence's):
// two seconds later the rig is where the device is, without going back.
TEST_F (ClockFollow, TicksLostRightAfterAContinueCountOnWithTheDevice)
{
    for (const auto bpm : { 90.0, 120.0, 174.0 })
        for (const auto lost : { 0, 2, 3, 6, 12, 24, 48 })
        {
            SCOPED_TRACE (testing::Message() << bpm << " bpm, " << lost << " ticks lost after the Continue");
            const auto tick = 60000.0 / (bpm * 24.0);
            start();
            ms = nextTickMs = 1000.0;
            hub.deliver ("Clock", juce::MidiMessage (0xFA));
            run (2.0, tick);
            ASSERT_EQ (engine->clock.tempo.load(), bpm);

            hub.deliver ("Clock", juce::MidiMessage (0xFC));
            std::vector<double> positions { engine->clock.position.load() };
            const auto stopped = run (0.5, tick); // standing, ticking on
            positions.insert (positions.end(), stopped.begin(), stopped.end());
            const auto from = positions.back();

            hub.deliver ("Clock", juce::MidiMessage (0xFB));
            const auto continuedMs = ms;
            nextTickMs += lost * tick; // played, never heard
            const auto back = run (2.0, tick);
            positions.insert (positions.end(), back.begin(), back.end());
            EXPECT_NEAR (positions.back(), from + (ms - continuedMs) / 60000.0 * bpm, 0.05);

            auto largestMoveBack = 0.0;
            for (size_t i = 1; i < positions.size(); ++i)
                largestMoveBack = std::max (largestMoveBack, positions[i - 1] - positions[i]);
            EXPECT_EQ (largestMoveBack, 0.0);
        }
}
