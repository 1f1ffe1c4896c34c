#include "model/Folders.h"
#include "support/TakeRecording.h"
#include "rig/ControllerFixture.h"
#include "support/ProductHome.h"

#include <regex>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
using Learn = RumaIntoSivo;
} // namespace

TEST_F (Learn, ALearnBindsTheNextControllerAndOnlyItsNextMoveActs)
{
    learn ("tempo", 1, 21, 90);
    ASSERT_EQ (links().getNumChildren(), 1);
    const auto link = links().getChild (0);
    EXPECT_EQ ((int) link[keys::channel], 1);
    EXPECT_EQ ((int) link[keys::cc], 21);
    EXPECT_EQ (link[keys::target].toString(), "tempo");
    EXPECT_EQ (statuses, juce::StringArray ("MIDI  |  TEMPO  |  CC 21, CHANNEL 1"));
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
    EXPECT_TRUE (engine->controllers.learning().isEmpty());
    EXPECT_TRUE (engine->controllers.learned.isSet (LearnedTable::indexOf (1, 21)));

    move (1, 21, 90);
    EXPECT_EQ ((double) engine->rig[keys::tempo], 150.0);
}

// While the rig follows an outside clock its tempo is the clock's: a learned tempo knob rests,
// as the tempo field does, and makes no step that the followed tempo would undo at once.
TEST_F (Learn, ALearnedTempoRestsWhileTheRigFollowsAClock)
{
    learn ("tempo", 1, 21, 90);
    engine->followClock ("Clock");
    const auto lastStep = engine->undo.getUndoDescription();
    move (1, 21, 100);
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
    EXPECT_EQ (engine->undo.getUndoDescription(), lastStep);

    engine->followClock ({});
    move (1, 21, 100);
    EXPECT_EQ ((double) engine->rig[keys::tempo], 160.0);
}

TEST_F (Learn, AControllerAndATargetKeepOneLinkEach)
{
    learn ("master", 2, 7);
    learn ("tempo", 2, 7); // the controller leaves the master
    learn ("tempo", 2, 8); // the target leaves controller 7
    ASSERT_EQ (links().getNumChildren(), 1);
    EXPECT_EQ ((int) links().getChild (0)[keys::cc], 8);
    EXPECT_FALSE (engine->controllers.learned.isSet (LearnedTable::indexOf (2, 7)));
    EXPECT_TRUE (engine->controllers.learned.isSet (LearnedTable::indexOf (2, 8)));

    learn ("master", 3, 1);
    engine->controllers.forget ("master");
    EXPECT_EQ (links().getNumChildren(), 1);
    EXPECT_FALSE (engine->controllers.learned.isSet (LearnedTable::indexOf (3, 1)));
}

TEST_F (Learn, HeldBackAreTheLearnedControllersAndTheMapsOnChannel13)
{
    addLink (4, 100, "master");
    addLink (0, 128, "master"); // no such channel or controller: holds nothing back
    addLink (17, 0, "master");
    addLink (16, -1, "master");
    engine->controllers.refresh();

    const struct
    {
        int channel, cc;
        bool held;
    } rows[] = { { 4, 100, true }, { 4, 101, false }, { 1, 0, false },  { 15, 127, false }, { 13, 4, false },
                 { 13, 5, true },  { 13, 30, true },  { 13, 56, true }, { 13, 57, false },  { 12, 5, false } };
    for (const auto& row : rows)
        EXPECT_EQ (engine->controllers.learned.isSet (LearnedTable::indexOf (row.channel, row.cc)), row.held)
            << row.channel << "/" << row.cc;
}

TEST_F (Learn, LabelsNameTheControlsOfTheRig)
{
    engine->macros.find (2, true).setProperty (keys::name, "WOBBLE", nullptr);
    const std::pair<juce::String, juce::String> rows[] = {
        { "tempo", "TEMPO" },
        { "master", "MASTER LEVEL" },
        { "rec", "REC" },
        { "play", "PLAY / STOP" },
        { "macro:2", "WOBBLE" },
        { "macro:3", "MACRO 3" },
        { "scene:4", "SCENE 4" },
        { "field:" + ruma + ":on", "RUMA ON / OFF" },
        { "field:" + ruma + ":pan", "RUMA PAN" },
        { "field:" + ruma + ":mute", "RUMA MUTE" },
        { "field:" + ruma + ":solo", "RUMA SOLO" },
        { "field:" + ruma + ":level", "RUMA LEVEL" },
        { "field:" + ruma + ":loud", "RUMA LEVEL" },
        { "field:gone:pan", "? PAN" }, // never in the rig: named as an unknown end is
        { "gate:" + send + ":on", "GATE RUMA > SIVO OPEN / CLOSE" },
        { "gate:" + send + ":amount", "GATE RUMA > SIVO AMOUNT" },
        { "gate:gone:amount", "GATE ? > ? AMOUNT" },
        { "field:" + ruma, "FIELD:" + ruma.toUpperCase() },
    };
    for (const auto& [target, label] : rows)
        EXPECT_EQ (engine->controllers.label (target), label) << target;
}

TEST_F (Learn, TogglesActOnlyWhenTheyCrossUpwards)
{
    addLink (1, 40, "field:" + ruma + ":mute");
    // Controller values in, and the mute after each: the first 127 counts as a press.
    const std::pair<int, bool> rows[] = { { 127, true },  { 127, true }, { 63, true },  { 64, false },
                                          { 127, false }, { 0, false },  { 100, true }, { 30, true } };
    for (const auto& [value, muted] : rows)
    {
        move (1, 40, value);
        EXPECT_EQ ((bool) fieldValue (ruma, keys::mute), muted) << value;
    }

    addLink (1, 41, "field:" + ruma + ":on"); // a field without `on` plays: the first press stops it
    addLink (1, 42, "gate:" + send + ":on");
    field (ruma).removeProperty (keys::on, nullptr);
    move (1, 41, 127);
    move (1, 42, 127);
    EXPECT_FALSE ((bool) fieldValue (ruma, keys::on));
    EXPECT_FALSE ((bool) gate (send)[keys::on]);
}

TEST_F (Learn, ValuesAreScaledToEachControl)
{
    struct Row
    {
        juce::String target;
        int value;
        std::function<juce::var()> read;
        double expected;
    };
    auto rigValue = [this] (const juce::Identifier& key) { return [this, key] { return engine->rig[key]; }; };
    auto of = [this] (const juce::String& uid, const juce::Identifier& key) {
        return [this, uid, key] { return field (uid)[key]; };
    };
    auto amount = [this] { return gate (send)[keys::amount]; };
    const std::vector<Row> rows {
        { "tempo", 0, rigValue (keys::tempo), 60.0 },
        { "tempo", 127, rigValue (keys::tempo), 187.0 },
        { "master", 127, rigValue (keys::masterLevel), 1.25 },
        { "master", 0, rigValue (keys::masterLevel), 0.0 },
        { "field:" + ruma + ":level", 127, of (ruma, keys::level), 1.25 },
        { "field:" + ruma + ":level", 51, of (ruma, keys::level), (double) (1.25f * (51.0f / 127.0f)) },
        { "field:" + ruma + ":loud", 0, of (ruma, keys::level), 0.0 },
        { "field:" + ruma + ":pan", 0, of (ruma, keys::pan), -1.0 },
        { "field:" + ruma + ":pan", 127, of (ruma, keys::pan), 1.0 },
        { "field:" + ruma + ":pan", 63, of (ruma, keys::pan), (double) (2.0f * (63.0f / 127.0f) - 1.0f) },
        { "field:" + ruma + ":pan", 64, of (ruma, keys::pan), (double) (2.0f * (64.0f / 127.0f) - 1.0f) },
        { "gate:" + send + ":amount", 127, amount, 1.0 },
        { "gate:" + send + ":level", 0, amount, 0.0 },
    };
    int cc = 0;
    for (const auto& row : rows)
    {
        addLink (5, ++cc, row.target);
        move (5, cc, row.value);
        EXPECT_EQ ((double) row.read(), row.expected) << row.target << " at " << row.value;
    }
    EXPECT_NEAR ((double) field (ruma)[keys::pan], 0.0079, 0.0001); // 64: never quite the centre
}

TEST_F (Learn, IdsOfTheWrongShapeOrSlotDriveNothing)
{
    const juce::String targets[] = {
        "field:" + ruma, "field:" + ruma + ":level:x", "macro:9", "macro:0", "macro:", "scene:9", "tempo:x", "nonsense"
    };
    for (const auto& target : targets)
        addLink (6, 1, target);
    const auto before = engine->rig.createCopy();
    move (6, 1, 100);
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
    EXPECT_EQ (stepCount(), 0);
}

TEST_F (Learn, ARunOfMovesJoinsOnlyTheStepItsFirstMoveOpened)
{
    addLink (1, 1, "field:" + ruma + ":level");
    addLink (1, 2, "field:" + sivo + ":pan");
    addLink (1, 3, "field:" + ruma + ":mute");
    addLink (1, 4, "play");

    // Two faders in turn, never more than a second apart, and a mute between: one step.
    move (1, 1, 10);
    wait (1000);
    move (1, 2, 20);
    wait (900);
    move (1, 3, 127);
    wait (900);
    move (1, 1, 30);
    EXPECT_EQ (steps(), juce::StringArray ("RUMA LEVEL"));

    // A pause of more than a second begins another one; PLAY is no move.
    wait (600);
    move (1, 4, 127);
    wait (600);
    move (1, 2, 40);
    EXPECT_EQ (steps(), juce::StringArray ({ "SIVO PAN", "RUMA LEVEL" }));

    // An edit of the user's between two moves: the next move opens a step of its own
    // rather than joining the user's.
    wait (100);
    engine->setMasterLevel (0.5f);
    wait (100);
    move (1, 1, 50);
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL", "MASTER LEVEL", "SIVO PAN", "RUMA LEVEL" }));
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], 0.5);

    // So does an undo.
    engine->undo.undo();
    wait (100);
    move (1, 1, 60);
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL", "MASTER LEVEL", "SIVO PAN", "RUMA LEVEL" }));
    engine->undo.undo();
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], 0.5);
}

TEST_F (Learn, RecAndPlayFromAControllerFollowTheTakeState)
{
    const ProductHome home (ProductHome::Start::empty); // takes land in its music folder
    // The controllers take the name as it stands, but for the blank it begins with.
    engine->rig.setProperty (keys::name, " my rig ", nullptr);
    addLink (1, 9, "rec");
    addLink (1, 10, "play");

    for (const auto& [channel, cc] : { std::pair (1, 9), std::pair (13, 55) })
    {
        SCOPED_TRACE (cc);
        auto press = [&, channel = channel, cc = cc] {
            move (channel, cc, 127);
            move (channel, cc, 0);
        };

        // Idle: a take is armed in a new folder named after the rig and the time.
        press();
        EXPECT_EQ (engine->takes.state(), Takes::State::armed);
        const juce::File folder (engine->takes.currentFolder());
        EXPECT_TRUE (folder.isAChildOf (takesFolder()));
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_TRUE (std::regex_match (folder.getFileName().toStdString(),
                                       std::regex ("MY RIG  \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d")))
            << folder.getFileName();

        // Armed: cancelled, its folder gone.
        press();
        EXPECT_EQ (engine->takes.state(), Takes::State::idle);
        EXPECT_FALSE (folder.exists());

        // Recording: it ends at the next bar line; ending: nothing more.
        recordTake (*engine, takesFolder().getChildFile ("T"));
        ASSERT_EQ (engine->takes.state(), Takes::State::recording);
        statuses.clear();
        press();
        EXPECT_EQ (engine->takes.state(), Takes::State::ending);
        EXPECT_TRUE (statuses.isEmpty()) << statuses.joinIntoString ("\n"); // only the header's key says it
        press();
        EXPECT_EQ (engine->takes.state(), Takes::State::ending);
        engine->takes.end();
        engine->clock.command = 0;
        render();
    }

    // PLAY: a stopped transport plays from bar 1, a running one stops.
    for (const auto& [channel, cc] : { std::pair (1, 10), std::pair (13, 54) })
    {
        engine->clock.playing = false;
        engine->clock.command = -1;
        move (channel, cc, 127);
        EXPECT_EQ (engine->clock.command.load(), 1) << cc;
        EXPECT_EQ (engine->clock.startAt.load(), 0.0) << cc;
        engine->clock.playing = true;
        move (channel, cc, 0);
        move (channel, cc, 127);
        EXPECT_EQ (engine->clock.command.load(), 0) << cc;
    }
    engine->clock.playing = false;
}

// A learn waits for a control of the rig on show: another rig coming in ends it, and so does its
// control leaving the rig; a controller moved afterwards drives what the rig has learned and binds
// nothing. A control that is not in the rig is not learned at all.
TEST_F (Learn, AWaitingLearnEndsWithItsRigAndWithItsControl)
{
    const auto level = "field:" + ruma + ":level";
    auto rigWithTempoOn20 = [] (juce::ValueTree rig) {
        auto learn = rig.getChildWithName (keys::LEARN);
        if (! learn.isValid())
            rig.appendChild (learn = juce::ValueTree (keys::LEARN), nullptr);
        learn.removeAllChildren (nullptr);
        juce::ValueTree link (keys::LINK);
        link.setProperty (keys::channel, 1, nullptr).setProperty (keys::cc, 20, nullptr);
        link.setProperty (keys::target, "tempo", nullptr);
        learn.appendChild (link, nullptr);
        return rig;
    };

    struct Row
    {
        const char* what;
        std::function<juce::String()> arm; // arms a learn, returns its target
        std::function<void (const juce::String&)> change;
        bool ends;
    };
    const std::vector<Row> rows {
        { "a rig of other uids loaded", [&] { return level; },
          [&] (const juce::String&) { engine->loadRig (rigWithTempoOn20 (makeRig ("OTHER")), "OTHER"); }, true },
        { "the same rig loaded again", [&] { return level; },
          [&] (const juce::String&) { engine->loadRig (rigWithTempoOn20 (engine->rig.createCopy()), "AGAIN"); }, true },
        { "a load undone",
          [&] {
              engine->loadRig (rigWithTempoOn20 (engine->rig.createCopy()), "AGAIN");
              return juce::String ("master");
          },
          [&] (const juce::String&) { engine->undo.undo(); }, true },
        { "an undo that takes its field away",
          [&] { return "field:" + engine->addProduct (entry ("ZUNO RUMA")) + ":level"; },
          [&] (const juce::String&) { engine->undo.undo(); }, true },
        { "its gate filled in", [&] { return "gate:" + send + ":amount"; },
          [&] (const juce::String&) { engine->fillInGate (send); }, true },
        { "its field removed", [&] { return level; }, [&] (const juce::String&) { engine->removeField (ruma); }, true },
        { "another field removed", [&] { return "field:" + sivo + ":on"; },
          [&] (const juce::String&) { engine->removeField (ruma); }, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto start = engine->rig.createCopy();
        const auto target = row.arm();
        ASSERT_TRUE (engine->controllers.learn (target));
        auto announced = 0;
        const auto heard = engine->controllers.changes.listen ([&] { ++announced; });
        row.change (target);
        settle();

        if (! row.ends)
        {
            EXPECT_EQ (engine->controllers.learning(), target);
            EXPECT_EQ (announced, 0);
        }
        else
        {
            EXPECT_TRUE (engine->controllers.learning().isEmpty());
            EXPECT_EQ (announced, 1); // the MIDI key's light goes out

            // The next controller binds nothing and unbinds nothing.
            const auto before = links().createCopy();
            statuses.clear();
            move (1, 20, 64);
            EXPECT_TRUE (links().isEquivalentTo (before));
            for (const auto& line : statuses)
                EXPECT_FALSE (line.startsWith ("MIDI  |")) << line;
        }
        engine->controllers.cancelLearn();
        engine->loadRig (start, "BACK");
        settle();
    }

    // A control that has left the rig is not learned.
    engine->removeField (sivo);
    EXPECT_FALSE (engine->controllers.learn ("field:" + sivo + ":level"));
    EXPECT_FALSE (engine->controllers.learn ("gate:" + send + ":on"));
    EXPECT_TRUE (engine->controllers.learning().isEmpty());
    EXPECT_TRUE (engine->controllers.learn ("scene:3"));
}
