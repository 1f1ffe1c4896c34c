/*
 * Tests the ditch view's right-button menu on a field's card, built on DitchFixture's engine of
 * fake products. Each test adds fields and gates, shows the ditch, and builds a card's menu with
 * buildFieldMenu. It then answers with chooseFromFieldMenu, passing the FieldMenuShown record that
 * the build filled in, which carries the dig list among other things. The checks read the rig's
 * fields and gates, the undo steps from steps and stepCount, the status lines and the windows
 * opened. Answering with an older record checks that a choice still does what the menu said after
 * the rig changed.
 */
#include "ui/DitchFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class DitchCardMenu : public DitchFixture
{
protected:
    // The card's menu as the right button opens it; its dig list comes with it.
    juce::PopupMenu menuOf (const juce::String& uid, juce::StringArray* digs = nullptr,
                            ui::DitchView::FieldMenuShown* shown = nullptr)
    {
        // buildFieldMenu fills kept with what was on show, including its dig list; the caller gets
        // copies only of the parts it asked for.
        ui::DitchView::FieldMenuShown kept;
        auto menu = ditch->buildFieldMenu (card (uid), kept);
        if (digs != nullptr)
            *digs = kept.digs;
        if (shown != nullptr)
            *shown = kept;
        return menu;
    }

    // Builds the menu afresh and answers it at once, as a user choosing straight after opening it
    // would.
    void choose (const juce::String& uid, int id)
    {
        ui::DitchView::FieldMenuShown shown;
        menuOf (uid, nullptr, &shown);
        ditch->chooseFromFieldMenu (uid, shown, id);
    }

    // Headers are skipped because a card's header can share its text with an item, as SIVO's
    // header does with the SIVO item that adds one after it; 0 means no such item.
    int idOf (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (const auto& i : items (menu))
            if (i.text == text && ! i.header)
                return i.id;
        return 0;
    }

    // An empty string means no audio gate joins the two, since the uid of a missing gate reads
    // empty.
    juce::String gateBetween (const juce::String& src, const juce::String& dst)
    {
        return findGateBetween (engine->rig, GateKind::audio, src, dst)[keys::uid].toString();
    }
};
} // namespace

TEST_F (DitchCardMenu, WhatEachKindOfCardOffers)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    const auto box = addField ("DESK BOX", hardwareKind);
    const auto nada = addField ("ZUNO NADA", effectKind);
    showDitch();

    EXPECT_EQ (texts (menuOf (ruma)),
               juce::StringArray ({ "RUMA", "TURN OFF (EVERY SETTING STAYS)", "RESET RUMA  (LEVEL BACK TO 0 dB, ON)",
                                    "OPEN RUMA'S WINDOW", "EFFECTS", "SIVO", "SEND TO SIVO", "SEND TO NADA",
                                    "TO MAIN OUT", "REMOVE FROM THE RIG  (UNDO BRINGS IT BACK, WITH ITS SOUND)",
                                    "MIDI LEARN  -  LEVEL", "MIDI LEARN  -  ON / OFF" }));
    // SIVO, the first effect offered to add after, is id 1000, and TO MAIN OUT, which follows the
    // two sends, is 2002.
    EXPECT_EQ (item (menuOf (ruma), 1000).text, "SIVO");
    EXPECT_EQ (item (menuOf (ruma), 2002).text, "TO MAIN OUT");

    // A MIDI product gives no audio: no ADD AFTER, no level to learn, only MIDI to dig.
    juce::StringArray digs;
    EXPECT_EQ (texts (menuOf (feva, &digs)),
               juce::StringArray (
                   { "FEVA", "TURN OFF (EVERY SETTING STAYS)", "RESET FEVA  (LEVEL BACK TO 0 dB, ON)",
                     "OPEN FEVA'S WINDOW", "MIDI TO RUMA", "MIDI TO DESK BOX", "MIDI TO Synth  (TURNS THE PORT ON)",
                     "REMOVE FROM THE RIG  (UNDO BRINGS IT BACK, WITH ITS SOUND)", "MIDI LEARN  -  ON / OFF" }));
    // Each dig is kept as kind|destination, in the same order as the menu's MIDI TO items.
    EXPECT_EQ (digs, juce::StringArray ("midi|field:" + ruma, "midi|field:" + box, "midi|midiout:Synth"));

    // A box has its settings in place of a window, and takes no audio from anybody.
    const auto boxMenu = menuOf (box);
    EXPECT_EQ (item (boxMenu, 9).text, "BOX SETTINGS...  (PORT, CHANNEL, ITS INPUTS, LATE)");
    // No item has id 3 in a box's menu, so item returns its -999 marker: a box has no window to
    // open.
    EXPECT_EQ (item (boxMenu, 3).id, -999);
    EXPECT_EQ (item (boxMenu, 5).text, "MIDI LEARN  -  LEVEL");
    // A box can still have an effect added after it, while SIVO's menu offers no send to the box.
    EXPECT_EQ (idOf (boxMenu, "SIVO"), 1000);
    EXPECT_EQ (idOf (menuOf (sivo), "SEND TO DESK BOX"), 0);

    // A product that is not on this computer cannot open its window.
    EXPECT_FALSE (item (menuOf (nada), 3).enabled);
    EXPECT_TRUE (item (menuOf (ruma), 3).enabled);
}

TEST_F (DitchCardMenu, SendsNeverRunBackUphillAndEveryOutputPairIsOffered)
{
    const auto a = addField ("ZUNO SIVO", effectKind);
    const auto b = addField ("ZUNO SIVO", effectKind);
    const auto c = addField ("ZUNO SIVO", effectKind);
    // A feeds B and B feeds C, so a send from C to A or B would close a loop; C's digs are
    // therefore outputs only.
    addGate (audioKind, "field:" + a, "field:" + b);
    addGate (audioKind, "field:" + b, "field:" + c);
    // Six outputs make three stereo pairs, out:1 to out:3, shown as main, 3-4 and 5-6;
    // joinIntoString takes the three texts starting at index 6.
    engine->setPlayConfigDetails (2, 6, 48000.0, 512);
    engine->prepareToPlay (48000.0, 512);
    showDitch();

    juce::StringArray digs;
    menuOf (c, &digs);
    EXPECT_EQ (digs, juce::StringArray ({ "audio|out:1", "audio|out:2", "audio|out:3" })); // A and B feed C
    EXPECT_EQ (texts (menuOf (c)).joinIntoString ("; ", 6, 3), "TO MAIN OUT; TO OUTPUTS 3-4; TO OUTPUTS 5-6");
    menuOf (a, &digs);
    // Fields downstream stay on offer, so A can send to both B and C.
    EXPECT_EQ (digs[0], "audio|field:" + b);
    EXPECT_EQ (digs[1], "audio|field:" + c);
}

TEST_F (DitchCardMenu, OnOffResetOpenAndLearn)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    field (ruma).setProperty (keys::level, 0.5, nullptr);
    showDitch();

    // Id 1 toggles on and off, 2 resets, 3 opens the window, and 5 and 6 start a MIDI learn of
    // level and of on.
    choose (ruma, 1);
    EXPECT_FALSE (fieldOn (field (ruma)));
    EXPECT_EQ (texts (menuOf (ruma))[1], "TURN ON");

    choose (ruma, 2);
    EXPECT_TRUE (fieldOn (field (ruma)));
    EXPECT_EQ (props::fieldLevel.read (field (ruma)), 1.0);
    // steps lists newest first: the reset came after the off and is one step, turning the field on
    // and setting its level to 1.0 together.
    EXPECT_EQ (steps(), juce::StringArray ({ "RESET RUMA", "RUMA OFF" }));
    // One undo reverts the whole reset, back to off at level 0.5. The redo returns to on at 1.0,
    // so a second reset finds nothing to change.
    engine->undo.undo();
    EXPECT_FALSE (fieldOn (field (ruma)));
    EXPECT_EQ (props::fieldLevel.read (field (ruma)), 0.5);
    engine->undo.redo();
    choose (ruma, 2); // nothing left to reset: no step
    EXPECT_EQ (stepCount(), 2);

    choose (ruma, 3);
    EXPECT_EQ (opened, juce::StringArray ({ ruma }));

    choose (ruma, 5);
    EXPECT_EQ (engine->controllers.learning(), "field:" + ruma + ":level");
    EXPECT_EQ (lastStatus(), "MIDI LEARN  |  RUMA LEVEL  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER");
    choose (ruma, 6);
    EXPECT_EQ (engine->controllers.learning(), "field:" + ruma + ":on");
    EXPECT_EQ (lastStatus(), "MIDI LEARN  |  RUMA ON / OFF  |  PRESS A BUTTON ON YOUR CONTROLLER");

    // A field gone before the choice, and ids beyond the lists: nothing.
    const auto before = stepCount();
    // 1099 and 2099 lie past the add-after and dig lists, and gone names no field, so none of them
    // adds a step.
    choose (ruma, 1099);
    choose (ruma, 2099);
    ditch->chooseFromFieldMenu ("gone", {}, 1);
    EXPECT_EQ (stepCount(), before);
}

// TURN OFF and TURN ON do what the menu said, whatever switched the field while the menu was open
// (a learned button): TURN OFF on a field switched off meanwhile changes nothing and makes no step.
TEST_F (DitchCardMenu, TurnOffAndTurnOnDoWhatTheMenuSaid)
{
    const auto veldan = addField ("ZUNO RUMA", instrumentKind);
    showDitch();
    // After the learn, one message goes in before any press. press then sends 127 and then 0 with
    // the same first two arguments, and each press flips the field, as the ASSERT checks.
    engine->controllers.learn ("field:" + veldan + ":on");
    engine->controllers.handle (1, 30, 0);
    auto press = [&] {
        engine->controllers.handle (1, 30, 127);
        engine->controllers.handle (1, 30, 0);
    };

    for (const auto on : { true, false })
    {
        ui::DitchView::FieldMenuShown shown;
        const auto menu = menuOf (veldan, nullptr, &shown);
        // The menu is built before the press, so at choice time it offers the opposite of the
        // field's state. Choosing item 1 must leave the field as the press left it, with no step.
        ASSERT_EQ (texts (menu)[1], on ? "TURN OFF (EVERY SETTING STAYS)" : "TURN ON");
        press();
        ASSERT_EQ (fieldOn (field (veldan)), ! on);
        const auto steps = stepCount();
        ditch->chooseFromFieldMenu (veldan, shown, 1);
        EXPECT_EQ (fieldOn (field (veldan)), ! on);
        EXPECT_EQ (stepCount(), steps);
    }
}

// DIG A GATE chosen after its destination left the rig (removed, or another rig loaded): no gate.
TEST_F (DitchCardMenu, ADigToAFieldThatHasGoneDigsNothing)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    showDitch();
    ui::DitchView::FieldMenuShown shown;
    const auto menu = menuOf (ruma, nullptr, &shown);
    // The id is taken before SIVO goes, so shown still lists SIVO as a dig when the choice
    // arrives.
    const auto send = idOf (menu, "SEND TO SIVO");
    ASSERT_NE (send, 0);

    engine->removeField (sivo);
    // Counted after the removal, so only the steps made by the choice are measured.
    const auto steps = stepCount();
    ditch->chooseFromFieldMenu (ruma, shown, send);
    EXPECT_EQ (gateCount(), 0);
    EXPECT_EQ (stepCount(), steps);
}

TEST_F (DitchCardMenu, RemoveTakesItsGatesAlongAndOneUndoBringsAllBack)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    addGate (midiKind, everyMidiIn, "field:" + ruma);
    addGate (audioKind, "field:" + ruma, "field:" + sivo);
    addGate (audioKind, "field:" + ruma, "field:" + sivo + ":side");
    gate (addGate (audioKind, "field:" + sivo, "field:" + ruma)).setProperty (keys::loop, true, nullptr);
    const auto keep = addGate (audioKind, "field:" + sivo, mainOut);
    showDitch();
    ASSERT_NE (productOf (ruma), nullptr);
    // A parameter moved to 0.9 stands for the product's sound and is checked again after the undo.
    productOf (ruma)->getParameters()[0]->setValue (0.9f); // its sound

    // Id 4 removes RUMA with four of the five gates: the MIDI in, both sends to SIVO (main and
    // side) and the loop back. Only SIVO to the main out remains, and all of it is one step.
    choose (ruma, 4);
    EXPECT_FALSE (field (ruma).isValid());
    EXPECT_EQ (gateCount(), 1);
    EXPECT_TRUE (gate (keep).isValid());
    EXPECT_EQ (steps(), juce::StringArray ({ "REMOVE RUMA" }));
    // The card disappears only after tick runs the engine's rebuild and the view's timer.
    tick();
    EXPECT_EQ (ditch->cards.size(), 1u);

    // One undo restores the field, all five gates and the parameter value.
    engine->undo.undo();
    EXPECT_TRUE (field (ruma).isValid());
    EXPECT_EQ (gateCount(), 5);
    tick();
    EXPECT_EQ (ditch->cards.size(), 2u);
    ASSERT_NE (productOf (ruma), nullptr);
    EXPECT_FLOAT_EQ (productOf (ruma)->getParameters()[0]->getValue(), 0.9f);
}

TEST_F (DitchCardMenu, AddAfterPutsAnEffectIntoTheChainAsOneStep)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto x = addField ("ZUNO SIVO", effectKind);
    addGate (audioKind, "field:" + ruma, mainOut, 0.3);
    addGate (audioKind, "field:" + ruma, "field:" + x, 0.7);
    showDitch();
    const auto before = engine->rig.createCopy();

    choose (ruma, idOf (menuOf (ruma), "SIVO"));
    EXPECT_EQ (lastStatus(), "ADDED  |  SIVO AFTER RUMA");
    EXPECT_EQ (steps(), juce::StringArray ({ "ADD SIVO AFTER RUMA" }));

    const auto fields = engine->rig.getChildWithName (keys::FIELDS);
    ASSERT_EQ (fields.getNumChildren(), 3);
    // The new field is the third child of FIELDS, after RUMA and x.
    const auto fresh = "field:" + fields.getChild (2)[keys::uid].toString();
    const auto self = "field:" + ruma;
    auto amount = [&] (const juce::String& src, const juce::String& dst) {
        return props::gateAmount.read (findGateBetween (engine->rig, GateKind::audio, src, dst));
    };
    // RUMA's two old gates are gone. The new field takes RUMA at 1.0 and passes it on to the main
    // out at 1.0 and to x at 0.5.
    EXPECT_EQ (gateCount(), 3);
    EXPECT_EQ (amount (self, fresh), 1.0);
    EXPECT_EQ (amount (fresh, mainOut), 1.0);
    EXPECT_EQ (amount (fresh, "field:" + x), 0.5); // it feeds the main out already
    EXPECT_TRUE (gateBetween (self, mainOut).isEmpty());
    EXPECT_TRUE (gateBetween (self, "field:" + x).isEmpty());

    engine->undo.undo();
    // The undo gives back a rig equivalent to the copy taken before the choice, gates and amounts
    // included.
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
}

TEST_F (DitchCardMenu, AddAfterAFieldThatFeedsALoopKeepsTheLoop)
{
    const auto a = addField ("ZUNO SIVO", effectKind);
    const auto b = addField ("ZUNO SIVO", effectKind);
    addGate (audioKind, "field:" + a, "field:" + b);
    gate (addGate (audioKind, "field:" + b, "field:" + a, 0.4)).setProperty (keys::loop, true, nullptr);
    showDitch();

    // Adding after B puts the new field between B and A. The loop flag moves to the new field's
    // gate back to A, and B's gate into the new field is not a loop.
    choose (b, idOf (menuOf (b), "SIVO"));
    const auto fresh = "field:" + engine->rig.getChildWithName (keys::FIELDS).getChild (2)[keys::uid].toString();
    const auto back = findGateBetween (engine->rig, GateKind::audio, fresh, "field:" + a);
    ASSERT_TRUE (back.isValid());
    EXPECT_TRUE (props::gateLoop.readFlag (back));
    EXPECT_FALSE (props::gateLoop.readFlag (findGateBetween (engine->rig, GateKind::audio, "field:" + b, fresh)));
    EXPECT_EQ (steps(), juce::StringArray ({ "ADD SIVO AFTER SIVO" }));
}

TEST_F (DitchCardMenu, DiggingToAPortThatIsOffTurnsItOnFirst)
{
    const auto feva = addField ("ZUNO FEVA", midiProductKind);
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    showDitch();

    // Synth is off, so one choice turns the port on and digs to it. steps lists newest first, so
    // the port came on before the dig. Once the port is on, the item loses its note and sits at
    // index 5, after MIDI TO RUMA.
    choose (feva, idOf (menuOf (feva), "MIDI TO Synth  (TURNS THE PORT ON)"));
    EXPECT_TRUE (portOn (engine->rig, "out", "Synth"));
    EXPECT_EQ (steps(), juce::StringArray ({ "DIG FEVA > MIDI OUT Synth", "MIDI OUT Synth ON" }));
    EXPECT_EQ (texts (menuOf (feva)).indexOf ("MIDI TO Synth"), 5);

    choose (feva, idOf (menuOf (feva), "MIDI TO RUMA"));
    EXPECT_EQ (lastStep(), "DIG FEVA > RUMA");
    EXPECT_TRUE (findGateBetween (engine->rig, GateKind::midi, "field:" + feva, "field:" + ruma).isValid());
}
