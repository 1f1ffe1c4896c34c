/*
 * Tests the engine's mixing edits on a rig with an instrument field, an effect field and a
 * hardware field: tempo, master level, field level, pan, on/off, mute and solo. Each edit is
 * checked for the clamped value it stores and for the one named undo step it opens. Several cases
 * must open no step: moves inside a Drag or an outer UndoSteps::Scope, mute, solo, unknown fields,
 * values already held and NaN. Repeated moves inside one Drag collapse into a single step.
 */
#include "rig/EditFixture.h"
#include "support/Drag.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class MixEdits : public EditFixture
{
protected:
    MixEdits()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        box = addField ("MY SYNTH", hardwareKind);
    }
    juce::String ruma, sivo, box;
};
} // namespace

TEST_F (MixEdits, EachEditStoresItsClampedValueInItsOwnNamedStep)
{
    struct Row
    {
        const char* what;
        std::function<void (Engine&)> edit;
        std::function<juce::ValueTree()> node;
        juce::Identifier key;
        double stored;
        const char* label;
    };
    auto rigNode = [this] { return engine->rig; };
    // fieldOf returns a getter rather than a tree, so each row looks the field up again after its
    // edit has run.
    auto fieldOf = [this] (const juce::String& uid) { return [this, uid] { return field (uid); }; };

    // The rows show the ranges: tempo 30..300, master and field level 0..1.25, and pan -1..1.
    // Float inputs are stored widened to double, so 0.8f reads back as 0.800000011920929 and 0.1f
    // as (double) 0.1f.
    const std::vector<Row> rows {
        { "tempo low", [] (Engine& e) { e.setTempo (20.0); }, rigNode, keys::tempo, 30.0, "TEMPO" },
        { "tempo high", [] (Engine& e) { e.setTempo (500.0); }, rigNode, keys::tempo, 300.0, "TEMPO" },
        { "tempo", [] (Engine& e) { e.setTempo (128.5); }, rigNode, keys::tempo, 128.5, "TEMPO" },
        { "master", [] (Engine& e) { e.setMasterLevel (0.8f); }, rigNode, keys::masterLevel, 0.800000011920929,
          "MASTER LEVEL" },
        { "master high", [] (Engine& e) { e.setMasterLevel (2.0f); }, rigNode, keys::masterLevel, 1.25,
          "MASTER LEVEL" },
        { "level high", [this] (Engine& e) { e.setFieldLevel (ruma, 1.5f); }, fieldOf (ruma), keys::level, 1.25,
          "RUMA LEVEL" },
        { "level low", [this] (Engine& e) { e.setFieldLevel (ruma, -0.2f); }, fieldOf (ruma), keys::level, 0.0,
          "RUMA LEVEL" },
        { "level of an effect", [this] (Engine& e) { e.setFieldLevel (sivo, 0.8f); }, fieldOf (sivo), keys::level,
          0.800000011920929, "SIVO LEVEL" },
        { "level of a box", [this] (Engine& e) { e.setFieldLevel (box, 0.5f); }, fieldOf (box), keys::level, 0.5,
          "MY SYNTH LEVEL" },
        { "pan right", [this] (Engine& e) { e.setFieldPan (ruma, 2.0f); }, fieldOf (ruma), keys::pan, 1.0, "RUMA PAN" },
        { "pan left", [this] (Engine& e) { e.setFieldPan (ruma, -3.0f); }, fieldOf (ruma), keys::pan, -1.0,
          "RUMA PAN" },
        { "pan", [this] (Engine& e) { e.setFieldPan (ruma, 0.1f); }, fieldOf (ruma), keys::pan, (double) 0.1f,
          "RUMA PAN" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto before = stepCount();
        row.edit (*engine);
        const auto v = row.node()[row.key];
        // Values must be stored as doubles, not as floats or text.
        EXPECT_TRUE (v.isDouble());
        EXPECT_EQ ((double) v, row.stored);
        // Several rows set the same key, yet each row makes one step, because every row changes
        // the stored value.
        EXPECT_EQ (stepCount(), before + 1);
        EXPECT_EQ (lastStep(), row.label);
    }
    // No edit here posts a status message, the clamped ones included.
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (MixEdits, ADragIsOneStepAndUndoesToTheValueBeforeIt)
{
    {
        // All three moves happen inside one Drag, so a single "MASTER LEVEL" step covers them.
        Drag master (*engine);
        master ([&] { engine->setMasterLevel (0.5f); });
        master ([&] { engine->setMasterLevel (0.7f); });
        master ([&] { engine->setMasterLevel (0.9f); });
    }
    EXPECT_EQ (steps(), juce::StringArray ("MASTER LEVEL"));
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], (double) 0.9f);
    // Undo returns to the state before the drag, where the master level was absent, not to 0.5 or
    // 0.7.
    engine->undo.undo();
    EXPECT_FALSE (engine->rig.hasProperty (keys::masterLevel));

    {
        Drag pan (*engine);
        pan ([&] { engine->setFieldPan (ruma, 0.2f); });
        pan ([&] { engine->setFieldPan (ruma, 0.4f); });
    }
    {
        Drag level (*engine);
        level ([&] { engine->setFieldLevel (ruma, 0.3f); });
        level ([&] { engine->setFieldLevel (ruma, 0.2f); });
    }
    // Two drags make two steps, listed most recent first.
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL", "RUMA PAN" }));
    // Undo reverts only the level drag: the level returns to its default 1.0 while the pan keeps
    // 0.4.
    engine->undo.undo();
    EXPECT_EQ ((double) field (ruma)[keys::level], 1.0);
    EXPECT_EQ ((double) field (ruma)[keys::pan], (double) 0.4f);
}

TEST_F (MixEdits, OnOpensAStepOnlyWhenTheStateChangesAndAbsentOnPlays)
{
    struct Row
    {
        const char* what;
        juce::var stored; // void: no `on`
        bool request;
        const char* label; // empty: no step
        bool after;
    };
    // The rows show that an absent `on` counts as on and that the file text "1" counts as on, so
    // asking for off opens "RUMA OFF" in both cases.
    const Row rows[] {
        { "on, asked on", true, true, "", true },
        { "on, asked off", true, false, "RUMA OFF", false },
        { "off, asked on", false, true, "RUMA ON", true },
        { "off, asked off", false, false, "", false },
        { "absent, asked on", {}, true, "", true },
        { "absent, asked off", {}, false, "RUMA OFF", false },
        { "text from a file, asked off", "1", false, "RUMA OFF", false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto f = field (ruma);
        // The setup writes pass nullptr as the undo manager, so they stay out of the undo history,
        // which is also cleared before each request.
        f.removeProperty (keys::on, nullptr);
        if (! row.stored.isVoid())
            f.setProperty (keys::on, row.stored, nullptr);
        engine->undo.clearUndoHistory();

        engine->setFieldOn (ruma, row.request);
        // An empty label means no step is expected.
        EXPECT_EQ (stepCount(), juce::String (row.label).isEmpty() ? 0 : 1);
        if (stepCount() > 0)
        {
            EXPECT_EQ (lastStep(), row.label);
        }
        EXPECT_EQ (fieldOn (f), row.after);
    }
}

TEST_F (MixEdits, MuteAndSoloStayOutOfTheHistory)
{
    engine->setFieldLevel (ruma, 0.5f);
    engine->setFieldMute (ruma, true);
    engine->setFieldSolo (sivo, true);
    // Mute and solo change the tree but open no step, so only the level edit is listed.
    EXPECT_EQ (steps(), juce::StringArray ("RUMA LEVEL"));
    // Undo reverts the level while mute and solo stay set.
    engine->undo.undo();
    EXPECT_EQ ((double) field (ruma)[keys::level], 1.0);
    EXPECT_TRUE ((bool) field (ruma)[keys::mute]);
    EXPECT_TRUE ((bool) field (sivo)[keys::solo]);
    engine->setFieldMute (ruma, false);
    EXPECT_FALSE ((bool) field (ruma)[keys::mute]);
    // Unmuting also leaves nothing to undo.
    EXPECT_FALSE (engine->undo.canUndo());
}

TEST_F (MixEdits, AnUnknownFieldChangesNothing)
{
    // A deep copy, so the comparison sees the rig as it was before any of the calls.
    const auto before = engine->rig.createCopy();
    engine->setFieldOn ("nothere", false);
    engine->setFieldLevel ("nothere", 0.5f);
    engine->setFieldPan ("nothere", 0.5f);
    engine->setFieldMute ("nothere", true);
    engine->setFieldSolo ("nothere", true);
    EXPECT_FALSE (engine->undo.canUndo());
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
}

TEST_F (MixEdits, InsideACompoundEditNothingOpensAStepOfItsOwn)
{
    {
        // While the outer scope is open, each edit joins its step instead of opening its own, and
        // the whole lot becomes one "OUTER" step.
        UndoSteps::Scope outer (engine->steps, "OUTER");
        engine->setFieldOn (ruma, false);
        engine->setFieldLevel (ruma, 0.5f);
        engine->setFieldPan (sivo, 0.5f);
        engine->setTempo (90.0);
        engine->setMasterLevel (0.5f);
    }
    EXPECT_EQ (steps(), juce::StringArray ("OUTER"));
    engine->undo.undo();
    // One undo reverts all five edits, for example tempo back to 120.
    EXPECT_TRUE (fieldOn (field (ruma)));
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
}

TEST_F (MixEdits, AMoveThatChangesNothingLeavesNoStepNameWaiting)
{
    engine->setFieldOn (sivo, false);

    // A tempo move to the tempo it has: no step, and nothing waits to label what comes next.
    engine->setTempo (120.0);
    // This write goes through the undo manager without opening a step; since setTempo (120.0) left
    // no name waiting, no new labelled step appears.
    field (ruma).setProperty (keys::hwPair, 2, &engine->undo); // a write that opens no step
    EXPECT_EQ (steps(), juce::StringArray ("SIVO OFF"));

    // A drag whose first move changes nothing: its first real change opens its step.
    {
        Drag level (*engine);
        // The first move sets the level to 1.0, which it already holds, so the step opens at the
        // 0.6 move; undo still returns to 1.0.
        level ([&] { engine->setFieldLevel (ruma, 1.0f); });
        level ([&] { engine->setFieldLevel (ruma, 0.6f); });
        level ([&] { engine->setFieldLevel (ruma, 0.4f); });
    }
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA LEVEL", "SIVO OFF" }));
    engine->undo.undo();
    EXPECT_EQ ((double) field (ruma)[keys::level], 1.0);
    EXPECT_FALSE (fieldOn (field (sivo)));

    // A non-number is no move at all.
    engine->setFieldLevel (ruma, std::numeric_limits<float>::quiet_NaN());
    engine->setTempo (std::numeric_limits<double>::quiet_NaN());
    // The NaN level and NaN tempo were ignored, leaving 1.0 and 120.
    EXPECT_EQ ((double) field (ruma)[keys::level], 1.0);
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
}
