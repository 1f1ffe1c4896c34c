#include "nodes/Clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zuno::brenola;

namespace
{
// A clock at 120 bpm and 48 kHz, run in blocks of 512 samples (1/48 beat each while playing),
// on a time base the test moves by hand.
struct ClockRig
{
    static constexpr int n = 512;
    static constexpr double beatsPerBlock = 512.0 / 48000.0 * 2.0;

    Clock clock;
    double ms = 1000.0;

    ClockRig()
    {
        clock.now = [this] { return ms; };
        clock.setSampleRate (48000.0);
    }

    void block()
    {
        clock.beginBlock (n);
        clock.endBlock();
    }

    void blocks (int count)
    {
        for (int i = 0; i < count; ++i)
            block();
    }

    void message (std::initializer_list<int> bytes)
    {
        juce::uint8 raw[3] {};
        int size = 0;
        for (auto b : bytes)
            raw[size++] = (juce::uint8) b;
        clock.follow (juce::MidiMessage (raw, size));
    }

    // count ticks, each gap ms after the previous one
    void ticks (int count, double gap)
    {
        for (int i = 0; i < count; ++i)
        {
            ms += gap;
            message ({ 0xF8 });
        }
    }

    // count blocks with the time moving at their pace; an outside clock at 120 bpm ticks in
    // between while it runs, each tick before the first block that starts after it. Gives the
    // position after each block.
    static constexpr double blockMs = 512.0 / 48.0;
    static constexpr double tickGap = 60000.0 / (120.0 * 24.0);
    double nextTickMs = 1000.0;

    std::vector<double> run (int count, bool ticking)
    {
        std::vector<double> positions;
        for (int i = 0; i < count; ++i)
        {
            const auto start = ms;
            for (; ticking && nextTickMs <= start; nextTickMs += tickGap)
            {
                ms = nextTickMs;
                message ({ 0xF8 });
            }
            ms = start;
            block();
            ms = start + blockMs;
            if (! ticking)
                nextTickMs = ms;
            positions.push_back (clock.position.load());
        }
        return positions;
    }
};
} // namespace

TEST (Clock, PlayFromStopStartsAtBarOneAndRuns)
{
    ClockRig r;
    r.blocks (3);
    EXPECT_FALSE (r.clock.playing.load());
    EXPECT_EQ (r.clock.position.load(), 0.0);

    r.clock.togglePlay();
    r.clock.beginBlock (ClockRig::n);
    EXPECT_TRUE (r.clock.started);
    EXPECT_TRUE (r.clock.blockPlaying);
    EXPECT_EQ (r.clock.blockStart, 0.0);
    EXPECT_DOUBLE_EQ (r.clock.blockEnd, ClockRig::beatsPerBlock);
    EXPECT_EQ (r.clock.blockSamplePos, 0);
    r.clock.endBlock();

    r.blocks (9);
    EXPECT_DOUBLE_EQ (r.clock.position.load(), 10 * ClockRig::beatsPerBlock);
    EXPECT_EQ (r.clock.samples, 10 * ClockRig::n);

    r.clock.togglePlay(); // while playing: stop, keeping the position
    r.clock.beginBlock (ClockRig::n);
    EXPECT_TRUE (r.clock.stopped);
    EXPECT_FALSE (r.clock.blockPlaying);
    EXPECT_EQ (r.clock.blockStart, r.clock.blockEnd);
    r.clock.endBlock();
    r.blocks (5);
    EXPECT_DOUBLE_EQ (r.clock.position.load(), 10 * ClockRig::beatsPerBlock);

    // PLAY with SHIFT leaves the start alone: the transport carries on where it stopped
    r.clock.command = 1;
    r.clock.beginBlock (ClockRig::n);
    EXPECT_TRUE (r.clock.started);
    EXPECT_FALSE (r.clock.jumped);
    EXPECT_DOUBLE_EQ (r.clock.blockStart, 10 * ClockRig::beatsPerBlock);
    EXPECT_EQ (r.clock.blockSamplePos, 10 * ClockRig::n);
    r.clock.endBlock();
}

TEST (Clock, RequestsTakeEffectOnlyWhenTheyChangeSomething)
{
    struct Case
    {
        const char* what;
        bool playingBefore;
        std::vector<int> requests; // stored in order within one block
        bool playingAfter, started, stopped;
    };
    const Case cases[] = {
        { "stop while stopped", false, { 0 }, false, false, false },
        { "play while playing", true, { 1 }, true, false, false },
        { "play then stop in one block, stopped", false, { 1, 0 }, false, false, false },
        { "stop then play in one block, playing", true, { 0, 1 }, true, false, false },
        { "stop then play in one block, stopped", false, { 0, 1 }, true, true, false },
        { "nothing pending", true, {}, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClockRig r;
        if (c.playingBefore)
        {
            r.clock.command = 1;
            r.block();
        }
        for (auto q : c.requests)
            r.clock.command = q;
        r.clock.beginBlock (ClockRig::n);
        EXPECT_EQ (r.clock.playing.load(), c.playingAfter);
        EXPECT_EQ (r.clock.blockPlaying, c.playingAfter);
        EXPECT_EQ (r.clock.started, c.started);
        EXPECT_EQ (r.clock.stopped, c.stopped);
        EXPECT_EQ (r.clock.command.load(), -1);
        r.clock.endBlock();
    }
}

TEST (Clock, StartAtJumpsBeatsAndSamples)
{
    ClockRig r;
    r.clock.command = 1;
    r.blocks (4);
    r.clock.startAt = 8.0;
    r.clock.beginBlock (ClockRig::n);
    EXPECT_TRUE (r.clock.jumped);
    EXPECT_FALSE (r.clock.started);
    EXPECT_EQ (r.clock.blockStart, 8.0);
    EXPECT_EQ (r.clock.blockSamplePos, 192000); // 8 beats at 120 bpm, 48 kHz
    EXPECT_EQ (r.clock.startAt.load(), -1.0);
    r.clock.endBlock();
    EXPECT_DOUBLE_EQ (r.clock.position.load(), 8.0 + ClockRig::beatsPerBlock);

    // also while stopped: the position moves and stays
    r.clock.command = 0;
    r.block();
    r.clock.startAt = 2.5;
    r.blocks (3);
    EXPECT_EQ (r.clock.position.load(), 2.5);
}

TEST (Clock, PlayHeadGivesTheBlockInFourFour)
{
    ClockRig r;
    r.clock.tempo = 90.0;
    r.clock.startAt = 7.99;
    r.clock.command = 1;
    r.clock.beginBlock (ClockRig::n);
    const auto info = r.clock.getPosition();
    ASSERT_TRUE (info.hasValue());
    EXPECT_EQ (*info->getBarCount(), 1);
    EXPECT_EQ (*info->getPpqPositionOfLastBarStart(), 4.0);
    EXPECT_EQ (*info->getPpqPosition(), 7.99);
    EXPECT_EQ (*info->getBpm(), 90.0);
    EXPECT_EQ (info->getTimeSignature()->numerator, 4);
    EXPECT_EQ (info->getTimeSignature()->denominator, 4);
    EXPECT_EQ (*info->getTimeInSamples(), std::llround (7.99 * 60.0 / 90.0 * 48000.0));
    EXPECT_DOUBLE_EQ (*info->getTimeInSeconds(), (double) *info->getTimeInSamples() / 48000.0);
    EXPECT_TRUE (info->getIsPlaying());
    EXPECT_FALSE (info->getLoopPoints().hasValue());
    EXPECT_FALSE (info->getHostTimeNs().hasValue());
}

TEST (Clock, BarLinesInsideABlock)
{
    struct Case
    {
        double start;
        bool play;
        int offset;
    };
    const Case cases[] = {
        { 3.99, true, 240 },                         // 0.01 beat at 24000 samples a beat
        { 4.0 + 1e-10, true, 0 },                    // just past a bar line counts as on it
        { 4.0, true, 0 },         { 4.5, true, -1 }, // the next bar line lies beyond the block
        { 4.0, false, -1 },                          // a stopped block has no length in beats
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        ClockRig r;
        r.clock.startAt = c.start;
        r.clock.command = c.play ? 1 : -1;
        r.clock.beginBlock (ClockRig::n);
        EXPECT_EQ (r.clock.barLineOffset(), c.offset);
    }
    EXPECT_EQ (Clock::nextBarLine (0.0), 0.0);
    EXPECT_EQ (Clock::nextBarLine (0.1), 4.0);
}

TEST (Clock, SampleRateOfZeroOrLessCountsAs44100)
{
    for (double rate : { 0.0, -48000.0 })
    {
        Clock c;
        c.setSampleRate (rate);
        c.command = 1;
        c.beginBlock (441);
        EXPECT_EQ (c.blockRate, 44100.0);
        EXPECT_DOUBLE_EQ (c.blockEnd, 0.02);
    }
}

// 48 to 96 kHz after about 2.13 s at 120 bpm: the play head's time in seconds still says where
// the beats are, and runs on from there at the new rate.
TEST (Clock, ARateChangeKeepsTheTimeWithTheBeats)
{
    ClockRig r;
    r.clock.command = 1;
    r.blocks (200);
    r.clock.setSampleRate (96000.0);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        r.clock.beginBlock (ClockRig::n);
        const auto info = r.clock.getPosition();
        EXPECT_EQ (*info->getTimeInSamples(), 2 * 200 * ClockRig::n + i * ClockRig::n);
        EXPECT_NEAR (*info->getTimeInSeconds(), r.clock.blockStart * 0.5, 1.0e-9); // half a second a beat
        r.clock.endBlock();
    }
}

TEST (ClockFollower, PublishesTempoAfter24AcceptedIntervals)
{
    ClockRig r;
    r.message ({ 0xFA });
    r.ticks (24, 20.833); // 23 intervals: the first tick has none
    EXPECT_EQ (r.clock.intervalCount, 23);
    EXPECT_EQ (r.clock.tempo.load(), 120.0);
    EXPECT_EQ (r.clock.publishedTempo, 0.0);

    r.clock.tempo = 100.0; // proves the next tick writes it
    r.ticks (1, 20.833);
    EXPECT_EQ (r.clock.publishedTempo, 120.0);
    EXPECT_EQ (r.clock.tempo.load(), 120.0);
    EXPECT_EQ (r.clock.ticks, 25);
    EXPECT_DOUBLE_EQ (r.clock.clockBeats.load(), 24.0 / 24.0);
    EXPECT_EQ (r.clock.clockTickMs.load(), r.ms);
}

TEST (ClockFollower, IgnoresIntervalsOutOfRange)
{
    ClockRig r;
    r.message ({ 0xFA });
    r.ticks (1, 0.0);
    r.ticks (1, 300.0); // too slow
    r.ticks (1, 0.4);   // too fast
    r.ticks (1, 0.5);   // the bounds themselves are out
    r.ticks (1, 250.0);
    EXPECT_EQ (r.clock.intervalCount, 0);
    EXPECT_EQ (r.clock.ticks, 5); // every tick still counts towards the position
    r.ticks (24, 2500.0 / 133.3);
    EXPECT_EQ (r.clock.tempo.load(), 133.3);
}

TEST (ClockFollower, RoundsToATenthAndPublishesOnlyMovesOfATenth)
{
    struct Step
    {
        double measured; // tempo the next 24 intervals give
        double tempo;    // tempo afterwards
    };
    const Step steps[] = {
        { 156.25, 156.3 },                    // half a tenth rounds away from zero (16 ms apart: exact in binary)
        { 120.04, 120.0 }, { 120.06, 120.1 }, // one tenth up: published, though 120.1 - 120.0 < 0.1 in binary
        { 120.12, 120.1 }, { 20.0, 30.0 },    // published as measured, used within 30..300
        { 400.0, 300.0 },
    };
    ClockRig r;
    r.message ({ 0xFA });
    r.ticks (1, 0.0);
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.measured);
        r.ticks (24, 2500.0 / s.measured);
        EXPECT_EQ (r.clock.tempo.load(), s.tempo);
    }
    EXPECT_EQ (r.clock.publishedTempo, 400.0);
}

TEST (ClockFollower, SongPositionStartContinueAndStop)
{
    ClockRig r;
    r.message ({ 0xF2, 16, 0 }); // 16 sixteenths, while stopped
    EXPECT_EQ (r.clock.ticks, 96);
    r.block();
    EXPECT_EQ (r.clock.position.load(), 4.0);
    EXPECT_FALSE (r.clock.playing.load());

    r.message ({ 0xF2, 0x7F, 0x7F }); // 14 bits
    EXPECT_EQ (r.clock.startAt.load(), 16383.0 / 4.0);

    r.message ({ 0xFB });
    EXPECT_EQ (r.clock.command.load(), 1);

    r.ticks (30, 20.833);
    r.message ({ 0xFC });
    EXPECT_EQ (r.clock.command.load(), 0);
    EXPECT_EQ (r.clock.clockBeats.load(), -1.0);
    EXPECT_EQ (r.clock.lastTickMs, -1.0);

    r.message ({ 0xFA });
    EXPECT_EQ (r.clock.intervalCount, 0);
    EXPECT_EQ (r.clock.ticks, 0);
    EXPECT_EQ (r.clock.publishedTempo, 0.0);
    EXPECT_EQ (r.clock.startAt.load(), 0.0);
    EXPECT_EQ (r.clock.command.load(), 1);

    r.message ({ 0x90, 60, 100 }); // not the follower's business
    r.message ({ 0xFE });
    EXPECT_EQ (r.clock.command.load(), 1);
    EXPECT_EQ (r.clock.ticks, 0);
}

TEST (ClockFollower, PullsTheTransportTowardsTheOutsideClock)
{
    ClockRig r;
    r.clock.command = 1;
    r.block();

    // 3 beats behind: one jump
    r.clock.clockBeats = 3.0 + r.clock.beats;
    r.clock.clockTickMs = r.ms;
    r.clock.beginBlock (ClockRig::n);
    EXPECT_DOUBLE_EQ (r.clock.blockStart, 3.0 + ClockRig::beatsPerBlock);
    r.clock.endBlock();

    // half a beat behind, 10 ms after the tick: a tenth of the gap per block
    const auto before = r.clock.beats;
    r.clock.clockBeats = before + 0.5 - 0.02;
    r.clock.clockTickMs = r.ms - 10.0; // 10 ms at 120 bpm = 0.02 beat
    r.clock.beginBlock (ClockRig::n);
    EXPECT_NEAR (r.clock.blockStart, before + 0.05, 1e-12);
    r.clock.endBlock();

    // a jump asked for in the block wins over the pull
    r.clock.startAt = 1.0;
    r.clock.beginBlock (ClockRig::n);
    EXPECT_EQ (r.clock.blockStart, 1.0);
    r.clock.endBlock();

    // after Stop the rig runs on its own tempo until the outside clock ticks again
    r.message ({ 0xFC });
    r.block();
    r.clock.togglePlay();
    r.blocks (375); // 4 seconds
    EXPECT_NEAR (r.clock.position.load(), 8.0, 1e-9);
}

// A followed clock that falls silent without a Stop (its cable pulled) counts as stopped once a
// second has gone without a tick: PLAY then runs from bar 1 on the rig's own time. A shorter gap
// is still the clock's, and a clock that ticks again is followed again.
TEST (ClockFollower, AClockSilentForASecondCountsAsStopped)
{
    struct Case
    {
        const char* what;
        int silentBlocks;
        bool fromBarOne;
    };
    const Case cases[] = {
        { "20 s", 1875, true },
        { "2 s", 188, true },
        { "half a second", 47, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClockRig r;
        r.message ({ 0xFA });
        r.run (200, true);    // about 2.1 s of playing along
        r.clock.togglePlay(); // the rig stopped, the clock runs on
        r.run (50, true);
        const auto lastTick = r.clock.clockBeats.load();
        r.run (c.silentBlocks, false); // the cable pulled

        r.clock.togglePlay();
        const auto played = r.run (4, false);
        if (c.fromBarOne)
            EXPECT_NEAR (played.back(), 4 * ClockRig::beatsPerBlock, 1e-9);
        else
            EXPECT_GT (played.back(), lastTick + 1.0);

        // Ticking again, the clock is followed from its next tick.
        const auto followed = r.run (4, true);
        const auto clockThere = r.clock.clockBeats.load() + (r.ms - r.clock.clockTickMs.load()) / 500.0;
        EXPECT_NEAR (followed.back(), clockThere, 0.05);
    }
}

// A song position while the followed clock runs moves the transport there, and the position
// runs on from it without going back to the old count.
TEST (ClockFollower, ASongPositionWhileRunningStartsTheCountAfresh)
{
    for (int sixteenths : { 0, 64 })
    {
        SCOPED_TRACE (sixteenths);
        ClockRig r;
        r.message ({ 0xFA });
        r.run (375, true); // 4 s: at beat 8
        ASSERT_NEAR (r.clock.position.load(), 8.0, 0.05);

        // Right after a tick, so that blocks run before the next one.
        r.ms = r.nextTickMs;
        r.message ({ 0xF8 });
        r.nextTickMs += ClockRig::tickGap;
        r.message ({ 0xF2, sixteenths, 0 });
        const auto positions = r.run (12, true);
        auto before = sixteenths / 4.0;
        for (auto p : positions)
        {
            EXPECT_GE (p, before);
            EXPECT_LT (p, sixteenths / 4.0 + 0.3);
            before = p;
        }
    }
}
