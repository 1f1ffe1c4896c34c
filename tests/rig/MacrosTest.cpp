/*
 * Exercises the engine's macro knobs on top of the RumaIntoSivo fixture, whose engine, fields,
 * gate and undo history every test shares. MacroKnobs adds helpers that write a map (a target plus
 * lo and hi ends) under a macro slot, read one back, reach a product parameter, and move a
 * parameter on another thread as a product window would. Tests apply a knob and check where each
 * target lands, or start map learn, make one edit and tick the engine with timerCallback so the
 * move is taken, then check the mapping, labels and undo steps. The last tests race parameter
 * watchers against a busy product thread and drive a parameter of a hosted built product.
 */
#include "model/MacroReads.h"
#include "support/PartsInside.h"
#include "support/Drag.h"
#include "rig/ControllerFixture.h"
#include "support/AllocationCounter.h"
#include "support/BundleMaker.h"
#include "support/ProductHome.h"

#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Fixture that only adds helpers; the engine, the uids ruma, sivo and send, and the step and
// status records all come from RumaIntoSivo.
class MacroKnobs : public RumaIntoSivo
{
protected:
    // Writes the map with no undo manager, so set-up maps never become undo steps and later step
    // counts see only the calls under test; find with true makes the slot's macro node if it is
    // missing.
    void addMap (int slot, const juce::String& target, double lo, double hi)
    {
        juce::ValueTree map (keys::MAP);
        map.setProperty (keys::target, target, nullptr);
        map.setProperty (keys::lo, lo, nullptr);
        map.setProperty (keys::hi, hi, nullptr);
        engine->macros.find (slot, true).appendChild (map, nullptr);
    }

    // find with false makes nothing, so an absent slot or target gives an invalid tree whose
    // properties read as void.
    juce::ValueTree mapOf (int slot, const juce::String& target)
    {
        return engine->macros.find (slot, false).getChildWithProperty (keys::target, target);
    }

    // Parameter index 1 of ruma's product, which map learn labels RUMA DECAY.
    juce::AudioProcessorParameter* decay() { return productOf (ruma)->getParameters()[1]; }

    // A product's own window moves one of its parameters, on a thread of its own.
    static void moveOnAnotherThread (juce::AudioProcessorParameter* parameter, float value)
    {
        // join blocks until the move has finished, so the caller sees it happen before its next
        // step, as the engine would from a window thread.
        std::thread ([parameter, value] { parameter->setValueNotifyingHost (value); }).join();
    }
};
} // namespace

TEST_F (MacroKnobs, AKnobMovesEveryTargetBetweenItsEnds)
{
    addMap (1, "field:" + ruma + ":level", 0.2, 0.6);
    addMap (1, "field:" + ruma + ":pan", 0.2, 0.6);
    addMap (1, "gate:" + send + ":amount", 1.0, 0.0);
    addMap (1, "master", 0.0, 1.0);
    addMap (1, "param:" + ruma + ":1", 0.0, 1.0);
    addMap (1, "field:" + sivo + ":level", -1.0, 3.0); // ends beyond 0..1 still keep it in range
    // No field has this uid: applying must skip the map and never make the field, as checked after
    // the loop.
    addMap (1, "field:gone:level", 0.0, 1.0);
    // ruma's product has two parameters, so index 7 names none and is skipped.
    addMap (1, "param:" + ruma + ":7", 0.0, 1.0);

    settle();

    // Where a map puts its target for a knob position, in single precision as stored.
    auto at = [] (float lo, float hi, float knob) {
        // Example: ends 0.2..0.6 at knob 0.5 give 0.2 + 0.4 * 0.5 = 0.4; a knob of 1.5 is clamped
        // to 1 first and gives 0.6.
        return juce::jlimit (0.0f, 1.0f, lo + (hi - lo) * juce::jlimit (0.0f, 1.0f, knob));
    };
    for (const auto knob : { 0.5f, 1.5f, 0.1f })
    {
        SCOPED_TRACE (knob);
        engine->macros.apply (1, knob);
        // The macro's stored value is clamped too: 1.5 is kept as 1.0.
        EXPECT_EQ ((double) engine->macros.find (1, false)[keys::value], (double) juce::jlimit (0.0f, 1.0f, knob));
        // Levels are stored on a 0..1.25 scale, so a map position of 0.4 becomes a level of 0.5.
        EXPECT_EQ ((double) field (ruma)[keys::level], (double) (1.25f * at (0.2f, 0.6f, knob)));
        // Pan spans -1..1 as 2 * position - 1, so 0.4 gives -0.2.
        EXPECT_EQ ((double) field (ruma)[keys::pan], (double) (2.0f * at (0.2f, 0.6f, knob) - 1.0f));
        // Reversed ends run the target down as the knob rises: knob 0.1 gives 0.9.
        EXPECT_EQ ((double) gate (send)[keys::amount], (double) at (1.0f, 0.0f, knob));
        EXPECT_EQ ((double) engine->rig[keys::masterLevel], (double) (1.25f * at (0.0f, 1.0f, knob)));
        // A product parameter takes the map position unscaled.
        EXPECT_EQ (decay()->getValue(), at (0.0f, 1.0f, knob));
        // Ends -1..3 at knob 0.1 give -0.6, clamped to 0; at 0.5 they give 1.0, a level of 1.25.
        EXPECT_EQ ((double) field (sivo)[keys::level], (double) (1.25f * at (-1.0f, 3.0f, knob)));
    }
    // The table's own cases: 0.2..0.6 at 0.5 gives a pan of -0.2 and a level of 0.5.
    engine->macros.apply (1, 0.5f);
    EXPECT_NEAR ((double) field (ruma)[keys::pan], -0.2, 1e-6);
    EXPECT_NEAR ((double) field (ruma)[keys::level], 0.5, 1e-6);
    EXPECT_EQ ((double) field (sivo)[keys::level], 1.25);
    EXPECT_FALSE (findField (engine->rig, "gone").isValid());
    // Each of the four apply calls is a step of its own.
    EXPECT_EQ (steps(), juce::StringArray ({ "MACRO 1", "MACRO 1", "MACRO 1", "MACRO 1" }));

    // A turn of many small moves is one step, and the knob and its targets touch no node of the graph.
    {
        // Moves inside one Drag's scope join one step, so the count goes from four to five.
        Drag turn (*engine);
        turn ([&] { engine->macros.apply (1, 0.2f); });
        turn ([&] { engine->macros.apply (1, 0.3f); });
    }
    EXPECT_EQ (stepCount(), 5);
    // No pending update shows that the macro and its targets asked for no rebuild of the graph.
    EXPECT_FALSE (engine->isUpdatePending());
    engine->undo.undo();
    // Undoing the turn restores the value of the last apply before it.
    EXPECT_EQ ((double) engine->macros.find (1, false)[keys::value], 0.5);
}

TEST_F (MacroKnobs, MapLearnMakesTheFirstControlMovedATargetInAStepOfItsOwn)
{
    engine->macros.startMapping (1);
    EXPECT_EQ (
        statuses.joinIntoString ("\n"),
        "MAP  |  MACRO 1  |  MOVE ANY CONTROL: A LEVEL, A PAN, A SEND, THE MASTER, OR A KNOB IN A PRODUCT'S WINDOW");

    // A drag of a fader: mapped at its first move, where that move takes it, in a step before the
    // drag's own; the drag stays one step. A control moved after it is not taken.
    {
        // A drag named after the level it moves; map learn takes it at its first move, and the
        // tick after that move records the mapping.
        Drag level (*engine, "field:" + ruma + ":level");
        level ([&] { engine->setFieldLevel (ruma, 0.5f); });
        engine->timerCallback();
        level ([&] { engine->setFieldLevel (ruma, 0.6f); });
        level ([&] { engine->setFieldLevel (ruma, 0.7f); });
    }
    // Map learn has already ended, so this pan is not taken.
    engine->setFieldPan (ruma, 0.5f);

    EXPECT_EQ (macroTargets (engine->rig, 1), juce::StringArray ("field:" + ruma + ":level"));
    const auto map = mapOf (1, "field:" + ruma + ":level");
    // The map's lo is where the first move left the level, on the 0..1 scale: 0.5 / 1.25 = 0.4.
    EXPECT_EQ ((double) map[keys::lo], (double) (0.5f / 1.25f));
    EXPECT_EQ ((double) map[keys::hi], 1.0);
    EXPECT_EQ (statuses[1], "MAP  |  RUMA LEVEL > MACRO 1  |  AT 0 / AT 100 SET ITS ENDS (RIGHT-CLICK THE MACRO)");
    EXPECT_EQ (engine->macros.mapping(), 0);
    EXPECT_EQ (steps(), juce::StringArray ({ "RUMA PAN", "RUMA LEVEL", "MAP RUMA LEVEL TO MACRO 1" }));

    // The drag undoes as one, then the mapping.
    engine->undo.undo();
    // The first undo took back the pan; this one takes back all three level moves at once,
    // restoring 1.0 while leaving the map.
    engine->undo.undo();
    EXPECT_EQ ((double) field (ruma)[keys::level], 1.0);
    EXPECT_EQ (macroTargets (engine->rig, 1).size(), 1);
    engine->undo.undo();
    EXPECT_EQ (macroTargets (engine->rig, 1).size(), 0);
}

TEST_F (MacroKnobs, AMappingIsAStepBeforeAGesturesAndPartOfAnEditsAndOnlyARealMoveIsMapped)
{
    // Its gate is checked after every case has been undone, so undo never reaches past a case's
    // own steps.
    const auto mainOutGate = addGate (audioKind, "field:" + ruma, mainOut, 1.0);
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        std::function<void()> act;
        std::function<juce::String()> mapped; // the target mapped (empty: none)
        juce::StringArray history;            // newest first
    };
    // Looked up on each call, so it sees the gate as a case's set-up left it.
    const auto sendTarget = [this] {
        const auto gate = findGateBetween (engine->rig, GateKind::audio, "field:" + ruma, "field:" + sivo);
        return "gate:" + gate[keys::uid].toString() + ":amount";
    };
    const Case cases[] = {
        { "a drag of a send knob",
          {},
          [&] {
              Drag knob (*engine, sendTarget());
              knob ([&] { engine->setSend (ruma, sivo, 0.6f); });
              engine->timerCallback(); // the engine ticks between two moves of the hand
              knob ([&] { engine->setSend (ruma, sivo, 0.7f); });
          },
          sendTarget,
          { "SEND RUMA > SIVO", "MAP GATE RUMA > SIVO AMOUNT TO MACRO 1" } },
        { "a drag of a send knob that digs its gate",
          [&] { engine->fillInGate (send); },
          [&] {
              // A drag with no target name: the mapping still comes from the change the tick sees
              // in the tree.
              Drag knob (*engine, {});
              knob ([&] { engine->setSend (ruma, sivo, 0.2f); });
              engine->timerCallback();
              knob ([&] { engine->setSend (ruma, sivo, 0.3f); });
          },
          sendTarget,
          { "SEND RUMA > SIVO", "MAP GATE RUMA > SIVO AMOUNT TO MACRO 1" } },
        { "ADD AFTER, which sets the new link's amount",
          {},
          [&] { engine->addAfter (ruma, entry ("ZUNO SIVO")); },
          [&] {
              // Expects addAfter to have placed its new field at index 2 of the fields; the
              // mapping joins the add's own step, as the history shows.
              const auto link = findGateBetween (
                  engine->rig, GateKind::audio, "field:" + ruma,
                  "field:" + engine->rig.getChildWithName (keys::FIELDS).getChild (2)[keys::uid].toString());
              return "gate:" + link[keys::uid].toString() + ":amount";
          },
          { "ADD SIVO AFTER RUMA" } },
        { "a scene that differs only in SIVO's level",
          [&] {
              // Stores scene 1, then alters only sivo's level inside the stored scene, so calling
              // it moves one control.
              engine->scenes.store (1);
              auto scene = findScene (engine->rig, 1);
              for (auto fv : scene)
                  if (fv[keys::uid].toString() == sivo)
                      fv.setProperty (keys::level, 0.5, nullptr);
              engine->rig.removeProperty (keys::masterLevel, nullptr);
              field (ruma).removeProperty (keys::pan, nullptr);
          },
          [&] { engine->scenes.call (1, -1.0); },
          [&] { return "field:" + sivo + ":level"; },
          { "MAP SIVO LEVEL TO MACRO 1", "SCENE 1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // History is cleared before and after set-up, so steps() shows only the act and the undo
        // loop stops at the state set-up left.
        engine->undo.clearUndoHistory();
        if (c.setUp)
            c.setUp();
        engine->undo.clearUndoHistory();
        const auto before = engine->rig.createCopy();
        engine->macros.startMapping (1);
        c.act();
        engine->timerCallback(); // a move the tree saw is mapped here

        EXPECT_EQ (steps().joinIntoString (" / "), c.history.joinIntoString (" / "));
        EXPECT_EQ (macroTargets (engine->rig, 1), juce::StringArray (c.mapped()));
        EXPECT_EQ (engine->macros.mapping(), 0);

        // Undone step by step, back to the rig before, without the mapping.
        while (engine->undo.canUndo())
            engine->undo.undo();
        EXPECT_EQ (macroTargets (engine->rig, 1).size(), 0);
        // The same gate count as before shows that undo removed any gate the act created.
        EXPECT_EQ (engine->rig.getChildWithName (keys::GATES).getNumChildren(),
                   before.getChildWithName (keys::GATES).getNumChildren());
        // Empties the macros node without undo, so the next case starts with no maps.
        engine->macros.find (1, false).getParent().removeAllChildren (nullptr);
        engine->undo.clearUndoHistory();
    }
    EXPECT_TRUE (findGate (engine->rig, mainOutGate).isValid());
}

TEST_F (MacroKnobs, MapLearnTakesLevelsPansSendsTheMasterAndProductKnobs)
{
    // A learned controller on channel 1, CC 7 drives the master, so its move is a real change map
    // learn can take.
    addLink (1, 7, "master");
    const struct
    {
        const char* what;
        std::function<void()> moveIt;
        juce::String target, label;
    } rows[] = {
        { "a pan", [this] { engine->setFieldPan (sivo, 0.5f); }, "field:" + sivo + ":pan", "SIVO PAN" },
        { "a send", [this] { engine->setSend (ruma, sivo, 0.3f); }, "gate:" + send + ":amount",
          "GATE RUMA > SIVO AMOUNT" },
        { "the master from a learned controller", [this] { move (1, 7, 100); }, "master", "MASTER LEVEL" },
        { "a product's knob", [this] { moveOnAnotherThread (decay(), 0.25f); }, "param:" + ruma + ":1", "RUMA DECAY" },
    };
    // Each row maps into a slot of its own, 1 to 4, so the product knob ends in slot 4.
    int slot = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        engine->macros.startMapping (++slot);
        // While map learn waits it watches every product parameter; once something is mapped the
        // count is back to zero.
        EXPECT_EQ (MacrosInside::watches (engine->macros), 3u); // RUMA's two parameters and SIVO's one
        row.moveIt();
        engine->timerCallback();
        EXPECT_EQ (macroTargets (engine->rig, slot), juce::StringArray (row.target));
        EXPECT_EQ (engine->macros.label (row.target), row.label);
        EXPECT_EQ (engine->macros.mapping(), 0);
        EXPECT_TRUE (MacrosInside::watches (engine->macros) == 0);
    }
    // The product knob was mapped where the move left it, so its lo is 0.25.
    EXPECT_FLOAT_EQ ((float) (double) mapOf (4, "param:" + ruma + ":1")[keys::lo], 0.25f);

    // A move that changes nothing is no move.
    engine->setFieldLevel (ruma, 1.25f);
    engine->macros.startMapping (5);
    engine->setFieldLevel (ruma, 1.25f); // no change, no move
    // Neither level call is taken: the one target expected is the pan.
    engine->setFieldLevel (ruma, 1.3f);
    engine->setFieldPan (ruma, 0.2f);
    engine->timerCallback();
    EXPECT_EQ (macroTargets (engine->rig, 5), juce::StringArray ("field:" + ruma + ":pan"));
}

TEST_F (MacroKnobs, MapLearnIgnoresUndoRedoTheMacrosOwnMovesAndALoadedRig)
{
    addMap (2, "field:" + sivo + ":level", 0.0, 1.0);
    addMap (2, "param:" + ruma + ":0", 0.0, 1.0);
    engine->setFieldLevel (ruma, 0.5f);
    engine->macros.startMapping (1);
    statuses.clear();

    // Undo, redo and a macro's own apply each change the tree, but none is taken, and map learn
    // keeps waiting on slot 1.
    engine->undo.undo();
    engine->timerCallback();
    engine->undo.redo();
    engine->timerCallback();
    engine->macros.apply (2, 0.3f);
    engine->timerCallback();
    EXPECT_EQ (engine->macros.mapping(), 1);
    EXPECT_EQ (macroTargets (engine->rig, 1).size(), 0);
    EXPECT_TRUE (statuses.isEmpty());

    // A moved parameter counts only while map learn waits.
    engine->macros.startMapping (0);
    moveOnAnotherThread (decay(), 0.1f);
    engine->macros.startMapping (1);
    engine->timerCallback();
    EXPECT_EQ (engine->macros.mapping(), 1);
    statuses.clear();

    // A rig loaded while a macro waits ends map learn; nothing of the load is mapped.
    auto rig = makeRig ("OTHER");
    rig.setProperty (keys::masterLevel, 0.5, nullptr);
    // Loading a rig ends map learn; the loaded rig has no macros node, so nothing of the load was
    // mapped.
    engine->loadRig (rig, "OPENED");
    engine->timerCallback();
    EXPECT_EQ (engine->macros.mapping(), 0);
    EXPECT_FALSE (engine->rig.getChildWithName (keys::MACROS).isValid());
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (MacroKnobs, MappingAControlTwiceKeepsOneMapAndOneStep)
{
    engine->setFieldLevel (ruma, 1.25f);
    for (int i = 0; i < 2; ++i)
    {
        engine->macros.startMapping (1);
        // Moves the level to 1.0, then 1.1 on the second pass.
        engine->setFieldLevel (ruma, 1.0f + 0.1f * (float) i);
        engine->timerCallback();
    }
    // The second pass finds the target already mapped, so it adds no map and no step and keeps the
    // first ends.
    EXPECT_EQ (macroTargets (engine->rig, 1).size(), 1);
    EXPECT_EQ (steps().indexOf ("MAP RUMA LEVEL TO MACRO 1"), 2);
    EXPECT_EQ (steps().size(), 4); // level, map, level, level (newest last)
    EXPECT_EQ (statuses.size(), 4);
    EXPECT_EQ (statuses[3], statuses[1]);
    // Mapped at 1.0 of 1.25: 0.8 at the bottom, the top at 100.
    EXPECT_EQ ((double) mapOf (1, "field:" + ruma + ":level")[keys::lo], (double) 0.8f);
    EXPECT_EQ ((double) mapOf (1, "field:" + ruma + ":level")[keys::hi], 1.0);

    engine->setMasterLevel (1.25f);
    engine->macros.startMapping (2);
    engine->setMasterLevel (1.24f);
    engine->timerCallback();
    // lo = 1.24 / 1.25 = 0.992, and this downward move leaves hi at 0.
    EXPECT_EQ ((double) mapOf (2, "master")[keys::lo], (double) (1.24f / 1.25f));
    EXPECT_EQ ((double) mapOf (2, "master")[keys::hi], 0.0);
}

TEST_F (MacroKnobs, EndsAsNowSkipTargetsThatAreNotThere)
{
    // A field whose product is never loaded, so its parameters cannot be read.
    const auto nope = addField ("ZUNO NOPE", instrumentKind); // no such product: never loaded
    settle();
    addMap (1, "field:" + ruma + ":level", 0.0, 1.0);
    addMap (1, "param:" + ruma + ":1", 0.0, 1.0);
    addMap (1, "field:gone:pan", 0.25, 0.75);
    addMap (1, "param:" + nope + ":0", 0.25, 0.75);
    addMap (1, "nonsense", 0.25, 0.75);
    settle();
    engine->setFieldLevel (ruma, 0.5f);
    decay()->setValueNotifyingHost (0.2f);

    // Sets hi of every target present to its current position: 0.5 / 1.25 = 0.4 for the level and
    // 0.2 for the parameter; absent targets keep 0.75, and the knob moves to 1.
    engine->macros.setEnd (1, true);
    EXPECT_EQ (lastStep(), "MACRO 1 AT 100 = AS NOW");
    EXPECT_EQ ((double) mapOf (1, "field:" + ruma + ":level")[keys::hi], (double) (0.5f / 1.25f));
    EXPECT_EQ ((double) mapOf (1, "param:" + ruma + ":1")[keys::hi], (double) 0.2f);
    for (const auto& kept : { juce::String ("field:gone:pan"), "param:" + nope + ":0", juce::String ("nonsense") })
        EXPECT_EQ ((double) mapOf (1, kept)[keys::hi], 0.75) << kept;
    EXPECT_EQ ((double) engine->macros.find (1, false)[keys::value], 1.0);
    // With no loaded product to name the parameter, the label falls back to KNOB and its index; so
    // does an index the product lacks.
    EXPECT_EQ (engine->macros.label ("param:" + nope + ":0"), "NOPE KNOB 0");
    EXPECT_EQ (engine->macros.label ("param:" + ruma + ":9"), "RUMA KNOB 9");

    // The same for lo, with the knob moved to 0.
    engine->macros.setEnd (1, false);
    EXPECT_EQ (lastStep(), "MACRO 1 AT 0 = AS NOW");
    EXPECT_EQ ((double) mapOf (1, "field:" + ruma + ":level")[keys::lo], (double) (0.5f / 1.25f));
    EXPECT_EQ ((double) mapOf (1, "field:gone:pan")[keys::lo], 0.25);
    EXPECT_EQ ((double) engine->macros.find (1, false)[keys::value], 0.0);
    EXPECT_FALSE (engine->isUpdatePending());
}

TEST_F (MacroKnobs, UnmappingAndNaming)
{
    addMap (3, "field:" + ruma + ":level", 0.1, 0.9);
    addMap (3, "field:" + ruma + ":pan", 0.1, 0.9);
    // A target the slot does not hold unmaps nothing and makes no step.
    engine->macros.unmap (3, "field:" + sivo + ":level"); // not held: nothing
    engine->macros.unmap (3, "field:" + ruma + ":level");
    EXPECT_EQ (steps(), juce::StringArray ("UNMAP RUMA LEVEL"));
    EXPECT_EQ (macroTargets (engine->rig, 3), juce::StringArray ("field:" + ruma + ":pan"));
    engine->undo.undo();
    const juce::StringArray both { "field:" + ruma + ":level", "field:" + ruma + ":pan" };
    EXPECT_EQ (macroTargets (engine->rig, 3), both);
    EXPECT_EQ ((double) mapOf (3, "field:" + ruma + ":level")[keys::hi], 0.9);

    engine->macros.find (3, false).setProperty (keys::name, "", nullptr);
    // An empty name stays empty; a missing slot, even -1, is named MACRO and its number.
    const std::pair<int, juce::String> names[] = { { 3, "" }, { 4, "MACRO 4" }, { -1, "MACRO -1" } };
    for (const auto& [slot, name] : names)
        EXPECT_EQ (macroName (engine->rig, slot), name) << slot;

    // Slots outside 1..8 are never made.
    engine->macros.apply (9, 0.5f);
    // Out-of-range slots: apply, setEnd and startMapping all leave the rig unchanged and map learn
    // idle, so only slot 3's macro exists.
    engine->macros.setEnd (0, true);
    engine->macros.startMapping (9);
    EXPECT_FALSE (engine->macros.find (9, true).isValid());
    EXPECT_EQ (engine->macros.mapping(), 0);
    EXPECT_EQ (engine->rig.getChildWithName (keys::MACROS).getNumChildren(), 1);
}

TEST_F (MacroKnobs, WatchersComeAndGoWhileAProductMovesItsParameters)
{
    std::atomic<bool> done { false };
    std::atomic<int> moves { 0 };
    auto* parameter = decay();
    // Moves the parameter without pause until done, as a product on its audio thread might, while
    // watchers are added and removed.
    std::thread product ([&] {
        for (int i = 0; ! done.load(); ++i, ++moves)
            parameter->setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });
    // Waits for a first move so the start and stop loop below overlaps the product thread.
    while (moves.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 300; ++i)
    {
        // Cycles slots 1 to 8, starting map learn and ticking each time.
        engine->macros.startMapping (1 + i % 8);
        engine->timerCallback();
    }
    done = true;
    product.join();

    // A watcher may be called on the product's audio thread: it allocates nothing.
    engine->macros.startMapping (1);
    std::thread ([parameter] {
        // The watcher may run on the product's audio thread, so no allocation may happen during
        // the move.
        const AllocationCounter counter;
        parameter->setValueNotifyingHost (0.5f);
        EXPECT_EQ (counter.count(), 0);
    }).join();
    engine->timerCallback();
    EXPECT_EQ (macroTargets (engine->rig, 1), juce::StringArray ("param:" + ruma + ":1"));
}

// A hosted stand-in product: its parameter, moved on a thread of its own, becomes a target
// that the macro then drives.
TEST (MacrosHosted, AProductKnobIsMappedAndDriven)
{
    // Needs the built products; the test stops here if they are missing.
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    BundleMaker maker (ProductHome::builtProducts());
    FakePortHub hub;
    Engine engine (maker, hub);

    Maker::Entry entry;
    ASSERT_TRUE (maker.find ("ZUNO SIVO", "VST3", entry));
    auto rig = makeRig ("HOSTED");
    juce::ValueTree f (keys::FIELD);
    f.setProperty (keys::uid, "aaaaaaaaaa", nullptr);
    f.setProperty (keys::product, "ZUNO SIVO", nullptr);
    f.setProperty (keys::format, entry.format, nullptr);
    f.setProperty (keys::kind, entry.kind, nullptr);
    rig.getChildWithName (keys::FIELDS).appendChild (f, nullptr);
    engine.loadRig (rig, "RIG");
    engine.prepareForRender();
    auto* node = engine.fieldNode ("aaaaaaaaaa");
    ASSERT_NE (node, nullptr);

    // Finds the parameter by its name, Mix, rather than by index.
    int mix = -1;
    const auto& parameters = node->instance->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName (40) == "Mix")
            mix = i;
    ASSERT_GE (mix, 0);
    auto* parameter = parameters[mix];

    // Map learn takes the move made on another thread once the engine ticks.
    engine.macros.startMapping (1);
    std::thread ([parameter] { parameter->setValueNotifyingHost (0.5f); }).join();
    engine.timerCallback();
    const auto target = "param:aaaaaaaaaa:" + juce::String (mix);
    ASSERT_EQ (macroTargets (engine.rig, 1), juce::StringArray (target));
    EXPECT_EQ (engine.macros.label (target), "SIVO MIX");

    // Mapped at 0.5, the map runs 0.5..1.0: knob 1 gives 1.0 and knob 0.5 gives 0.5 + 0.5 * 0.5 =
    // 0.75.
    engine.macros.apply (1, 1.0f);
    EXPECT_NEAR (parameter->getValue(), 1.0f, 1e-4f);
    engine.macros.apply (1, 0.5f);
    EXPECT_NEAR (parameter->getValue(), 0.75f, 1e-4f);
}
