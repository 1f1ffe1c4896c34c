#include "rig/ControllerFixture.h"
#include "support/ScenesInside.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Strips in rig order, returns last: RUMA, VELDAN, MY SYNTH, SIVO (return A), KOLMER (return B);
// the MIDI product FEVA takes no strip.
class ControllerMap : public ControllerFixture
{
protected:
    ControllerMap()
    {
        maker.add (effect ("ZUNO KOLMER"));
        sivo = addField ("ZUNO SIVO", effectKind);
        ruma = addField ("ZUNO RUMA", instrumentKind);
        feva = addField ("ZUNO FEVA", midiProductKind);
        veldan = addField ("ZUNO VELDAN", instrumentKind);
        box = addField ("MY SYNTH", hardwareKind);
        kolmer = addField ("ZUNO KOLMER", effectKind);
        field (sivo).setProperty (keys::ret, true, nullptr);
        field (kolmer).setProperty (keys::ret, true, nullptr);
        settle();
    }

    juce::StringArray fields() const { return { sivo, ruma, feva, veldan, box, kolmer }; }

    // The one field whose property differs from what it was; empty for none.
    juce::String movedField (const juce::ValueTree& before, const juce::Identifier& key)
    {
        juce::String moved;
        for (const auto& uid : fields())
            if (findField (before, uid)[key] != field (uid)[key])
                moved += uid;
        return moved;
    }

    juce::String sendAmount (const juce::String& from, const juce::String& to)
    {
        const auto g = findGateBetween (engine->rig, GateKind::audio, "field:" + from, "field:" + to);
        return g.isValid() ? g[keys::amount].toString() : "none";
    }

    void press (int cc)
    {
        move (13, cc, 127);
        move (13, cc, 0);
    }

    juce::String sivo, ruma, feva, veldan, box, kolmer;
};
} // namespace

TEST_F (ControllerMap, FadersPansSolosAndMutesPlayTheStripsReturnsLast)
{
    const juce::String none;
    const juce::String strips[] = { ruma, veldan, box, sivo, kolmer, none, none, none };
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        auto before = engine->rig.createCopy();
        move (13, 5 + i, 0);
        EXPECT_EQ (movedField (before, keys::level), strips[i]);

        before = engine->rig.createCopy();
        move (13, 29 + i, 127);
        EXPECT_EQ (movedField (before, keys::pan), strips[i]);

        before = engine->rig.createCopy();
        press (37 + i);
        EXPECT_EQ (movedField (before, keys::solo), strips[i]);
        press (45 + i);
        EXPECT_EQ (movedField (before, keys::mute), strips[i]);
    }
    EXPECT_EQ ((double) field (ruma)[keys::level], 0.0);
    EXPECT_EQ ((double) field (ruma)[keys::pan], 1.0);
    EXPECT_TRUE ((bool) field (ruma)[keys::solo]);

    // A held button acts once; the next press toggles back.
    move (13, 37, 127);
    move (13, 37, 127);
    EXPECT_FALSE ((bool) field (ruma)[keys::solo]);
    move (13, 37, 30);
    move (13, 37, 90);
    EXPECT_TRUE ((bool) field (ruma)[keys::solo]);
}

TEST_F (ControllerMap, SendKnobsFeedTheTwoReturnsUnlessThatRunsUphill)
{
    const juce::String full = "1.0";
    const struct
    {
        const char* what;
        int cc;
        juce::String from, to, amount;
    } rows[] = {
        { "first row to return A", 13, ruma, sivo, full },
        { "second row to return B", 21, ruma, kolmer, full },
        { "MY SYNTH to return B", 23, box, kolmer, full },
        { "return A to itself", 16, sivo, sivo, "none" },
        { "return A to return B", 24, sivo, kolmer, full },
        { "return B to return A would close a circle", 17, kolmer, sivo, "none" },
        { "a knob without a strip", 18, {}, sivo, "none" },
    };
    for (const auto& row : rows)
    {
        move (13, row.cc, 127);
        EXPECT_EQ (sendAmount (row.from, row.to), row.amount) << row.what;
    }

    // Turned down, a send keeps its gate at zero.
    move (13, 13, 0);
    EXPECT_EQ (sendAmount (ruma, sivo), "0.0");

    // With one return the second row does nothing; with none, no knob does.
    field (kolmer).setProperty (keys::ret, false, nullptr);
    move (13, 22, 127);
    EXPECT_EQ (sendAmount (veldan, sivo), "none");
    EXPECT_EQ (sendAmount (veldan, kolmer), "none");
    field (sivo).setProperty (keys::ret, false, nullptr);
    move (13, 14, 127);
    EXPECT_EQ (sendAmount (veldan, sivo), "none");
}

TEST_F (ControllerMap, ALinkOnChannel13WinsOverTheMapWhileItLasts)
{
    addLink (13, 7, "master");
    move (13, 7, 0);
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], 0.0);
    EXPECT_EQ ((double) field (box)[keys::level], 1.0);

    engine->controllers.forget ("master");
    move (13, 7, 0);
    EXPECT_EQ ((double) field (box)[keys::level], 0.0);

    // While a learn waits, a map controller completes it and moves nothing.
    engine->controllers.learn ("tempo");
    move (13, 5, 0);
    EXPECT_EQ ((double) field (ruma)[keys::level], 1.0);
    EXPECT_EQ (links().getChild (0)[keys::target].toString(), "tempo");
}

TEST_F (ControllerMap, ControllersOutsideTheMapDoNothing)
{
    const auto before = engine->rig.createCopy();
    for (int cc : { 0, 4, 57, 100, 127 })
    {
        move (13, cc, 127);
        move (13, cc, 0);
    }
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
    EXPECT_FALSE (engine->clock.playing.load() || engine->clock.command.load() == 1);
    EXPECT_EQ (engine->takes.state(), Takes::State::idle);
}

TEST_F (ControllerMap, ARunOfMapMovesJoinsOnlyTheStepItsFirstMoveOpened)
{
    move (13, 5, 10);
    wait (1000);
    move (13, 29, 10);
    wait (1000);
    move (13, 6, 10);
    EXPECT_EQ (steps(), juce::StringArray ("RUMA LEVEL"));

    // Any controller on channel 13 keeps the run going, even one the map does not use.
    wait (900);
    move (13, 100, 1);
    wait (900);
    move (13, 5, 20);
    EXPECT_EQ (steps(), juce::StringArray ("RUMA LEVEL"));

    wait (1001);
    move (13, 5, 30);
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL", "RUMA LEVEL" }));

    // A learned run going on at the same time shares the step of the spell they overlap.
    addLink (1, 1, "master");
    wait (10);
    move (1, 1, 64);
    wait (10);
    move (13, 5, 40);
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL", "RUMA LEVEL" }));

    // Once the map's run has gone quiet for a second (the engine's timer ends it), a learned
    // move is a run with a step of its own.
    wait (1001);
    engine->timerCallback();
    move (1, 1, 70);
    EXPECT_EQ (steps(), juce::StringArray ({ "MASTER LEVEL", "RUMA LEVEL", "RUMA LEVEL" }));
}

TEST_F (ControllerMap, SceneKeysStepThroughTheStoredScenesAndWrapAround)
{
    auto scenes = juce::ValueTree (keys::SCENES);
    engine->rig.appendChild (scenes, nullptr);
    for (int slot : { 5, 2, 7 })
    {
        juce::ValueTree scene (keys::SCENE);
        scene.setProperty (keys::masterLevel, 1.0, nullptr);
        scene.setProperty (keys::slot, slot, nullptr);
        scene.setProperty (keys::name, "SCENE " + juce::String (slot), nullptr);
        scenes.appendChild (scene, nullptr);
    }

    // The scene last arrived at, the key, and the scene that arrives (the transport is stopped,
    // so it arrives at once).
    const struct
    {
        int current, cc, arrives;
    } rows[] = { { 5, 56, 7 }, { 7, 56, 2 }, { 0, 56, 2 }, { 3, 56, 2 },
                 { 2, 53, 7 }, { 7, 53, 5 }, { 0, 53, 7 }, { 3, 53, 7 } };
    for (const auto& row : rows)
    {
        ScenesInside::setCurrent (engine->scenes, row.current);
        press (row.cc);
        EXPECT_EQ (engine->scenes.current(), row.arrives) << row.current << " / " << row.cc;
    }
}

TEST_F (ControllerMap, FadersPansAndSendsScaleTheControllersValueAcrossTheirRange)
{
    // RUMA's fader, pan knob and first send knob (to SIVO, return A), and where each value lands.
    const struct
    {
        int value;
        double level, pan, send;
    } rows[] = {
        { 0, 0.0, -1.0, 0.0 },
        { 1, 1.25f * (1.0f / 127.0f), 2.0f * (1.0f / 127.0f) - 1.0f, 1.0f / 127.0f },
        { 64, 1.25f * (64.0f / 127.0f), 2.0f * (64.0f / 127.0f) - 1.0f, 64.0f / 127.0f },
        { 100, 1.25f * (100.0f / 127.0f), 2.0f * (100.0f / 127.0f) - 1.0f, 100.0f / 127.0f },
        { 126, 1.25f * (126.0f / 127.0f), 2.0f * (126.0f / 127.0f) - 1.0f, 126.0f / 127.0f },
        { 127, 1.25, 1.0, 1.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        move (13, 5, row.value);
        move (13, 29, row.value);
        move (13, 13, row.value);
        EXPECT_FLOAT_EQ ((float) (double) field (ruma)[keys::level], (float) row.level);
        EXPECT_FLOAT_EQ ((float) (double) field (ruma)[keys::pan], (float) row.pan);
        EXPECT_FLOAT_EQ (sendAmount (ruma, sivo).getFloatValue(), (float) row.send);
    }
}

TEST_F (ControllerMap, ScenesAndMacrosAreSpokenOfByTheirOwnNames)
{
    // A scene called by the controller's scene key, and a macro learned and then moved.
    engine->scenes.store (3);
    engine->scenes.name (3, "CHORUS");
    engine->macros.name (2, "WOBBLE");
    statuses.clear();

    ScenesInside::setCurrent (engine->scenes, 0);
    press (56);
    EXPECT_EQ (statuses[0], "SCENE 3  |  CHORUS  |  ON THE NEXT BAR"); // the rig's arrival setting

    learn ("macro:2", 1, 20);
    EXPECT_EQ (statuses[1], "MIDI  |  WOBBLE  |  CC 20, CHANNEL 1");
    move (1, 20, 127);
    EXPECT_EQ (lastStep(), "WOBBLE");
}
