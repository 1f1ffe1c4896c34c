#include "engine/EngineFixture.h"
#include "model/RigFile.h"
#include "support/ScenesInside.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// An engine whose crossfade clock the test moves by hand, with its status lines kept.
class SceneCalls : public EngineFixture
{
protected:
    SceneCalls()
    {
        engine->scenes.now = [this] { return nowMs; };
        engine->onStatus = [this] (const juce::String& line) { lines.add (line); };
        a = addField ("ZUNO RUMA", instrumentKind);
        b = addField ("ZUNO SIVO", effectKind);
        g = addGate (audioKind, "field:" + a, "field:" + b, 0.5);
    }

    // One tick of the engine's timer at the given time.
    void tickAt (double ms)
    {
        nowMs = ms;
        engine->timerCallback();
    }

    void setMix (float levelA, float panA, bool onA, float levelB, bool onB, float amount, bool gateOn, float master)
    {
        field (a).setProperty (keys::level, (double) levelA, nullptr);
        field (a).setProperty (keys::pan, (double) panA, nullptr);
        field (a).setProperty (keys::on, onA, nullptr);
        field (b).setProperty (keys::level, (double) levelB, nullptr);
        field (b).setProperty (keys::on, onB, nullptr);
        gate (g).setProperty (keys::amount, (double) amount, nullptr);
        gate (g).setProperty (keys::on, gateOn, nullptr);
        engine->rig.setProperty (keys::masterLevel, (double) master, nullptr);
    }

    // The mix now, as single-precision values: what a scene stores and brings back.
    juce::String mix() const
    {
        juce::String text;
        const auto snapshot = engine->scenes.capture();
        text << (float) (double) snapshot[keys::masterLevel];
        for (const auto& v : snapshot)
            text << " " << v[keys::uid].toString() << ":" << (float) (double) v.getProperty (keys::level, 0.0) << ","
                 << (float) (double) v.getProperty (keys::pan, 0.0) << ","
                 << (float) (double) v.getProperty (keys::amount, 0.0) << "," << (int) (bool) v[keys::on];
        return text;
    }

    float levelOf (const juce::String& uid) { return (float) (double) field (uid)[keys::level]; }
    bool onOf (const juce::String& uid) { return (bool) field (uid)[keys::on]; }

    juce::String lastStep() const { return undoStepLabel (engine->undo.getUndoDescription()); }
    int countSteps() const { return engine->undo.getUndoDescriptions().size(); }

    // The transport plays at a beat, with the audio running.
    void playAt (double beat)
    {
        if (! engine->audioRuns())
            prepare();
        engine->clock.playing = true;
        engine->clock.position = beat;
    }

    double nowMs = 1000.0;
    juce::StringArray lines;
    juce::String a, b, g;
};
} // namespace

TEST_F (SceneCalls, StoringKeepsTheWholeMixInTreeOrder)
{
    // Values are kept as the rig holds them: text stays text, absent ones take their defaults.
    field (a).setProperty (keys::level, "0.8", nullptr);
    field (a).setProperty (keys::pan, -0.5, nullptr);
    field (b).removeProperty (keys::level, nullptr);
    field (b).removeProperty (keys::on, nullptr);
    gate (g).removeProperty (keys::amount, nullptr);
    engine->undo.clearUndoHistory();

    engine->scenes.store (3);

    const auto scenes = engine->rig.getChildWithName (keys::SCENES);
    ASSERT_TRUE (scenes.isValid());
    const auto scene = findScene (engine->rig, 3);
    ASSERT_TRUE (scene.isValid());
    EXPECT_EQ (scene.getPropertyName (0), keys::masterLevel);
    EXPECT_EQ (scene.getPropertyName (1), keys::slot);
    EXPECT_EQ (scene.getPropertyName (2), keys::name);
    EXPECT_EQ ((double) scene[keys::masterLevel], 1.0);
    EXPECT_EQ (scene[keys::name].toString(), "SCENE 3");

    ASSERT_EQ (scene.getNumChildren(), 3);
    const auto fa = scene.getChild (0), fb = scene.getChild (1), gv = scene.getChild (2);
    EXPECT_TRUE (fa.hasType (keys::FV));
    EXPECT_EQ (fa[keys::uid].toString(), a);
    EXPECT_TRUE (fa[keys::level].isString());
    EXPECT_EQ (fa[keys::level].toString(), "0.8");
    EXPECT_EQ ((double) fa[keys::pan], -0.5);
    EXPECT_EQ (fb[keys::uid].toString(), b);
    EXPECT_EQ ((double) fb[keys::level], 1.0);
    EXPECT_EQ ((double) fb[keys::pan], 0.0);
    EXPECT_TRUE ((bool) fb[keys::on]);
    EXPECT_TRUE (gv.hasType (keys::GV));
    EXPECT_EQ (gv[keys::uid].toString(), g);
    EXPECT_EQ ((double) gv[keys::amount], 0.0); // an absent amount plays as 0, and is kept so
    EXPECT_TRUE ((bool) gv[keys::on]);

    EXPECT_EQ (engine->scenes.current(), 3);
    EXPECT_EQ (lastStep(), "STORE SCENE 3");
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "SCENE 3  |  STORED: EVERY LEVEL, PAN, ON, GATE AND THE MASTER");

    // Slots outside 1..8 change nothing at all.
    const auto before = engine->rig.createCopy();
    const auto stepsBefore = countSteps();
    for (int slot : { 0, 9, -1 })
        engine->scenes.store (slot);
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
    EXPECT_EQ (countSteps(), stepsBefore);
    EXPECT_EQ (lines.size(), 1);
}

TEST_F (SceneCalls, StoringOverASceneKeepsItsNameAndUndoBringsTheOldOneBack)
{
    setMix (0.2f, 0.0f, true, 1.0f, true, 0.5f, true, 1.0f);
    engine->scenes.store (2);
    findScene (engine->rig, 2).setProperty (keys::name, "VERSE", nullptr);
    engine->scenes.store (5);

    setMix (0.7f, 0.0f, true, 1.0f, true, 0.5f, true, 1.0f);
    engine->scenes.store (2);

    const auto scenes = engine->rig.getChildWithName (keys::SCENES);
    ASSERT_EQ (scenes.getNumChildren(), 2);
    EXPECT_EQ ((int) scenes.getChild (1)[keys::slot], 2); // stored last, so it stands last
    EXPECT_EQ (findScene (engine->rig, 2)[keys::name].toString(), "VERSE");
    EXPECT_FLOAT_EQ ((float) (double) findScene (engine->rig, 2).getChild (0)[keys::level], 0.7f);

    engine->undo.undo();
    EXPECT_FLOAT_EQ ((float) (double) findScene (engine->rig, 2).getChild (0)[keys::level], 0.2f);
    EXPECT_EQ (findScene (engine->rig, 2)[keys::name].toString(), "VERSE");
    engine->undo.undo(); // the store into 5
    engine->undo.undo(); // the first store into 2 (the rename had no step of its own)
    EXPECT_FALSE (findScene (engine->rig, 2).isValid());
    EXPECT_TRUE (engine->rig.getChildWithName (keys::SCENES).isValid());
}

TEST_F (SceneCalls, StoringIntoASlotThatAFileGaveTwoScenesReplacesBoth)
{
    // A rig file may hold two scenes of one slot: the first is the one a call finds.
    setMix (0.2f, 0.0f, true, 1.0f, true, 0.5f, true, 1.0f);
    engine->scenes.store (2);
    auto scenes = engine->rig.getChildWithName (keys::SCENES);
    auto second = findScene (engine->rig, 2).createCopy();
    second.getChild (0).setProperty (keys::level, 0.4, nullptr);
    scenes.appendChild (second, nullptr);
    engine->undo.clearUndoHistory();

    setMix (0.9f, 0.0f, true, 1.0f, true, 0.5f, true, 1.0f);
    engine->scenes.store (2);
    EXPECT_EQ (lines[lines.size() - 1], "SCENE 2  |  STORED: EVERY LEVEL, PAN, ON, GATE AND THE MASTER");
    EXPECT_EQ (scenes.getNumChildren(), 1);

    // Calling the slot brings back what was stored.
    setMix (0.1f, 0.0f, true, 1.0f, true, 0.5f, true, 1.0f);
    engine->scenes.call (2, -1.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.9f);

    // Undoing the call and the store brings both scenes of the file back.
    engine->undo.undo();
    engine->undo.undo();
    ASSERT_EQ (scenes.getNumChildren(), 2);
    EXPECT_FLOAT_EQ ((float) (double) scenes.getChild (0).getChild (0)[keys::level], 0.2f);
    EXPECT_FLOAT_EQ ((float) (double) scenes.getChild (1).getChild (0)[keys::level], 0.4f);
}

TEST_F (SceneCalls, CallingAtOnceIsOneStepThatUndoesTheWholeCall)
{
    setMix (1.0f, 0.5f, false, 0.3f, true, 0.25f, false, 0.9f);
    engine->scenes.store (3);
    setMix (0.2f, -1.0f, true, 1.0f, false, 1.0f, true, 1.1f);
    const auto atCall = mix();
    const auto stepsBefore = countSteps();
    lines.clear();

    engine->scenes.call (3, -1.0);

    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "SCENE 3  |  SCENE 3  |  NOW");
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
    EXPECT_EQ ((double) field (a)[keys::pan], (double) 0.5f);
    EXPECT_FALSE (onOf (a));
    EXPECT_EQ ((double) field (b)[keys::level], (double) 0.3f);
    EXPECT_TRUE (onOf (b));
    EXPECT_EQ ((double) gate (g)[keys::amount], 0.25);
    EXPECT_FALSE ((bool) gate (g)[keys::on]);
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], (double) 0.9f);
    EXPECT_EQ (engine->scenes.current(), 3);
    EXPECT_EQ (engine->scenes.arriving(), 0);

    EXPECT_EQ (countSteps(), stepsBefore + 1);
    EXPECT_EQ (lastStep(), "SCENE 3");
    engine->undo.undo();
    EXPECT_EQ (mix(), atCall);
}

TEST_F (SceneCalls, StatusAndLengthFollowTheArrivalAskedFor)
{
    prepare(); // the audio runs, the transport stands
    engine->scenes.store (1);
    struct Case
    {
        double bars, tempo;
        const char* detail;
        double lengthMs;
    };
    const Case cases[] {
        { -1.0, 120.0, "  |  NOW", 0.0 },
        { 0.0, 120.0, "  |  ON THE NEXT BAR", 0.0 },
        { 1.0, 120.0, "  |  CROSSING OVER 1 BAR", 2000.0 },
        { 2.0, 120.0, "  |  CROSSING OVER 2 BARS", 4000.0 },
        { 4.0, 120.0, "  |  CROSSING OVER 4 BARS", 8000.0 },
        { 4.0, 60.0, "  |  CROSSING OVER 4 BARS", 16000.0 },
        { 0.5, 120.0, "  |  CROSSING OVER 0 BARS", 1000.0 },
        { std::numeric_limits<double>::quiet_NaN(), 120.0, "  |  ON THE NEXT BAR", 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bars);
        engine->clock.tempo = c.tempo;
        lines.clear();
        engine->scenes.call (1, c.bars); // stopped: crossings start at once, the rest arrive
        ASSERT_EQ (lines.size(), 1);
        EXPECT_EQ (lines[0], juce::String ("SCENE 1  |  SCENE 1") + c.detail);
        EXPECT_EQ (ScenesInside::length (engine->scenes), c.lengthMs);
        EXPECT_EQ (engine->scenes.arriving(), c.lengthMs > 0.0 ? 1 : 0);
        EXPECT_EQ (ScenesInside::waitPpq (engine->scenes), -1.0);
    }

    // An empty slot: nothing said, the call under way goes on.
    engine->scenes.call (1, 2.0);
    lines.clear();
    engine->scenes.call (7, -1.0);
    EXPECT_TRUE (lines.isEmpty());
    EXPECT_EQ (engine->scenes.arriving(), 1);
}

TEST_F (SceneCalls, CrossfadeMovesInAStraightLineAndSwitchesAtTheRightEnd)
{
    // The scene: A loud and on, B off, the gate at 1 and on, the master at 1.
    setMix (1.0f, 1.0f, true, 0.5f, false, 1.0f, true, 1.0f);
    engine->scenes.store (4);
    // Now: A quiet and off, B on, the gate at 0.2 and off, the master at 0.5.
    setMix (0.2f, -1.0f, false, 0.5f, true, 0.2f, false, 0.5f);
    const auto atCall = mix();
    const auto stepsBefore = countSteps();

    tickAt (10000.0);
    engine->scenes.call (4, 1.0); // 2000 ms at 120
    EXPECT_FALSE (onOf (a));      // t = 0: nothing switched on yet
    EXPECT_TRUE (onOf (b));

    tickAt (10500.0);
    EXPECT_NEAR (engine->scenes.progress(), 0.25, 1e-9);
    EXPECT_TRUE (onOf (a)); // on at the first tick after the start
    EXPECT_TRUE (onOf (b)); // off only at the end

    tickAt (11000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.6f);
    EXPECT_FLOAT_EQ ((float) (double) field (a)[keys::pan], 0.0f);
    EXPECT_FLOAT_EQ ((float) (double) gate (g)[keys::amount], 0.6f);
    EXPECT_TRUE ((bool) gate (g)[keys::on]);
    EXPECT_FLOAT_EQ ((float) (double) engine->rig[keys::masterLevel], 0.75f);
    EXPECT_EQ (countSteps(), stepsBefore); // in-between values are no steps
    settle();
    ASSERT_NE (engine->fieldNode (a), nullptr);
    EXPECT_EQ (engine->fieldNode (a)->level.load(), 0.6f); // the node hears it without a rebuild

    tickAt (12000.0);
    EXPECT_EQ (engine->scenes.arriving(), 0);
    EXPECT_EQ (engine->scenes.current(), 4);
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
    EXPECT_FALSE (onOf (b));
    EXPECT_EQ (countSteps(), stepsBefore + 1);
    EXPECT_EQ (lastStep(), "SCENE 4");

    engine->undo.undo();
    EXPECT_EQ (mix(), atCall);
}

TEST_F (SceneCalls, NextBarWaitsForTheFollowingBarLineAndStartsFromThere)
{
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (2);
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);

    // Called exactly on a bar line: it waits for the next one.
    playAt (8.0);
    engine->scenes.call (2, 0.0);
    EXPECT_EQ (ScenesInside::waitPpq (engine->scenes), 12.0);
    engine->clock.position = 11.99;
    tickAt (2000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.2f);
    engine->clock.position = 12.0;
    tickAt (2033.0);
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
    EXPECT_EQ (lastStep(), "SCENE 2");

    // A crossing waits too, and begins from the mix as it stands at the bar line.
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    playAt (5.0);
    engine->scenes.call (2, 1.0);
    EXPECT_EQ (ScenesInside::waitPpq (engine->scenes), 8.0);
    engine->setFieldLevel (a, 0.4f); // moved while it waits
    engine->clock.position = 8.01;
    tickAt (5000.0); // the crossing begins here
    tickAt (6000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.7f);
    tickAt (7000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
    engine->undo.undo();
    EXPECT_FLOAT_EQ (levelOf (a), 0.4f);
}

TEST_F (SceneCalls, StoppingTheTransportReleasesAWaitingCall)
{
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (6);
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    prepare();
    engine->clock.togglePlay();
    render (10);
    ASSERT_TRUE (engine->clock.playing.load());

    engine->scenes.call (6, 0.0);
    tickAt (3000.0);
    EXPECT_EQ (engine->scenes.arriving(), 6);
    EXPECT_FLOAT_EQ (levelOf (a), 0.2f);

    engine->clock.togglePlay();
    render();
    tickAt (3033.0);
    EXPECT_EQ (engine->scenes.arriving(), 0);
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
}

// Without audio the transport does not move: a call waiting for its bar line when the audio
// goes arrives at once, and so does a call made while it is away, the transport playing on.
TEST_F (SceneCalls, WithoutAudioACallWaitsForNoBarLine)
{
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (6);
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    prepare();
    engine->clock.togglePlay();
    render (10);

    engine->scenes.call (6, 0.0);
    tickAt (3000.0);
    EXPECT_EQ (engine->scenes.arriving(), 6);
    EXPECT_FLOAT_EQ (levelOf (a), 0.2f);

    engine->releaseResources(); // the device went
    tickAt (3033.0);
    EXPECT_EQ (engine->scenes.arriving(), 0);
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
    EXPECT_EQ (lastStep(), "SCENE 6");

    // It says what it does: the next bar line never comes, the scene is there now.
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    lines.clear();
    engine->scenes.call (6, 0.0);
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
    EXPECT_TRUE (engine->clock.playing.load());
    EXPECT_EQ (lines, juce::StringArray ("SCENE 6  |  SCENE 6  |  NOW"));
}

TEST_F (SceneCalls, ProgramChangesCallStoredScenesWithTheRigsArrival)
{
    engine->rig.setProperty (keys::sceneBars, -1.0, nullptr);
    setMix (0.1f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (1);
    setMix (0.3f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (2);
    setMix (0.9f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (8);
    setMix (0.5f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);

    const auto program = [this] (int p) { hub.onMidi ("Keys", juce::MidiMessage::programChange (1, p)); };

    program (0);
    tickAt (100.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.1f);

    program (1);
    program (7); // two in one tick: only the later one
    tickAt (200.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.9f);
    EXPECT_EQ (engine->scenes.current(), 8);

    lines.clear();
    program (8); // beyond the slots
    tickAt (300.0);
    program (4); // an empty slot
    tickAt (400.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.9f);
    EXPECT_TRUE (lines.isEmpty());

    // The rig's own arrival decides: crossing over one bar.
    engine->rig.setProperty (keys::sceneBars, 1.0, nullptr);
    program (1);
    tickAt (500.0);
    EXPECT_EQ (lines[0], "SCENE 2  |  SCENE 2  |  CROSSING OVER 1 BAR");
    tickAt (1500.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.6f);
}

// The timer takes a waiting program change before it moves the scenes on: a crossing called by
// a program change has begun moving by the end of the tick that took it. The clock here moves on
// at every read, as a real one does between two reads of one tick.
TEST_F (SceneCalls, AProgramChangeCallsItsSceneBeforeTheTickMovesTheScenesOn)
{
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (1);
    setMix (0.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->rig.setProperty (keys::sceneBars, 1.0, nullptr);
    engine->scenes.now = [this] { return nowMs += 100.0; };

    hub.onMidi ("Keys", juce::MidiMessage::programChange (1, 0));
    engine->timerCallback();

    EXPECT_EQ (engine->scenes.arriving(), 1);
    EXPECT_GT (engine->scenes.progress(), 0.0);
    EXPECT_GT (levelOf (a), 0.0f);
}

TEST_F (SceneCalls, ASecondCallStartsFromTheMixOfThatMoment)
{
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (1);
    setMix (0.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (2);
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    const auto stepsBefore = countSteps();

    tickAt (0.0);
    engine->scenes.call (1, 1.0);
    tickAt (1000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.6f);

    engine->scenes.call (7, -1.0); // empty: the crossing goes on
    EXPECT_EQ (engine->scenes.arriving(), 1);

    nowMs = 1000.0;
    engine->scenes.call (2, 1.0);
    tickAt (2000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.3f);
    tickAt (3000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.0f);
    EXPECT_EQ (countSteps(), stepsBefore + 1);
    EXPECT_EQ (lastStep(), "SCENE 2");
    engine->undo.undo();
    EXPECT_FLOAT_EQ (levelOf (a), 0.6f); // where the second call found it
}

TEST_F (SceneCalls, FieldsAddedOrRemovedSinceTheStoreAreHandled)
{
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (1);
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);

    const auto added = addField ("ZUNO VELDAN", instrumentKind);
    field (added).setProperty (keys::level, 0.3, nullptr);
    field (added).setProperty (keys::on, false, nullptr);
    engine->rig.getChildWithName (keys::FIELDS).removeChild (field (b), nullptr);

    engine->scenes.call (1, -1.0);
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f);
    EXPECT_FLOAT_EQ ((float) (double) field (added)[keys::level], 0.3f);
    EXPECT_FALSE (onOf (added));
    EXPECT_FALSE (field (b).isValid());
}

TEST_F (SceneCalls, LoadingARigStopsACallUnderWay)
{
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    engine->scenes.store (1);
    setMix (0.2f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);

    // The rig loaded holds the same fields: the old call must not write into it.
    auto other = engine->rig.createCopy();
    findField (other, a).setProperty (keys::level, 0.5, nullptr);
    other.setProperty (keys::masterLevel, 0.7, nullptr);

    tickAt (0.0);
    engine->scenes.call (1, 1.0);
    tickAt (500.0);
    engine->loadRig (other, "OPENED");
    EXPECT_EQ (engine->scenes.arriving(), 0);
    tickAt (2500.0);
    EXPECT_EQ ((double) field (a)[keys::level], 0.5);
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], 0.7);

    // Undoing the load during a call stops it as well.
    engine->scenes.call (1, 1.0);
    tickAt (3000.0);
    engine->undo.undo();
    EXPECT_EQ (engine->scenes.arriving(), 0);
    const auto afterUndo = engine->rig.createCopy();
    tickAt (6000.0);
    EXPECT_TRUE (engine->rig.isEquivalentTo (afterUndo));
}

TEST_F (SceneCalls, ACrossingOverNeverTakesBackWhatThePlayerDoesMeanwhile)
{
    setMix (0.2f, 0.0f, true, 0.3f, true, 0.5f, true, 1.0f);
    engine->scenes.store (1);
    setMix (1.0f, 0.0f, true, 1.0f, true, 1.0f, true, 1.0f);
    const auto added = engine->addProduct (FakeMaker::entryFor (*maker.spec ("ZUNO VELDAN")));
    const auto before = countSteps();

    // Crossing over four bars at 120 BPM: 8 s. Halfway, the new product and A's level are set.
    tickAt (0.0);
    engine->scenes.call (1, 4.0);
    tickAt (4000.0);
    EXPECT_FLOAT_EQ (levelOf (b), 0.65f);
    engine->setFieldLevel (added, 0.4f);
    engine->setFieldPan (added, -0.5f);
    engine->setFieldLevel (a, 0.9f);
    tickAt (6000.0);
    EXPECT_FLOAT_EQ (levelOf (a), 0.9f); // the crossing leaves it alone from here on
    tickAt (8000.0);

    // At arrival the scene's own values are there, the player's stay as they were put.
    EXPECT_EQ (engine->scenes.arriving(), 0);
    EXPECT_FLOAT_EQ (levelOf (b), 0.3f);
    EXPECT_FLOAT_EQ ((float) (double) gate (g)[keys::amount], 0.5f);
    EXPECT_FLOAT_EQ (levelOf (added), 0.4f);
    EXPECT_FLOAT_EQ ((float) (double) field (added)[keys::pan], -0.5f);
    EXPECT_FLOAT_EQ (levelOf (a), 0.9f);
    EXPECT_EQ (countSteps(), before + 4);
    EXPECT_EQ (lastStep(), "SCENE 1");

    // Each undo takes back what its step did: the arrival, then the player's edits one by one.
    engine->undo.undo();
    EXPECT_FLOAT_EQ (levelOf (b), 1.0f);
    EXPECT_FLOAT_EQ (levelOf (a), 0.9f);
    engine->undo.undo();
    EXPECT_FLOAT_EQ (levelOf (a), 1.0f); // where it stood at the call: the player's step holds
                                         // what the crossing had moved before the player took it
    engine->undo.undo();
    EXPECT_FLOAT_EQ ((float) (double) field (added)[keys::pan], 0.0f);
    engine->undo.undo();
    EXPECT_FLOAT_EQ (levelOf (added), 1.0f);
}

TEST_F (SceneCalls, ACallOnARigFromAFileWritesOnlyWhatItChangesAndUndoBringsBackWhatTheFileWrote)
{
    // Written by hand: values no float holds exactly, and a scene that holds the same mix but for
    // VELDAN's level.
    const char* text = R"(<RIG name="BY HAND" masterLevel="0.9">
  <FIELDS>
    <FIELD uid="r" product="ZUNO RUMA" format="VST3" kind="INSTRUMENT" on="1" level="0.3" pan="0.1"/>
    <FIELD uid="v" product="ZUNO VELDAN" format="VST3" kind="INSTRUMENT" on="1" level="0.7" pan="-0.3"/>
    <FIELD uid="s" product="ZUNO SIVO" format="VST3" kind="EFFECT" on="1" ret="1" level="0.9"/>
  </FIELDS>
  <GATES>
    <GATE uid="g" kind="audio" src="field:r" dst="field:s" on="1" amount="0.3"/>
    <GATE uid="o" kind="audio" src="field:s" dst="out:1" on="1" amount="0.6"/>
  </GATES>
  <SCENES>
    <SCENE slot="1" name="ONE" masterLevel="0.9">
      <FV uid="r" level="0.3" pan="0.1" on="1"/>
      <FV uid="v" level="0.2" pan="-0.3" on="1"/>
      <FV uid="s" level="0.9" on="1"/>
      <GV uid="g" amount="0.3" on="1"/>
      <GV uid="o" amount="0.6" on="1"/>
    </SCENE>
  </SCENES>
</RIG>)";
    struct Value
    {
        juce::String uid; // empty: the rig
        juce::Identifier key;
        double asWritten;
    };
    const Value values[] = {
        { {}, keys::masterLevel, 0.9 }, { "r", keys::level, 0.3 },  { "r", keys::pan, 0.1 },
        { "v", keys::level, 0.7 },      { "v", keys::pan, -0.3 },   { "s", keys::level, 0.9 },
        { "g", keys::amount, 0.3 },     { "o", keys::amount, 0.6 },
    };
    const auto read = [&] (const Value& v) {
        const auto node = v.uid.isEmpty()                            ? engine->rig
                          : findField (engine->rig, v.uid).isValid() ? findField (engine->rig, v.uid)
                                                                     : findGate (engine->rig, v.uid);
        return (double) node[v.key];
    };

    for (const double bars : { -1.0, 1.0 })
    {
        SCOPED_TRACE (bars);
        juce::ValueTree rig;
        juce::String error;
        ASSERT_TRUE (RigFile::readData (text, strlen (text), rig, error)) << error;
        engine->loadRig (rig, "RIG BY HAND");
        const auto loaded = engine->steps.undoNames()[0];

        engine->macros.startMapping (1);
        tickAt (0.0);
        engine->scenes.call (1, bars);
        for (const auto ms : { 500.0, 1000.0, 1500.0, 5000.0, 5100.0 })
            tickAt (ms);
        ASSERT_EQ (engine->scenes.arriving(), 0);

        // The map takes the one control the scene moved; the rest stays exactly as it was.
        const auto map = engine->macros.find (1, false).getChildWithName (keys::MAP);
        EXPECT_EQ (map[keys::target].toString(), "field:v:level");
        for (const auto& v : values)
            EXPECT_EQ (read (v), v.uid == "v" && v.key == keys::level ? 0.2 : v.asWritten)
                << v.uid << " " << v.key.toString();

        // Every step taken back: every value as the file wrote it.
        engine->steps.goTo (loaded);
        for (const auto& v : values)
            EXPECT_EQ (read (v), v.asWritten) << v.uid << " " << v.key.toString();
    }
}
