/*
 * Tests RandomRig's roll, swap and reset through engine->random on a rig of four fields and five
 * gates whose values sit away from the reset defaults. roll seeds juce::Random, so each result can
 * be repeated. The roll tests check that only the named parts move, that values stay within their
 * ranges, and that each roll is one undo step labelled with a word for its amount. A roll also
 * keeps an original and a rolled snapshot, and swap exchanges these as steps of their own. The
 * reset tests check that named parts go back to fixed defaults in a set order, that WIRING
 * rebuilds gates from the fields, and that one undo brings back everything, product state
 * included. Comparisons use copies of the rig with isEquivalentTo.
 */
#include "rig/EditFixture.h"
#include "ui/main/RandomReset.h"

#include <iostream>
#include <set>
#include <sstream>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A rig with an instrument, an effect, a MIDI product and a hardware box: the instrument and the
// effect into the main out, a send from the instrument into the effect, a chain from the effect to
// output 2, a MIDI gate from every input to the instrument, a port with the clock, a followed clock.
class RandomReset : public EditFixture
{
protected:
    // The returned uids are kept in members, because gates and fields are looked up by uid after
    // the rig changes.
    RandomReset()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        feva = addField ("ZUNO FEVA", midiProductKind);
        box = addField ("MY SYNTH", hardwareKind);
        rumaOut = addGate (audioKind, "field:" + ruma, mainOut, 1.0);
        sivoOut = addGate (audioKind, "field:" + sivo, mainOut, 0.9);
        send = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.3);
        chain = addGate (audioKind, "field:" + sivo, "out:2", 0.7);
        keysIn = addGate (midiKind, everyMidiIn, "field:" + ruma, 1.0);
        field (ruma).setProperty (keys::level, 0.7, nullptr);
        field (sivo).setProperty (keys::level, 0.4, nullptr);
        // This starts above the 1.15 that the full-amount test allows, so that test also shows an
        // out-of-range level being pulled in.
        field (feva).setProperty (keys::level, 1.2, nullptr);
        // The port clock, follow, tempo and master values all differ from what RESET CLOCK and
        // LEVELS restore, which are no clock, no follow, 120 and 1.0.
        auto port = findOrAddPort (engine->rig.getChildWithName (keys::PORTS), "out", "Port 1", nullptr);
        port.setProperty (keys::clock, true, nullptr);
        engine->rig.setProperty (keys::tempo, 97.0, nullptr);
        engine->rig.setProperty (keys::follow, "Port 2", nullptr);
        engine->rig.setProperty (keys::masterLevel, 0.8, nullptr);
    }

    juce::String ruma, sivo, feva, box, rumaOut, sivoOut, send, chain, keysIn;

    // With the default seed of 7, every call that passes no seed makes the same draws.
    juce::String roll (const juce::StringArray& ids, float amount, juce::int64 seed = 7)
    {
        juce::Random random (seed);
        return engine->random.roll (ids, amount, random);
    }

    // These read the live rig on each call, so they see changes made after setup.
    double level (const juce::String& uid) { return (double) field (uid)[keys::level]; }
    double amount (const juce::String& uid) { return (double) gate (uid)[keys::amount]; }
    bool open (const juce::String& uid) { return (bool) gate (uid)[keys::on]; }

    // Every gate's kind, source and destination, in rig order.
    juce::StringArray wiring() const
    {
        // Each entry reads like "audio field:<uid> > out:1".
        juce::StringArray out;
        for (const auto& g : engine->rig.getChildWithName (keys::GATES))
            out.add (g[keys::kind].toString() + " " + g[keys::src].toString() + " > " + g[keys::dst].toString());
        return out;
    }
};

TEST_F (RandomReset, ARollOfSendsChangesOnlyTheSidewaysAmountsAsOneStep)
{
    const auto before = engine->rig.createCopy();
    // An amount of 0.6 falls in the BOLD band shown by the mood test.
    EXPECT_EQ (roll ({ "SENDS" }, 0.6f), "ROLLED  SENDS  (NEVER TEMPO, THE PORTS, THE MAIN OUT, OR INSIDE A PRODUCT)");
    EXPECT_EQ (stepCount(), 1);
    EXPECT_EQ (lastStep(), "RANDOM SENDS (BOLD)");
    // originalRig is the rig just before the roll, and rolledRig is the rig just after it.
    EXPECT_TRUE (engine->random.originalRig().isEquivalentTo (before));
    EXPECT_TRUE (engine->random.rolledRig().isEquivalentTo (engine->rig));
    EXPECT_FALSE (engine->random.showingOriginal());

    // SENDS changes the two audio gates that do not feed the main out and leaves the two that do.
    EXPECT_NE (amount (send), 0.3);
    EXPECT_NE (amount (chain), 0.7);
    // Nothing else moved: put the two sends back and the rig is what it was.
    auto rig = engine->rig.createCopy();
    findGate (rig, send).setProperty (keys::amount, 0.3, nullptr);
    findGate (rig, chain).setProperty (keys::amount, 0.7, nullptr);
    EXPECT_TRUE (rig.isEquivalentTo (before));

    engine->undo.undo();
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
}

TEST_F (RandomReset, AtFullAmountEverythingLandsInItsRangeAndTheMainOutAndMidiNeverMove)
{
    // Each roll stacks on the previous one, so the ranges hold after repeated rolls and 40 seeds
    // make 40 steps.
    for (juce::int64 seed = 1; seed <= 40; ++seed)
    {
        roll ({ "LEVELS", "SENDS", "ROUTES" }, 1.0f, seed);
        for (const auto& uid : { ruma, sivo, feva, box })
        {
            EXPECT_GE (level (uid), 0.35 - 1e-6) << seed;
            EXPECT_LE (level (uid), 1.15 + 1e-6) << seed;
            EXPECT_TRUE ((bool) field (uid)[keys::on]) << seed;
        }
        for (const auto& uid : { send, chain })
        {
            EXPECT_GE (amount (uid), 0.05 - 1e-6) << seed;
            EXPECT_LE (amount (uid), 1.0) << seed;
        }
        // Gates into the main out, the MIDI gate, tempo and master level are outside every rolled
        // part.
        EXPECT_EQ (amount (rumaOut), 1.0);
        EXPECT_EQ (amount (sivoOut), 0.9);
        EXPECT_TRUE (open (rumaOut) && open (sivoOut) && open (keysIn));
        EXPECT_EQ (amount (keysIn), 1.0);
        EXPECT_EQ ((double) engine->rig[keys::tempo], 97.0);
        EXPECT_EQ ((double) engine->rig[keys::masterLevel], 0.8);
    }
    EXPECT_EQ (stepCount(), 40);

    // The side channels do open and close under ROUTES: over 40 rolls at full amount, each one
    // flipped at least once.
    std::set<bool> sendStates, chainStates;
    // A set of bools reaches size 2 only if both open and closed were seen.
    for (juce::int64 seed = 100; seed < 140; ++seed)
    {
        roll ({ "ROUTES" }, 1.0f, seed);
        sendStates.insert (open (send));
        chainStates.insert (open (chain));
    }
    EXPECT_EQ (sendStates.size(), 2u);
    EXPECT_EQ (chainStates.size(), 2u);
}

TEST_F (RandomReset, AtAmountZeroNothingMovesAndNoStepIsMade)
{
    const auto before = engine->rig.createCopy();
    // An amount of zero returns without changing the rig or adding a step.
    roll ({ "LEVELS", "SENDS", "ROUTES" }, 0.0f);
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
    EXPECT_EQ (stepCount(), 0);
}

TEST_F (RandomReset, TheMoodWordFollowsTheAmount)
{
    // Each band's lower edge is inclusive: 0.25, 0.5 and 0.8 each start a new word.
    const std::pair<float, const char*> cases[] {
        { 0.01f, "SUBTLE" }, { 0.24f, "SUBTLE" }, { 0.25f, "MILD" }, { 0.49f, "MILD" },
        { 0.5f, "BOLD" },    { 0.79f, "BOLD" },   { 0.8f, "WILD" },  { 1.0f, "WILD" },
    };
    for (const auto& [a, word] : cases)
    {
        roll ({ "LEVELS", "SENDS" }, a);
        EXPECT_EQ (lastStep(), juce::String ("RANDOM LEVELS SENDS (") + word + ")") << a;
    }
}

TEST_F (RandomReset, OriginalAndBackToRandomSwapAsOneStepEach)
{
    // Read before any roll, so these are the values ORIGINAL must bring back after two stacked
    // rolls.
    const auto first = level (ruma);
    const auto firstSend = amount (send);
    roll ({ "LEVELS", "SENDS", "ROUTES" }, 1.0f, 3);
    roll ({ "LEVELS", "SENDS", "ROUTES" }, 1.0f, 4);
    const auto second = engine->rig.createCopy();

    // Added after the rolls: left alone. Removed since: skipped.
    const auto later = addField ("ZUNO VELDAN", instrumentKind);
    field (later).setProperty (keys::level, 0.123, nullptr);
    engine->rig.getChildWithName (keys::FIELDS).removeChild (field (box), nullptr);

    const auto steps = stepCount();
    // swap writes the original snapshot's values over fields and gates still in the rig and leaves
    // alone those added since.
    engine->random.swap();
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (lastStep(), "ORIGINAL");
    EXPECT_TRUE (engine->random.showingOriginal());
    EXPECT_EQ (level (ruma), first);
    EXPECT_EQ (amount (send), firstSend);
    EXPECT_TRUE (open (send) && open (chain));
    EXPECT_EQ (level (later), 0.123);
    EXPECT_FALSE (field (box).isValid());

    // Swapping back restores the values of the rig as it stood after the second roll.
    engine->random.swap();
    EXPECT_EQ (stepCount(), steps + 2);
    EXPECT_EQ (lastStep(), "BACK TO RANDOM");
    EXPECT_FALSE (engine->random.showingOriginal());
    for (const auto& uid : { ruma, sivo, feva })
        EXPECT_EQ (level (uid), (double) findField (second, uid)[keys::level]);
    for (const auto& uid : { send, chain })
    {
        EXPECT_EQ (amount (uid), (double) findGate (second, uid)[keys::amount]);
        EXPECT_EQ (open (uid), (bool) findGate (second, uid)[keys::on]);
    }

    // Undoing a swap changes neither the snapshots nor the flag.
    engine->undo.undo();
    EXPECT_FALSE (engine->random.showingOriginal());
    // The rig holds the rolled values again while showingOriginal still reports false, so after an
    // undo the flag and the rig can disagree.
    EXPECT_EQ (level (ruma), first);

    // A roll while ORIGINAL shows takes the sound as it is now as the new ORIGINAL.
    engine->random.swap();
    ASSERT_TRUE (engine->random.showingOriginal());
    const auto now = engine->rig.createCopy();
    roll ({ "LEVELS" }, 1.0f, 5);
    // This roll's original is the rig just before it, not the one from before the first roll.
    EXPECT_TRUE (engine->random.originalRig().isEquivalentTo (now));
}

TEST_F (RandomReset, OriginalWithoutARollDoesNothing)
{
    // With no snapshots, swap neither changes the rig nor adds a step.
    engine->random.swap();
    EXPECT_EQ (stepCount(), 0);
    EXPECT_FALSE (engine->random.showingOriginal());

    // Loading a rig forgets the rolls.
    roll ({ "LEVELS" }, 1.0f);
    engine->loadRig (makeRig ("NEW"), "NEW RIG");
    EXPECT_FALSE (engine->random.originalRig().isValid());
    EXPECT_FALSE (engine->random.rolledRig().isValid());
    // The snapshots were dropped by the load, so swap adds no step and the load's label stays
    // last.
    engine->random.swap();
    EXPECT_EQ (lastStep(), "NEW RIG");
}

TEST_F (RandomReset, EverythingTakesTheFieldsOffFirstAndOneUndoBringsThemBackWithTheirSound)
{
    // The products are made and run so that a parameter change can be stored into the rig by
    // captureStates.
    prepare();
    render();
    ASSERT_NE (productOf (ruma), nullptr);
    productOf (ruma)->getParameters()[0]->setValue (0.375f);
    engine->captureStates();
    const auto before = engine->rig.createCopy();

    EXPECT_EQ (engine->random.reset ({ "LEVELS", "GATES", "WIRING", "CLOCK", "FIELDS" }),
               "RESET  LEVELS GATES WIRING CLOCK FIELDS  (UNDO TAKES IT BACK)");
    EXPECT_EQ (stepCount(), 1);
    EXPECT_EQ (lastStep(), "RESET LEVELS GATES WIRING CLOCK FIELDS");
    // FIELDS empties the field list before WIRING runs, so WIRING has nothing to connect.
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(), 0);
    EXPECT_EQ (gateCount(), 0); // WIRING found no field
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], 1.0);
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);

    engine->undo.undo();
    // settle lets the products be made again before their parameters are read.
    settle();
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(), 4);
    EXPECT_EQ (gateCount(), 5);
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], 0.8);
    auto* node = engine->fieldNode (ruma);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->instance->getParameters()[0]->getValue(), 0.375f);

    // Whatever their order, the parts go FIELDS, LEVELS, WIRING, GATES, CLOCK.
    engine->random.reset ({ "WIRING", "FIELDS" });
    // The label keeps the order given, while the gate count shows that FIELDS ran first.
    EXPECT_EQ (lastStep(), "RESET WIRING FIELDS");
    EXPECT_EQ (gateCount(), 0);
    engine->undo.undo();
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
}

TEST_F (RandomReset, WiringRunsEveryProductButMidiToTheMainOutAndTheFirstInstrumentOnTheKeys)
{
    // The box comes first: it still gets no MIDI from the keys.
    auto fields = engine->rig.getChildWithName (keys::FIELDS);
    // With the box first, the only instrument that receives MIDI is RUMA, so the box is not
    // counted as the first instrument.
    fields.moveChild (fields.indexOf (field (box)), 0, nullptr);
    const auto veldan = addField ("ZUNO VELDAN", instrumentKind);

    engine->random.reset ({ "WIRING" });
    EXPECT_EQ (lastStep(), "RESET WIRING");
    const juce::StringArray expected { "audio field:" + box + " > out:1", "audio field:" + ruma + " > out:1",
                                       "audio field:" + sivo + " > out:1", "audio field:" + veldan + " > out:1",
                                       "midi midiin:all > field:" + ruma };
    // The old gates, send and chain included, are gone, and only the MIDI product FEVA gets no
    // audio gate.
    EXPECT_EQ (wiring(), expected);
    for (const auto& g : engine->rig.getChildWithName (keys::GATES))
    {
        // Each new gate has a 10-character uid, is open at amount 1.0, and uses channel 0 and
        // transpose 0.
        EXPECT_EQ (g[keys::uid].toString().length(), 10);
        EXPECT_TRUE ((bool) g[keys::on]);
        EXPECT_EQ ((double) g[keys::amount], 1.0);
        EXPECT_EQ ((int) g[keys::channel], 0);
        EXPECT_EQ ((int) g[keys::transpose], 0);
    }
}

TEST_F (RandomReset, GatesOpenAtFullIntoTheMainOutAndAtHalfElsewhere)
{
    engine->setGateOpen (send, false);
    engine->setGateOpen (rumaOut, false);
    // A closed gate into a field's side input at 0.1 shows that the half amount holds for any
    // destination other than the main out.
    const auto side = addGate (audioKind, "field:" + ruma, "field:" + sivo + ":side", 0.1);
    gate (side).setProperty (keys::on, false, nullptr);

    engine->random.reset ({ "GATES" });
    for (const auto& [uid, full] : { std::pair { rumaOut, 1.0 }, std::pair { sivoOut, 1.0 }, std::pair { send, 0.5 },
                                     std::pair { chain, 0.5 }, std::pair { side, 0.5 } })
    {
        EXPECT_TRUE (open (uid));
        EXPECT_EQ (amount (uid), full);
    }
}

TEST_F (RandomReset, LevelsAndClockComeBackWholeWithOneUndoMuteAndSoloToo)
{
    // Pan, on, mute and solo are all changed so that RESET LEVELS must return each of them.
    engine->setFieldPan (ruma, -0.5f);
    engine->setFieldOn (sivo, false);
    engine->setFieldMute (ruma, true);
    engine->setFieldSolo (sivo, true);
    const auto before = engine->rig.createCopy();
    const auto steps = stepCount();

    engine->random.reset ({ "LEVELS", "CLOCK" });
    EXPECT_EQ (stepCount(), steps + 1);
    for (const auto& uid : { ruma, sivo, feva, box })
    {
        const auto f = field (uid);
        EXPECT_EQ ((double) f[keys::level], 1.0);
        EXPECT_TRUE ((bool) f[keys::on]);
        EXPECT_EQ ((double) f[keys::pan], 0.0);
        EXPECT_FALSE ((bool) f[keys::mute]);
        EXPECT_FALSE ((bool) f[keys::solo]);
    }
    EXPECT_EQ ((double) engine->rig[keys::masterLevel], 1.0);
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
    EXPECT_EQ (engine->rig[keys::follow].toString(), "");
    // RESET CLOCK also clears the clock flag on the port.
    EXPECT_FALSE (portClock (engine->rig, "Port 1"));

    // The hint says UNDO takes it back: all of it, mute and solo included.
    engine->undo.undo();
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
}
} // namespace

TEST_F (RandomReset, RedoingAResetAfterAMuteOutsideTheHistoryTripsNothing)
{
    // A field that never had MUTE or SOLO: RESET, UNDO, a click on MUTE (never a step), REDO. The
    // framework says in a debug build when a step's change no longer fits the tree.
    field (feva).removeProperty (keys::mute, nullptr);
    field (feva).removeProperty (keys::solo, nullptr);
    engine->setFieldMute (ruma, true);
    std::stringstream said;
    // cerr is sent into a string stream so that any framework assertion text can be caught.
    auto* const before = std::cerr.rdbuf (said.rdbuf());

    engine->random.reset ({ "LEVELS" });
    engine->undo.undo();
    // Mute and solo now exist on FEVA without any step, so the redo must apply a change recorded
    // when they were absent.
    engine->setFieldMute (feva, true);
    engine->setFieldSolo (feva, true);
    engine->undo.redo();

    // cerr is restored before the checks, so their failure messages print normally.
    std::cerr.rdbuf (before);
    EXPECT_FALSE (said.str().find ("Assertion") != std::string::npos) << said.str();
    // The redone reset clears RUMA's mute again.
    EXPECT_FALSE (props::fieldMute.readFlag (field (ruma)));
    EXPECT_EQ (lastStep(), "RESET LEVELS");
}
