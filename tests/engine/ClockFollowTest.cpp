#include "engine/EngineFixture.h"

#include <functional>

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
