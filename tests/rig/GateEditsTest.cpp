/*
 * Checks the engine's gate edits, using the undo step labels and status lines that EditFixture
 * collects. Each test starts with three fields: an instrument, an effect and a hardware box.
 * digGate is run through a table of ends and kinds that must give a labelled step, a status line,
 * an amount and a loop flag, or be refused with no step and no gate. Further tests cover half
 * amounts when the source already reaches the main out, audio circles that become loops and MIDI
 * circles that are refused, digging an existing gate again, open, close, amount and fill-in
 * labels, sends, and the note gateStatus gives for a gate.
 */
#include "rig/EditFixture.h"
#include "support/Drag.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The tail of the refusal status for audio into a hardware field, placed after that field's name.
const juce::String boxLine =
    " IS A BOX ON YOUR DESK: ITS AUDIO COMES IN ON ITS INPUTS (TO SEND IT AUDIO, DIG TO AN OUTPUT)";
// The tail of the status after a dig closes an audio circle.
const juce::String loopLine = "  |  THE WATER RUNS BACK UPHILL, ONE BLOCK LATE, THROUGH A SAFETY (NEVER ABOVE 95 %)";
// The amount every loop gate gets, compared exactly.
const double loopAmount = 0.4000000059604645;

class GateEdits : public EditFixture
{
protected:
    // In the expected labels ZUNO RUMA appears as RUMA, ZUNO SIVO as SIVO, and MY BOX in full.
    GateEdits()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        box = addField ("MY BOX", hardwareKind);
    }
    juce::String ruma, sivo, box;

    // Builds the end id the engine uses for a field.
    static juce::String f (const juce::String& uid) { return "field:" + uid; }
};
} // namespace

TEST_F (GateEdits, DiggingFollowsTheKindTableAndRefusesBoxesAndMidiCircles)
{
    struct Row
    {
        const char* what;
        GateKind kind;
        juce::String src, dst;
        const char* label;   // empty: refused, no step
        juce::String status; // empty: silent
        double amount = 1.0;
        bool loop = false;
    };
    // Pair numbers count in twos: out:2 is labelled OUTPUTS 3-4 and in:1 INPUTS 1-2, while pairs 0
    // and 17 are refused. Audio into a box or its side chain is refused with a status, but MIDI
    // into a box is dug, and a field into its own side chain becomes a loop.
    const std::vector<Row> rows {
        { "interface in to main out", GateKind::audio, "in:1", mainOut, "DIG INPUTS 1-2 > MAIN OUT", {} },
        { "field to an output pair", GateKind::audio, f (ruma), "out:2", "DIG RUMA > OUTPUTS 3-4", {} },
        { "audio into a MIDI out", GateKind::audio, f (ruma), "midiout:X", "", {} },
        { "MIDI from the interface", GateKind::midi, "in:1", f (ruma), "", {} },
        { "audio from an output", GateKind::audio, mainOut, f (sivo), "", {} },
        { "MIDI into a side chain", GateKind::midi, f (ruma), f (sivo) + ":side", "", {} },
        { "to itself", GateKind::audio, f (ruma), f (ruma), "", {} },
        { "pair 0", GateKind::audio, "in:0", mainOut, "", {} },
        { "pair 17", GateKind::audio, "in:1", "out:17", "", {} },
        { "empty id", GateKind::audio, "", mainOut, "", {} },
        { "audio into a box", GateKind::audio, f (ruma), f (box), "", "NO  |  MY BOX" + boxLine },
        { "audio into a box's side chain", GateKind::audio, "in:1", f (box) + ":side", "",
          "NO  |  MY BOX SIDE CHAIN" + boxLine },
        { "MIDI into a box", GateKind::midi, f (ruma), f (box), "DIG RUMA > MY BOX", {} },
        { "every MIDI in", GateKind::midi, everyMidiIn, f (ruma), "DIG EVERY MIDI IN > RUMA", {} },
        { "MIDI out", GateKind::midi, f (ruma), "midiout:Port 1", "DIG RUMA > MIDI OUT Port 1", {} },
        { "to a field the rig lacks", GateKind::audio, f (ruma), f ("nothere"), "", {} },
        { "into the side chain of a field the rig lacks", GateKind::audio, "in:1", f ("nothere") + ":side", "", {} },
        { "MIDI to a field the rig lacks", GateKind::midi, everyMidiIn, f ("nothere"), "", {} },
        { "from a field the rig lacks", GateKind::audio, f ("nothere"), mainOut, "", {} },
        { "into its own side chain", GateKind::audio, f (sivo), f (sivo) + ":side", "DIG SIVO > SIVO SIDE CHAIN",
          "A LOOP  |  SIVO > SIVO SIDE CHAIN" + loopLine, loopAmount, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Cleared first, so only this dig's status lines are compared.
        statuses.clear();
        const auto before = stepCount();
        const auto gates = gateCount();
        const auto uid = engine->digGate (row.kind, row.src, row.dst);

        EXPECT_EQ (statuses, row.status.isEmpty() ? juce::StringArray() : juce::StringArray (row.status));
        // A refusal must return an empty uid and add neither a step nor a gate.
        if (juce::String (row.label).isEmpty())
        {
            EXPECT_TRUE (uid.isEmpty());
            EXPECT_EQ (stepCount(), before);
            EXPECT_EQ (gateCount(), gates);
            continue;
        }
        ASSERT_EQ (uid.length(), 10);
        EXPECT_EQ (stepCount(), before + 1);
        EXPECT_EQ (lastStep(), row.label);
        const auto g = gate (uid);
        EXPECT_EQ ((double) g[keys::amount], row.amount);
        // Checking hasProperty as well means a gate that is not a loop must carry no loop property
        // at all.
        EXPECT_EQ ((bool) g[keys::loop], row.loop);
        EXPECT_EQ (g.hasProperty (keys::loop), row.loop);
    }
}

TEST_F (GateEdits, ANewGateHasItsPropertiesInOrderAndUndoesAsOneAction)
{
    const auto uid = engine->digGate (GateKind::midi, everyMidiIn, f (ruma));
    const auto g = gate (uid);
    // The eight properties must appear in exactly this order.
    const juce::Identifier order[] { keys::uid, keys::kind,   keys::src,     keys::dst,
                                     keys::on,  keys::amount, keys::channel, keys::transpose };
    ASSERT_EQ (g.getNumProperties(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (g.getPropertyName (i), order[i]);
    EXPECT_EQ (g[keys::kind].toString(), midiKind);
    EXPECT_TRUE (g[keys::on].isBool());
    EXPECT_TRUE (g[keys::channel].isInt());
    // The new gate is a single action, so one undo removes it entirely.
    EXPECT_EQ (engine->undo.getNumActionsInCurrentTransaction(), 1);
    engine->undo.undo();
    EXPECT_EQ (gateCount(), 0);
}

TEST_F (GateEdits, AGateBetweenFieldsTakesHalfWhenItsSourceAlreadyReachesTheMainOut)
{
    struct Row
    {
        const char* what;
        bool toMainOut, mainOutOpen;
        juce::String dstSuffix;
        double amount;
    };
    // Source a reaching the main out halves the amount to 0.5 whether that gate is open or closed;
    // a side chain destination keeps 1.0.
    const Row rows[] {
        { "no main out", false, false, "", 1.0 },
        { "open main out", true, true, "", 0.5 },
        { "closed main out", true, false, "", 0.5 },
        { "side chain", true, true, ":side", 1.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Fresh fields in each row, so gates from earlier rows do not reach these fields.
        const auto a = addField ("ZUNO RUMA", instrumentKind);
        const auto b = addField ("ZUNO SIVO", effectKind);
        if (row.toMainOut)
            gate (addGate (audioKind, f (a), mainOut)).setProperty (keys::on, row.mainOutOpen, nullptr);
        const auto uid = engine->digGate (GateKind::audio, f (a), f (b) + row.dstSuffix);
        EXPECT_EQ ((double) gate (uid)[keys::amount], row.amount);
    }
    // A MIDI gate between the same two fields is no send: 1.0.
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    addGate (audioKind, f (a), mainOut);
    EXPECT_EQ ((double) gate (engine->digGate (GateKind::midi, f (a), f (sivo)))[keys::amount], 1.0);
}

TEST_F (GateEdits, ACircleOfAudioMakesALoopAndACircleOfMidiIsRefused)
{
    const juce::String kinds[] { audioKind, midiKind };
    for (const auto& kind : kinds)
        for (const bool open : { true, false })
        {
            SCOPED_TRACE (kind + (open ? " open" : " closed"));
            // Cleared without an undo manager, so each pass starts from exactly one gate and no
            // step.
            engine->rig.getChildWithName (keys::GATES).removeAllChildren (nullptr);
            gate (addGate (kind, f (ruma), f (sivo))).setProperty (keys::on, open, nullptr);
            statuses.clear();

            // The circle is found whether the existing gate is audio or MIDI, open or closed.
            EXPECT_TRUE (engine->wouldRunUphill (f (sivo), f (ruma)));
            EXPECT_TRUE (engine->digGate (GateKind::midi, f (sivo), f (ruma)).isEmpty());
            EXPECT_EQ (statuses, juce::StringArray ("NO  |  SIVO > RUMA  |  MIDI CAN'T RUN IN A CIRCLE"));

            // The same circle dug as audio is accepted as a loop; its status is statuses[1], after
            // the MIDI refusal.
            const auto loop = engine->digGate (GateKind::audio, f (sivo), f (ruma));
            EXPECT_TRUE ((bool) gate (loop)[keys::loop]);
            EXPECT_EQ ((double) gate (loop)[keys::amount], loopAmount);
            EXPECT_EQ (statuses[1], "A LOOP  |  SIVO > RUMA" + loopLine);
        }

    // A loop gate never counts in a later circle test.
    engine->rig.getChildWithName (keys::GATES).removeAllChildren (nullptr);
    // With the existing sivo to ruma gate marked as a loop, ruma to sivo closes no circle, so the
    // MIDI dig goes through.
    gate (addGate (audioKind, f (sivo), f (ruma))).setProperty (keys::loop, true, nullptr);
    EXPECT_FALSE (engine->wouldRunUphill (f (ruma), f (sivo)));
    EXPECT_TRUE (engine->digGate (GateKind::midi, f (ruma), f (sivo)).isNotEmpty());

    // The search follows longer ways round, side chains included, and nothing else.
    const auto c = addField ("ZUNO VELDAN", instrumentKind);
    engine->rig.getChildWithName (keys::GATES).removeAllChildren (nullptr);
    // An audio gate into sivo's side chain and a MIDI gate on to c: c back to ruma's side chain
    // closes a circle through both, while in:1 is on no path and nothing runs from c back to ruma.
    addGate (audioKind, f (ruma), f (sivo) + ":side");
    addGate (midiKind, f (sivo), f (c));
    EXPECT_TRUE (engine->wouldRunUphill (f (c), f (ruma) + ":side"));
    EXPECT_FALSE (engine->wouldRunUphill (f (c), "in:1"));
    EXPECT_FALSE (engine->wouldRunUphill ("in:1", f (ruma)));
    EXPECT_FALSE (engine->wouldRunUphill (f (ruma), f (c)));
}

TEST_F (GateEdits, DiggingAnExistingGateReopensItAndKeepsItsAmount)
{
    const auto uid = engine->digGate (GateKind::audio, f (ruma), mainOut);
    engine->setGateAmount (uid, 0.3f);
    engine->setGateOpen (uid, false);
    const auto before = stepCount();

    // Digging the same kind and ends returns the same uid and reopens the gate as an "OPEN" step,
    // keeping the 0.3f amount.
    EXPECT_EQ (engine->digGate (GateKind::audio, f (ruma), mainOut), uid);
    EXPECT_EQ (stepCount(), before + 1);
    EXPECT_EQ (lastStep(), "OPEN RUMA > MAIN OUT");
    EXPECT_TRUE ((bool) gate (uid)[keys::on]);
    EXPECT_EQ ((double) gate (uid)[keys::amount], (double) 0.3f);

    // The gate is already open, so this dig adds no step and no gate.
    EXPECT_EQ (engine->digGate (GateKind::audio, f (ruma), mainOut), uid);
    EXPECT_EQ (stepCount(), before + 1);
    EXPECT_EQ (gateCount(), 1);

    // The other kind between the same ends is a gate of its own.
    const auto midi = engine->digGate (GateKind::midi, f (ruma), f (sivo));
    const auto audio = engine->digGate (GateKind::audio, f (ruma), f (sivo));
    EXPECT_NE (midi, audio);
    // Three gates: ruma to main out, plus the MIDI and audio gates between ruma and sivo.
    EXPECT_EQ (gateCount(), 3);
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (GateEdits, OpenCloseAmountAndFillInAreNamedAfterTheGatesEnds)
{
    const auto uid = addGate (audioKind, f (ruma), f (sivo) + ":side", 1.0);
    struct Row
    {
        const char* what;
        std::function<void()> edit;
        const char* label; // empty: no step
        bool on;
        double amount;
    };
    // Rows run in order on the state the previous row left. Amounts are clamped to 0..1, so 1.5
    // gives 1.0 and -1.0 gives 0.0. A second close adds no step, and unknown uids change nothing,
    // leaving on true and amount 0.0.
    const std::vector<Row> rows {
        { "close", [&] { engine->setGateOpen (uid, false); }, "CLOSE RUMA > SIVO SIDE CHAIN", false, 1.0 },
        { "close again", [&] { engine->setGateOpen (uid, false); }, "", false, 1.0 },
        { "amount on a closed gate", [&] { engine->setGateAmount (uid, 0.3f); }, "GATE RUMA > SIVO SIDE CHAIN", false,
          (double) 0.3f },
        { "open", [&] { engine->setGateOpen (uid, true); }, "OPEN RUMA > SIVO SIDE CHAIN", true, (double) 0.3f },
        { "amount high", [&] { engine->setGateAmount (uid, 1.5f); }, "GATE RUMA > SIVO SIDE CHAIN", true, 1.0 },
        { "amount low", [&] { engine->setGateAmount (uid, -1.0f); }, "GATE RUMA > SIVO SIDE CHAIN", true, 0.0 },
        { "unknown gate",
          [&] {
              engine->setGateOpen ("nothere", false);
              engine->setGateAmount ("nothere", 0.5f);
              engine->fillInGate ("nothere");
          },
          "", true, 0.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto before = stepCount();
        row.edit();
        // Rows with an empty label must add no step.
        const bool step = juce::String (row.label).isNotEmpty();
        EXPECT_EQ (stepCount(), before + (step ? 1 : 0));
        if (step)
        {
            EXPECT_EQ (lastStep(), row.label);
        }
        EXPECT_EQ ((bool) gate (uid)[keys::on], row.on);
        EXPECT_EQ ((double) gate (uid)[keys::amount], row.amount);
    }

    // A drag of the amount is one step.
    {
        // Three amount changes inside one Drag become one step; undo goes back to 0.0, the amount
        // before the drag.
        Drag amount (*engine);
        for (const auto a : { 0.2f, 0.4f, 0.6f })
            amount ([&] { engine->setGateAmount (uid, a); });
    }
    EXPECT_EQ (steps()[0], "GATE RUMA > SIVO SIDE CHAIN");
    engine->undo.undo();
    EXPECT_EQ ((double) gate (uid)[keys::amount], 0.0);

    // Channel 3 is set outside the history, so the fill-in's undo must restore that value too, not
    // only the gate.
    gate (uid).setProperty (keys::channel, 3, nullptr);
    const auto kept = gate (uid).createCopy();
    engine->fillInGate (uid);
    EXPECT_EQ (lastStep(), "FILL IN RUMA > SIVO SIDE CHAIN");
    EXPECT_FALSE (gate (uid).isValid());
    engine->undo.undo();
    EXPECT_TRUE (gate (uid).isEquivalentTo (kept));
}

TEST_F (GateEdits, ASendIsOneStepThatDigsOnDemandAndNeverRemoves)
{
    // A second SIVO field, marked as a return.
    auto verb = addField ("ZUNO SIVO", effectKind);
    field (verb).setProperty (keys::ret, true, nullptr);

    // With no gate yet, the send digs one at 0.3f as a single "SEND" step; undo removes the gate
    // and redo puts it back.
    engine->setSend (ruma, verb, 0.3f);
    EXPECT_EQ (steps(), juce::StringArray ("SEND RUMA > SIVO"));
    const auto send = findGateBetween (engine->rig, GateKind::audio, f (ruma), f (verb));
    ASSERT_TRUE (send.isValid());
    EXPECT_TRUE ((bool) send[keys::on]);
    EXPECT_EQ ((double) send[keys::amount], (double) 0.3f);
    engine->undo.undo();
    EXPECT_EQ (gateCount(), 0);
    engine->undo.redo();

    // Down to nothing: the gate stays, open, at zero.
    const auto uid = send[keys::uid].toString();
    // Turned down to zero, the gate stays open at 0.0, and its note says so.
    engine->setSend (ruma, verb, 0.0f);
    EXPECT_TRUE ((bool) gate (uid)[keys::on]);
    EXPECT_EQ ((double) gate (uid)[keys::amount], 0.0);
    EXPECT_EQ (engine->gateStatus (uid), "AMOUNT AT ZERO");

    // Up again on a closed send: opened and set in one step; a drag joins it.
    engine->setGateOpen (uid, false);
    const auto before = stepCount();
    {
        Drag turn (*engine);
        turn ([&] { engine->setSend (ruma, verb, 0.5f); });
        turn ([&] { engine->setSend (ruma, verb, 2.0f); });
    }
    EXPECT_EQ (stepCount(), before + 1);
    EXPECT_TRUE ((bool) gate (uid)[keys::on]);
    EXPECT_EQ ((double) gate (uid)[keys::amount], 1.0);
    engine->undo.undo();
    EXPECT_FALSE ((bool) gate (uid)[keys::on]);
    EXPECT_EQ ((double) gate (uid)[keys::amount], 0.0);
    EXPECT_EQ (gateCount(), 1);
}

TEST_F (GateEdits, SendsThatCannotOrNeedNotDigWriteNothing)
{
    auto verb = addField ("ZUNO SIVO", effectKind);
    const auto before = engine->rig.createCopy();

    // None of these four changes the rig or the history, and only the box refusal puts out a
    // status.
    engine->setSend (ruma, verb, 0.0f); // nothing to turn down
    engine->setSend (ruma, ruma, 0.5f); // to itself
    engine->setSend (ruma, box, 0.5f);  // into a box: the box refuses, and says so
    engine->setSend (ruma, verb, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
    EXPECT_FALSE (engine->undo.canUndo());
    EXPECT_EQ (statuses, juce::StringArray ("NO  |  MY BOX" + boxLine));

    // The dig a send needs joins the send's own step.
    engine->setSend (ruma, verb, 0.25f);
    EXPECT_EQ (steps(), juce::StringArray ("SEND RUMA > SIVO"));
    EXPECT_EQ ((double) findGateBetween (engine->rig, GateKind::audio, f (ruma), f (verb))[keys::amount], 0.25);

    // Inside a compound edit the send opens nothing of its own.
    {
        // Inside the OUTER scope, the send's change joins OUTER, so no new SEND label appears.
        UndoSteps::Scope outer (engine->steps, "OUTER");
        engine->setSend (sivo, verb, 0.7f);
    }
    EXPECT_EQ (steps(), juce::StringArray ({ "OUTER", "SEND RUMA > SIVO" }));
}

TEST_F (GateEdits, TheGateNoteSaysClosedZeroOrTheWiringsProblem)
{
    // 1.0e-46 is not zero as a double, yet its note must still read "AMOUNT AT ZERO".
    const auto open = addGate (audioKind, f (ruma), mainOut, 0.2);
    const auto zero = addGate (audioKind, f (sivo), mainOut, (double) 0.0f);
    const auto tiny = addGate (audioKind, "in:1", mainOut, 1.0e-46);
    const auto closed = addGate (audioKind, "in:1", "out:2", 0.5);
    gate (closed).setProperty (keys::on, false, nullptr);

    EXPECT_EQ (engine->gateStatus (open), "");
    EXPECT_EQ (engine->gateStatus (zero), "AMOUNT AT ZERO");
    EXPECT_EQ (engine->gateStatus (tiny), "AMOUNT AT ZERO");
    EXPECT_EQ (engine->gateStatus (closed), "CLOSED  (ITS AMOUNT STAYS)");
    // An unknown uid gives an empty note.
    EXPECT_EQ (engine->gateStatus ("nothere"), "");

    // A gate to a field the rig lacks (a rig file may hold one): the wiring's text becomes its note.
    prepare();
    const auto lost = addGate (audioKind, f (ruma), f ("nothere"));
    settle();
    const auto problem = engine->gateStatus (lost);
    EXPECT_TRUE (problem.isNotEmpty());
    EXPECT_NE (problem, "AMOUNT AT ZERO");
    engine->setGateOpen (lost, false);
    EXPECT_EQ (engine->gateStatus (lost), problem);
}
