/*
 * Tests the ditch view's pointer gestures: digging gates from spouts and stones, dragging and
 * clicking gates, double-clicks, right-button menus, scrolling while digging, and tooltips. Each
 * test adds fields and gates through the fixture's engine, shows the ditch, and drives it with
 * mouse events, either through the fixture's press, dragTo, release, click and rightClick or by
 * calling mouseDown, mouseUp and mouseDoubleClick directly. It then checks the rig, the status
 * lines, the undo steps and the menus the view opened. Menus land in `menus`, and the tests pick
 * an item by calling that menu's handler with the item's id.
 */
#include "ui/DitchFixture.h"

#include "model/FactoryRigs.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Adds to the ditch fixture a way to capture one gesture's effects, a gate lookup by its ends, and
// the hint suffixes that refusal lines end with.
class DitchGesture : public DitchFixture
{
protected:
    // What a gesture added to the status lines, and to the undo history.
    struct Outcome
    {
        juce::StringArray lines, steps;
    };

    // Counts the status lines and undo steps before running the gesture, so the Outcome holds only
    // what this gesture added; lines and steps left by earlier setup are never included.
    template <typename Gesture> Outcome outcomeOf (Gesture&& gesture)
    {
        const auto lines = statuses.size();
        const auto before = stepCount();
        gesture();
        Outcome o;
        // New status lines are appended at the end, so copying from the old size onward keeps them
        // in the order they were said.
        for (int i = lines; i < statuses.size(); ++i)
            o.lines.add (statuses[i]);
        const auto all = steps();
        // steps() lists the newest first, as the index checks in the double-click test show, so
        // walking the new entries from the highest index down to zero gives them oldest first;
        // with no new steps the loop never runs.
        for (int i = stepCount() - before; --i >= 0;)
            o.steps.add (all[i]);
        return o;
    }

    juce::String gateBetween (const juce::String& kind, const juce::String& src, const juce::String& dst)
    {
        // Looks up the gate of that kind from src to dst in the engine's rig and returns its uid
        // as text; the tests use an empty result to mean there is no such gate.
        return findGateBetween (engine->rig, gateKindOf (kind), src, dst)[keys::uid].toString();
    }

    // The leading two spaces join this hint to the "CAN'T RUN INTO" refusal line for audio.
    static juce::String audioHint() { return "  (AUDIO GOES TO A PRODUCT'S IN, A SIDE CHAIN, OR AN OUTPUT)"; }
    static juce::String midiHint() { return "  (MIDI GOES TO A PRODUCT THAT TAKES MIDI, OR A MIDI OUT)"; }
};
} // namespace

// Checks how close a left press must be to start a dig: 9 px from a spout digs and 10 px does not.
// The diagonal (-6, 6), about 8.5 px away, also digs. A stone's press area reaches 70 px from the
// point stone() gives.
TEST_F (DitchGesture, ADigStartsCloserThanTenPixelsToASpout)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    showDitch();

    struct Case
    {
        juce::Point<float> at;
        bool digs;
        juce::String src, kind;
    };
    // The empty src and kind in the non-digging rows are never compared, because the loop checks
    // them only when a dig starts.
    const Case cases[] {
        { audioSpout (ruma).translated (9.0f, 0.0f), true, "field:" + ruma, "audio" },
        { audioSpout (ruma).translated (10.0f, 0.0f), false, {}, {} },
        { audioSpout (ruma).translated (-6.0f, 6.0f), true, "field:" + ruma, "audio" },
        { midiSpout (feva).translated (0.0f, -9.0f), true, "field:" + feva, "midi" },
        { midiSpout (ruma), false, {}, {} },  // RUMA gives no MIDI
        { audioSpout (feva), false, {}, {} }, // FEVA gives no audio
        { stone ("in:1").translated (70.0f, 0.0f), true, "in:1", "audio" },
        { stone ("midiin:all"), true, "midiin:all", "midi" },
        { stone ("out:1"), false, {}, {} },
    };
    for (const auto& c : cases)
    {
        press (c.at);
        EXPECT_EQ (ditch->digging, c.digs) << c.at.toString();
        if (c.digs)
        {
            EXPECT_EQ (ditch->digSrc, c.src);
            EXPECT_EQ (ditch->digKind, c.kind);
            // A dig and a gate press exclude each other: a press that digs must leave no gate
            // held.
            EXPECT_TRUE (ditch->pressGate.isEmpty());
        }
        release (c.at);
        // Each release must end the dig, or the next row's press would begin in a stale state.
        EXPECT_FALSE (ditch->digging);
    }
    // Each press is released where it started, onto nothing, so no row may leave an undo step
    // behind.
    EXPECT_EQ (stepCount(), 0);
}

// Every dig onto a field or stone yields exactly one status line. A dig that makes a gate also
// yields one undo step, while a refusal or a gate that already exists yields none. Dropping onto a
// river stone, the dig's own card or empty ground says nothing at all.
TEST_F (DitchGesture, EveryDigSaysWhatCameOfIt)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto veldan = addField ("ZUNO VELDAN", instrumentKind);
    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    const auto box = addField ("DESK BOX", hardwareKind);
    // Switching the Synth MIDI output on makes a midiout:Synth stone to dig to, and clearing the
    // history keeps that switch out of the first case's steps.
    engine->setPortOn ("out", "Synth", true);
    engine->undo.clearUndoHistory();
    showDitch();

    struct Case
    {
        const char* name;
        juce::Point<float> from, to;
        juce::StringArray lines, steps;
    };
    const Case cases[] {
        { "audio into an effect",
          audioSpout (ruma),
          middleOf (sivo),
          { "DUG  |  RUMA > SIVO" },
          { "DIG RUMA > SIVO" } },
        { "the same again", audioSpout (ruma), middleOf (sivo), { "DUG  |  RUMA > SIVO" }, {} },
        { "audio into the main out",
          audioSpout (sivo),
          stone ("out:1"),
          { "DUG  |  SIVO > MAIN OUT" },
          { "DIG SIVO > MAIN OUT" } },
        { "from the river",
          stone ("in:1"),
          middleOf (sivo),
          { "DUG  |  INPUTS 1-2 > SIVO" },
          { "DIG INPUTS 1-2 > SIVO" } },
        { "every MIDI in",
          stone ("midiin:all"),
          middleOf (veldan),
          { "DUG  |  EVERY MIDI IN > VELDAN" },
          { "DIG EVERY MIDI IN > VELDAN" } },
        { "MIDI to a port",
          midiSpout (feva),
          stone ("midiout:Synth"),
          { "DUG  |  FEVA > MIDI OUT Synth" },
          { "DIG FEVA > MIDI OUT Synth" } },
        { "audio into an instrument",
          audioSpout (ruma),
          middleOf (veldan),
          { "NO  |  RUMA CAN'T RUN INTO VELDAN" + audioHint() },
          {} },
        { "MIDI into an effect",
          midiSpout (feva),
          middleOf (sivo),
          { "NO  |  FEVA CAN'T RUN INTO SIVO" + midiHint() },
          {} },
        { "audio into a MIDI out",
          audioSpout (sivo),
          stone ("midiout:Synth"),
          { "NO  |  SIVO CAN'T RUN INTO MIDI OUT Synth" + audioHint() },
          {} },
        { "MIDI into the main out",
          midiSpout (feva),
          stone ("out:1"),
          { "NO  |  FEVA CAN'T RUN INTO MAIN OUT" + midiHint() },
          {} },
        // The engine's line says why, and stays.
        { "audio into a box",
          audioSpout (ruma),
          middleOf (box),
          { "NO  |  DESK BOX IS A BOX ON YOUR DESK: ITS AUDIO COMES IN ON ITS INPUTS (TO SEND IT AUDIO, DIG TO AN "
            "OUTPUT)" },
          {} },
        { "MIDI into a box",
          midiSpout (feva),
          middleOf (box),
          { "DUG  |  FEVA > DESK BOX" },
          { "DIG FEVA > DESK BOX" } },
        { "onto a river stone", audioSpout (ruma), stone ("in:1"), {}, {} },
        { "onto its own card", audioSpout (ruma), middleOf (ruma), {}, {} },
        { "onto nothing", audioSpout (ruma), { 600.0f, 590.0f }, {}, {} },
    };
    for (const auto& c : cases)
    {
        // The lambda runs one whole press, drag and release from c.from to c.to inside outcomeOf.
        const auto o = outcomeOf ([&] { dig (c.from, c.to); });
        EXPECT_EQ (o.lines, c.lines) << c.name;
        EXPECT_EQ (o.steps, c.steps) << c.name;
        EXPECT_FALSE (ditch->digging);
    }
    // Six cases dug a new gate. The repeat of RUMA > SIVO reported DUG but added none, so a
    // duplicate never makes a second gate.
    EXPECT_EQ (engine->rig.getChildWithName (keys::GATES).getNumChildren(), 6);
}

// Closing a circle of audio makes a loop gate, announced in a line of its own before the DUG line,
// and sets its loop flag. Closing a circle of MIDI is refused by the engine alone.
TEST_F (DitchGesture, CirclesAreLoopsForAudioAndRefusedForMidi)
{
    // Two fields of the same product are enough to form a circle, since gates join fields by uid.
    const auto a = addField ("ZUNO SIVO", effectKind);
    const auto b = addField ("ZUNO SIVO", effectKind);
    const auto f1 = addField ("ZUNO FEVA", midiProductKind);
    const auto f2 = addField ("ZUNO FEVA", midiProductKind);
    addGate (audioKind, "field:" + a, "field:" + b);
    addGate (midiKind, "field:" + f1, "field:" + f2);
    showDitch();

    auto o = outcomeOf ([&] { dig (audioSpout (b), middleOf (a)); });
    EXPECT_EQ (o.lines, juce::StringArray ({ "A LOOP  |  SIVO > SIVO  |  THE WATER RUNS BACK UPHILL, ONE BLOCK LATE, "
                                             "THROUGH A SAFETY (NEVER ABOVE 95 %)",
                                             "DUG  |  SIVO > SIVO" }));
    EXPECT_TRUE (props::gateLoop.readFlag (findGateBetween (engine->rig, GateKind::audio, "field:" + b, "field:" + a)));

    // The engine's line stays: the view adds nothing to a MIDI circle.
    o = outcomeOf ([&] { dig (midiSpout (f2), middleOf (f1)); });
    EXPECT_EQ (o.lines, juce::StringArray ({ "NO  |  FEVA > FEVA  |  MIDI CAN'T RUN IN A CIRCLE" }));
    EXPECT_TRUE (o.steps.isEmpty());
}

// A card that shows a side chain asks through a menu, instead of digging at once, whether audio
// should go to its audio in or its side chain. MIDI is never asked about.
TEST_F (DitchGesture, AnAudioDigOntoASideChainAsksWhereToGo)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    const auto solvin = addField ("ZUNO SIVO", effectKind);
    showDitch();
    // sideChain is set on the shown cards directly, after showDitch, so the view treats both cards
    // as having a side-chain input.
    card (solvin).sideChain = true; // as a compressor with a side-chain input shows
    card (ruma).sideChain = true;

    auto o = outcomeOf ([&] { dig (audioSpout (ruma), middleOf (solvin)); });
    EXPECT_TRUE (o.lines.isEmpty());
    // The menu's first entry is its title, followed by the two choices; item 1 is the audio in.
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (texts (menus[0].menu), juce::StringArray ({ "DIG INTO SIVO", "ITS AUDIO IN", "ITS SIDE CHAIN" }));
    EXPECT_TRUE (item (menus[0].menu, 1).enabled);

    // Another dig meanwhile does not change where the first one goes.
    ditch->digSrc = "in:1";
    // Item 2 digs into the side chain, which the engine addresses as the field's endpoint with
    // ":side" appended.
    o = outcomeOf ([&] { menus[0].handler (*ditch, 2); });
    EXPECT_TRUE (gateBetween (audioKind, "field:" + ruma, "field:" + solvin + ":side").isNotEmpty());
    EXPECT_TRUE (o.lines.isEmpty());
    EXPECT_EQ (o.steps, juce::StringArray ({ "DIG RUMA > SIVO SIDE CHAIN" }));
    menus[0].handler (*ditch, 0);
    menus[0].handler (*ditch, 1);
    // Choosing item 1 afterwards still digs from RUMA into SIVO's ordinary audio in.
    EXPECT_TRUE (gateBetween (audioKind, "field:" + ruma, "field:" + solvin).isNotEmpty());

    // MIDI goes straight in; a card with only a side chain offers only that.
    o = outcomeOf ([&] { dig (midiSpout (feva), middleOf (ruma)); });
    EXPECT_EQ (o.lines, juce::StringArray ({ "DUG  |  FEVA > RUMA" }));
    // RUMA is an instrument with no audio in, so when its side chain is offered the audio-in item
    // is disabled.
    dig (stone ("in:1"), middleOf (ruma));
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_FALSE (item (menus[1].menu, 1).enabled);
}

// A press on a gate that moves less than 3 px is a click and toggles the gate. Moving 3 px or more
// makes it a drag that changes the amount by 1/160 per pixel, up for more and down for less,
// without toggling. Every gesture is one undo step.
TEST_F (DitchGesture, DraggingAGateSetsItsAmountAndClickingOpensOrClosesIt)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto g = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.5);
    showDitch();
    // along (g, 0.5f) is the point halfway along the gate's drawn water, where its knob is.
    const auto knob = along (g, 0.5f);

    // Two pixels is still a click.
    auto o = outcomeOf ([&] {
        press (knob);
        dragTo (knob.translated (0.0f, 2.0f));
        release (knob.translated (0.0f, 2.0f));
    });
    EXPECT_EQ (o.steps, juce::StringArray ({ "CLOSE RUMA > SIVO" }));
    EXPECT_EQ (props::gateAmount.read (gate (g)), 0.5);
    click (knob);
    EXPECT_TRUE (props::gateOn.readFlag (gate (g)));

    // Three pixels down is a drag: 3/160 less, and no toggle.
    o = outcomeOf ([&] {
        press (knob);
        dragTo (knob.translated (0.0f, 3.0f));
        release (knob.translated (0.0f, 3.0f));
    });
    // 3 px down from 0.5 gives 0.5 - 3/160 = 0.48125.
    EXPECT_FLOAT_EQ ((float) props::gateAmount.read (gate (g)), 0.5f - 3.0f / 160.0f);
    EXPECT_TRUE (props::gateOn.readFlag (gate (g)));
    EXPECT_EQ (o.steps, juce::StringArray ({ "GATE RUMA > SIVO" }));

    // 80 px up from a half is all of it; further up stays there; the whole drag is one step.
    gate (g).setProperty (keys::amount, 0.5, nullptr);
    o = outcomeOf ([&] {
        press (knob);
        for (const auto dy : { -10.0f, -40.0f, -80.0f })
            dragTo (knob.translated (0.0f, dy));
        EXPECT_EQ (props::gateAmount.read (gate (g)), 1.0);
        // 80 px up from 0.5 gives 0.5 + 80/160 = 1.0, which the status line shows as 100 %.
        EXPECT_EQ (lastStatus(), "GATE  |  RUMA > SIVO  |  100 %");
        dragTo (knob.translated (0.0f, -200.0f));
        release (knob.translated (0.0f, -200.0f));
    });
    EXPECT_EQ (props::gateAmount.read (gate (g)), 1.0);
    EXPECT_EQ (o.steps, juce::StringArray ({ "GATE RUMA > SIVO" }));
    // The first drag of 10 px gives 0.5 + 10/160 = 0.5625, shown as 56 %. Later drags beyond 100 %
    // stay clamped at 1.0.
    EXPECT_EQ (o.lines[0], "GATE  |  RUMA > SIVO  |  56 %");
    EXPECT_EQ (o.lines[o.lines.size() - 1], "GATE  |  RUMA > SIVO  |  100 %");

    // A MIDI gate is not dragged: its release opens or closes it like a click.
    const auto m = addGate (midiKind, everyMidiIn, "field:" + ruma);
    // The tick lets the view read the rig again and draw the newly added gate before its knob is
    // looked up.
    tick();
    const auto midiKnob = along (m, 0.5f);
    o = outcomeOf ([&] {
        press (midiKnob);
        dragTo (midiKnob.translated (0.0f, -50.0f));
        release (midiKnob.translated (0.0f, -50.0f));
    });
    EXPECT_EQ (o.steps, juce::StringArray ({ "CLOSE EVERY MIDI IN > RUMA" }));
    EXPECT_TRUE (o.lines.isEmpty());
}

// A double-click resets the amount and opens the gate. The default is 1.0 for a gate into the main
// out or from a MIDI in, and 0.5 for a gate between two fields.
TEST_F (DitchGesture, ADoubleClickPutsAGateBackToItsDefaultAndOpen)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto toOut = addGate (audioKind, "field:" + sivo, mainOut, 0.2);
    const auto between = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.9);
    const auto keys = addGate (midiKind, everyMidiIn, "field:" + ruma, 0.3);
    gate (between).setProperty (keys::on, false, nullptr);
    showDitch();

    // Each row pairs a gate's uid with the amount a double-click must give it.
    for (const auto& [uid, expected] :
         { std::pair { toOut, 1.0 }, std::pair { between, 0.5 }, std::pair { keys, 1.0 } })
    {
        const auto at = along (uid, 0.5f);
        // As the framework delivers it: two clicks (each toggles), then the double-click.
        for (int click = 0; click < 2; ++click)
        {
            press (at);
            release (at);
        }
        ditch->mouseDoubleClick (mouseAt (*ditch, at, {}, at, 2));
        EXPECT_EQ (props::gateAmount.read (gate (uid)), expected) << uid;
        EXPECT_TRUE (props::gateOn.readFlag (gate (uid))) << uid;
    }
    // Newest first: the MIDI gate's double-click records a single GATE step. For `between`, which
    // was closed, the double-click records a GATE step and then an OPEN step.
    EXPECT_EQ (steps()[0], "GATE EVERY MIDI IN > RUMA");
    EXPECT_EQ (steps()[3], "OPEN RUMA > SIVO");
    EXPECT_EQ (steps()[4], "GATE RUMA > SIVO");
}

// Presses beside a spout start digs even on top of a gate's water, so the double-click that
// follows them must leave that gate alone.
TEST_F (DitchGesture, ADoubleClickActsOnlyWhereBothPressesLandedOnTheGate)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto g = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.3);
    showDitch();

    // Beside RUMA's spout, on the water leaving it: each press starts a dig (that ends on nothing).
    const auto beside = audioSpout (ruma).translated (8.0f, 0.0f);
    // gateAt still reports the gate here; it is the dig that claims the press.
    ASSERT_EQ (ditch->gateAt (beside), g);
    const auto o = outcomeOf ([&] {
        for (int click = 1; click <= 2; ++click)
        {
            ditch->mouseDown (mouseAt (*ditch, beside, leftButton, beside, click));
            EXPECT_TRUE (ditch->digging);
            ditch->mouseUp (mouseAt (*ditch, beside, {}, beside, click));
        }
        ditch->mouseDoubleClick (mouseAt (*ditch, beside, {}, beside, 2));
    });
    EXPECT_TRUE (o.steps.isEmpty());
    EXPECT_EQ (props::gateAmount.read (gate (g)), 0.3);
    EXPECT_TRUE (props::gateOn.readFlag (gate (g)));
}

// A card drawn over a gate's water takes the pointer's clicks, double-clicks, drags, hover and
// right-clicks there. Away from cards, the water takes them.
TEST_F (DitchGesture, WhatIsDrawnOnTopTakesThePointer)
{
    // AGUA PRIMERA, as the program starts: VELDAN's water into the main out runs under SIVO's card.
    for (const auto& rig : factory::rigs())
        if (rig.name == "AGUA PRIMERA")
            engine->loadRig (rig.build (maker), "AGUA PRIMERA");
    juce::String veldan, sivo;
    for (const auto& f : engine->rig.getChildWithName (keys::FIELDS))
        (f[keys::product].toString() == "ZUNO SIVO" ? sivo : veldan) = f[keys::uid].toString();
    engine->undo.clearUndoHistory();
    showDitch (1144, 608);
    const auto under = gateBetween (audioKind, "field:" + veldan, mainOut);

    // The design's (782, 391) at 100 %: the middle of SIVO's card, over that water.
    const juce::Point<float> middle { 782.0f - 18.0f, 391.0f - 96.0f };
    // The two assertions confirm that the point lies on SIVO's card and on the water under it,
    // which is the premise of the test.
    ASSERT_TRUE (card (sivo).getBounds().toFloat().contains (middle));
    ASSERT_EQ (ditch->gateAt (middle), under);

    auto o = outcomeOf ([&] {
        click (middle);
        for (int click = 1; click <= 2; ++click)
        {
            ditch->mouseDown (mouseAt (*ditch, middle, leftButton, middle, click));
            ditch->mouseUp (mouseAt (*ditch, middle, {}, middle, click));
        }
        ditch->mouseDoubleClick (mouseAt (*ditch, middle, {}, middle, 2));
        press (middle);
        dragTo (middle.translated (0.0f, -40.0f));
        release (middle.translated (0.0f, -40.0f));
    });
    // Nothing done over the card reached the gate: no steps, no status lines, and the gate stays
    // open at 1.0.
    EXPECT_TRUE (o.steps.isEmpty());
    EXPECT_TRUE (o.lines.isEmpty());
    EXPECT_TRUE (props::gateOn.readFlag (gate (under)));
    EXPECT_EQ (props::gateAmount.read (gate (under)), 1.0);

    ditch->mouseMove (mouseAt (*ditch, middle, {}, middle));
    // Hover over the card does not light the gate underneath, and the card's body has no tooltip.
    EXPECT_TRUE (ditch->hoverGate.isEmpty());
    EXPECT_EQ (ditch->getTooltip(), "");

    // The right button opens SIVO's menu on its card; beside its spout, the menu of the water
    // that leaves it.
    rightClick (middle);
    // 8 px beside SIVO's spout lies outside its card and on the water leaving it, so the gate's
    // menu opens there.
    rightClick (audioSpout (sivo).translated (8.0f, 0.0f));
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (texts (menus[0].menu)[0], "SIVO");
    EXPECT_EQ (texts (menus[1].menu)[0], "GATE  SIVO > MAIN OUT");

    // Away from the cards the water takes the pointer (there VELDAN's two gates run together).
    const auto open = along (under, 0.15f);
    ASSERT_EQ (ditch->cardAt (open), nullptr);
    const auto there = ditch->gateAt (open);
    ASSERT_TRUE (there.isNotEmpty());
    rightClick (open);
    ASSERT_EQ (menus.size(), 3u);
    EXPECT_TRUE (texts (menus[2].menu)[0].startsWith ("GATE  VELDAN > ")) << texts (menus[2].menu)[0];
    // A plain click on open water toggles the gate found there, closing it.
    click (open);
    EXPECT_FALSE (props::gateOn.readFlag (gate (there)));
}

// While a dig is held near the view's right edge, each timer callback scrolls further until the
// scroll reaches its limit, ditchSize().x minus the view width. The dig stays anchored to its
// spout throughout.
TEST_F (DitchGesture, ADigHeldAtAnEdgeScrollsTheDitchTowardsWhatIsOutOfSight)
{
    // Ten effects in a chain: ten columns, wider than the view.
    juce::StringArray chain;
    for (int i = 0; i < 10; ++i)
        chain.add (addField ("ZUNO SIVO", effectKind));
    for (int i = 0; i < 9; ++i)
        addGate (audioKind, "field:" + chain[i], "field:" + chain[i + 1]);
    auto& view = showDitch();
    ASSERT_GT (view.ditchSize().x, view.getWidth());
    ASSERT_FALSE (view.getLocalBounds().toFloat().contains (stone ("out:1")));

    // From the first card to the main out: held at the right edge, the ditch scrolls there.
    const auto from = audioSpout (chain[0]);
    press (from);
    // The pointer is held 8 px inside the right edge, level with the spout.
    const juce::Point<float> edge { (float) view.getWidth() - 8.0f, from.y };
    dragTo (edge);
    // The loop is capped at 100 callbacks so that a view that never scrolls fails the test instead
    // of hanging.
    for (int t = 0; t < 100 && view.getScroll().x < view.ditchSize().x - view.getWidth(); ++t)
        view.timerCallback();
    EXPECT_EQ (view.getScroll().x, view.ditchSize().x - view.getWidth());
    // digFrom is in view coordinates, so it moves left by the scroll to stay on the spout.
    EXPECT_EQ (view.digFrom, from - view.getScroll().toFloat()); // the dig still leaves the spout
    const auto out = stone ("out:1");
    ASSERT_TRUE (view.getLocalBounds().toFloat().contains (out));
    const auto o = outcomeOf ([&] {
        dragTo (out);
        release (out);
    });
    EXPECT_EQ (o.lines, juce::StringArray ({ "DUG  |  SIVO > MAIN OUT" }));
    EXPECT_TRUE (gateBetween (audioKind, "field:" + chain[0], mainOut).isNotEmpty());
}

// If the gate or field a gesture acts on changes or goes before the release, the gesture ends with
// no further status line or undo step.
TEST_F (DitchGesture, AGateOrFieldThatGoesMidGestureEndsItSilently)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto g = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.5);
    showDitch();
    const auto knob = along (g, 0.5f);

    auto o = outcomeOf ([&] {
        press (knob);
        dragTo (knob.translated (0.0f, -24.0f));
        // After the first drag of 24 px the amount is 0.5 + 24/160 = 0.65, shown as 65 %. Filling
        // in the gate then ends the drag, so the next drag adds nothing.
        engine->fillInGate (g); // a learned controller, a scene, cmd-Z
        dragTo (knob.translated (0.0f, -40.0f));
        release (knob.translated (0.0f, -40.0f));
    });
    EXPECT_EQ (o.lines, juce::StringArray ({ "GATE  |  RUMA > SIVO  |  65 %" }));
    EXPECT_EQ (o.steps, juce::StringArray ({ "GATE RUMA > SIVO", "FILL IN RUMA > SIVO" }));
    EXPECT_TRUE (ditch->pressGate.isEmpty());

    // The field a dig starts from goes before the release: nothing is dug.
    o = outcomeOf ([&] {
        press (audioSpout (ruma));
        const auto target = middleOf (sivo);
        // Removing the field directly from the rig makes the next drag end the dig, and the
        // release digs nothing.
        engine->rig.getChildWithName (keys::FIELDS).removeChild (field (ruma), nullptr);
        dragTo (target);
        EXPECT_FALSE (ditch->digging);
        release (target);
    });
    EXPECT_TRUE (o.lines.isEmpty());
    EXPECT_TRUE (o.steps.isEmpty());
    EXPECT_EQ (gateCount(), 0);
}

// A right-click opens the menu of whatever is under the pointer: a gate, a card (including its
// reach 5 px outside its edge) or empty ground. An outlet stone opens no menu.
TEST_F (DitchGesture, TheRightButtonOpensTheMenuOfWhatIsUnderIt)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto g = addGate (audioKind, "field:" + ruma, "field:" + sivo);
    showDitch();

    rightClick (along (g, 0.5f));
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (texts (menus[0].menu)[0], "GATE  RUMA > SIVO");
    // Item 1 of a gate's menu closes the gate.
    menus[0].handler (*ditch, 1);
    EXPECT_FALSE (props::gateOn.readFlag (gate (g)));

    const auto b = card (ruma).getBounds().toFloat();
    rightClick ({ b.getX() - 5.0f, b.getCentreY() });
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (texts (menus[1].menu)[0], "RUMA");

    rightClick (stone ("out:1"));
    EXPECT_EQ (menus.size(), 2u);

    rightClick ({ 600.0f, 590.0f });
    ASSERT_EQ (menus.size(), 3u);
    // The ground menu groups the products by kind under headers and ends with the hardware entry,
    // whose item id is 9000.
    EXPECT_EQ (texts (menus[2].menu), juce::StringArray ({ "INSTRUMENTS", "RUMA", "VELDAN", "EFFECTS", "SIVO", "MIDI",
                                                           "FEVA", "+ HARDWARE  (A BOX ON YOUR DESK)..." }));
    EXPECT_EQ (item (menus[2].menu, 9000).text, "+ HARDWARE  (A BOX ON YOUR DESK)...");
    // Item 2 is VELDAN, and choosing it adds that field with one status line and one undo step.
    const auto o = outcomeOf ([&] { menus[2].handler (*ditch, 2); });
    EXPECT_EQ (o.lines, juce::StringArray ({ "ADDED  |  VELDAN" }));
    EXPECT_EQ (o.steps, juce::StringArray ({ "ADD VELDAN" }));
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(), 3);
    // An id past the list and the id 0 each leave the field count at 3.
    menus[2].handler (*ditch, 99); // beyond the list: nothing
    menus[2].handler (*ditch, 0);
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(), 3);

    // Without any product the ground menu says so.
    FakeMaker none;
    FakePortHub noPorts;
    Engine bare (none, noPorts);
    ui::DitchView empty (bare, {}, {});
    const auto menu = empty.buildGroundMenu();
    EXPECT_EQ (texts (menu),
               juce::StringArray ({ "NO ZUNO PRODUCTS FOUND ON THIS COMPUTER", "+ HARDWARE  (A BOX ON YOUR "
                                                                               "DESK)..." }));
    EXPECT_FALSE (item (menu, -1).enabled);
    EXPECT_TRUE (items (menu)[1].separator);
}

// A right press near a spout ignores the spout's digging reach. It opens the menu of the water if
// water is drawn there, of the card within the card's reach, or of the ground otherwise.
TEST_F (DitchGesture, ARightPressBesideASpoutOpensTheMenuOfTheWaterThereOrOfTheGround)
{
    // FEVA's MIDI into RUMA, RUMA's audio into SIVO; nothing leaves SIVO.
    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    addGate (midiKind, "field:" + feva, "field:" + ruma);
    addGate (audioKind, "field:" + ruma, "field:" + sivo);
    showDitch();

    // The spout's reach is for digging and tooltips: a right press takes what is drawn there.
    const struct
    {
        const char* where;
        juce::Point<float> at;
        juce::String menu; // the first line of the menu it opens
    } cases[] {
        { "on the water 8 px beside RUMA's audio spout", audioSpout (ruma).translated (8.0f, 0.0f),
          "GATE  RUMA > SIVO" },
        { "on the water 3 px beside RUMA's audio spout", audioSpout (ruma).translated (3.0f, 0.0f),
          "GATE  RUMA > SIVO" },
        { "on the water 8 px beside FEVA's MIDI spout", midiSpout (feva).translated (8.0f, 0.0f), "GATE  FEVA > RUMA" },
        { "8 px beside SIVO's spout, nothing leaving it", audioSpout (sivo).translated (8.0f, 0.0f), "INSTRUMENTS" },
        { "3 px beside SIVO's spout, nothing leaving it", audioSpout (sivo).translated (3.0f, 0.0f), "SIVO" },
        { "on RUMA's card over its spout", audioSpout (ruma).translated (-3.0f, 0.0f), "RUMA" },
        { "on FEVA's card over its MIDI spout", midiSpout (feva).translated (-3.0f, 0.0f), "FEVA" },
    };
    for (const auto& c : cases)
    {
        // Clearing `menus` before each case makes menus[0] the menu that case opened.
        menus.clear();
        rightClick (c.at);
        ASSERT_EQ (menus.size(), 1u) << c.where;
        EXPECT_EQ (texts (menus[0].menu)[0], c.menu) << c.where;
    }

    // The left button still digs from there.
    click (audioSpout (sivo).translated (8.0f, 0.0f));
    EXPECT_FALSE (ditch->digging);
    press (audioSpout (sivo).translated (8.0f, 0.0f));
    EXPECT_TRUE (ditch->digging);
    release (audioSpout (sivo).translated (8.0f, 0.0f));
}

// Clicking the card's title opens the product's own window, recorded in `opened` by field uid,
// while the card's body and the area left of the title do nothing. Hovering sets a tooltip and
// cursor for each kind of target.
TEST_F (DitchGesture, TheTitleOpensTheProductsWindowAndTheTooltipsSayWhatTheMouseCanDo)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    const auto g = addGate (midiKind, "field:" + feva, "field:" + ruma);
    showDitch();
    const auto b = card (ruma).getBounds().toFloat();

    click ({ b.getX() + 40.0f, b.getY() + 12.0f });
    EXPECT_EQ (opened, juce::StringArray ({ ruma }));
    click ({ b.getX() + 40.0f, b.getY() + 50.0f }); // the card's body: nothing
    click ({ b.getX() + 15.0f, b.getY() + 12.0f }); // left of the title
    EXPECT_EQ (opened.size(), 1);

    struct Case
    {
        juce::Point<float> at;
        const char* tip;
        juce::MouseCursor::StandardCursorType cursor;
    };
    const Case cases[] {
        { audioSpout (ruma), "DRAG FROM HERE TO DIG A  GATE: to a field or an outlet stone",
          juce::MouseCursor::CrosshairCursor },
        { midiSpout (feva), "DRAG FROM HERE TO DIG A MIDI GATE: to a field or an outlet stone",
          juce::MouseCursor::CrosshairCursor },
        { along (g, 0.5f),
          "A GATE: drag up / down for its AMOUNT, click to OPEN / CLOSE, double-click: back to default, right-click "
          "for more",
          juce::MouseCursor::UpDownResizeCursor },
        { { b.getX() + 40.0f, b.getY() + 12.0f },
          "Open RUMA's own window (right-click: TURN OFF, RESET, ADD AFTER, SEND TO, REMOVE)",
          juce::MouseCursor::PointingHandCursor },
        { { 600.0f, 590.0f }, "", juce::MouseCursor::NormalCursor },
    };
    // Each mouseMove sets the tooltip and cursor for what lies under the pointer; empty ground
    // gets no tip and the normal cursor.
    for (const auto& c : cases)
    {
        ditch->mouseMove (mouseAt (*ditch, c.at, {}, c.at));
        EXPECT_EQ (ditch->getTooltip(), c.tip);
        EXPECT_EQ (ditch->getMouseCursor(), juce::MouseCursor (c.cursor)) << c.tip;
    }
    ditch->mouseMove (mouseAt (*ditch, along (g, 0.5f), {}, {}));
    EXPECT_EQ (ditch->hoverGate, g);
    // Leaving the view clears the hovered gate.
    ditch->mouseExit (mouseAt (*ditch, { -1.0f, -1.0f }, {}, {}));
    EXPECT_TRUE (ditch->hoverGate.isEmpty());
}
