/*
 * Drives the mixer's macro row through MixerFixture, which adds two instrument fields and builds
 * the mixer. Tests press its MAP keys, read its menus, and pass item IDs to chosen, then check the
 * engine's rig, undo step names and status lines. The IDs the tests rely on are: 1 toggles
 * mapping, 2 and 3 set the 0 and 100 ends, 5 clears, 6 arms MIDI learn, 0 is a dismissed menu, and
 * 100 + i removes entry i of the target list passed in. itemsOf flattens a menu to texts so whole
 * menus can be compared as arrays.
 */
#include "model/MacroReads.h"
#include "ui/MixerFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class MacroRow : public MixerFixture
{
protected:
    MacroRow()
    {
        // The fields' uids are kept in a and b. Step and menu texts show the fields as RUMA and
        // VELDAN.
        a = addField ("ZUNO RUMA", instrumentKind);
        b = addField ("ZUNO VELDAN", instrumentKind);
        mixer = makeMixer();
        // row points into the mixer and stays valid only as long as mixer holds that view.
        row = mixer->macros.get();
    }

    // The texts of a menu's items, with "(off)" after a disabled one and "(sub)" after a submenu.
    static juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        // Without the second iterator argument, only the top level is read: a submenu shows as
        // "(sub)" and is not entered.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                items.add ("-");
            else if (item.isSectionHeader)
                items.add ("# " + item.text);
            else
                items.add (item.text + (item.subMenu != nullptr ? " (sub)" : "") + (item.isEnabled ? "" : " (off)"));
        }
        return items;
    }

    std::unique_ptr<ui::MixerView> mixer;
    ui::MixerView::MacroRow* row = nullptr;
    juce::String a, b;
};

TEST_F (MacroRow, AFreshRigHasEightMacrosAtZeroWithNothingMapped)
{
    ASSERT_EQ (row->knobs.size(), 8u);
    for (int slot = 1; slot <= 8; ++slot)
    {
        // knobFor takes a 1-based slot.
        auto& knob = row->knobFor (slot);
        EXPECT_EQ (knob.slot, slot);
        EXPECT_EQ (knob.knob->getValue(), 0.0);
        EXPECT_FALSE (knob.mapKey->getToggleState());
        EXPECT_EQ (macroName (engine->rig, slot), "MACRO " + juce::String (slot));
    }
    // With nothing mapped, the two AT items and CLEAR are disabled, and there is no WHAT IT MOVES
    // item.
    EXPECT_EQ (itemsOf (row->menuFor (4)),
               juce::StringArray ({ "# MACRO 4", "MAP  -  THEN MOVE ANY CONTROL (HERE OR IN A PRODUCT'S WINDOW)",
                                    "AT 0 = EVERYTHING MAPPED, AS IT IS NOW (off)",
                                    "AT 100 = EVERYTHING MAPPED, AS IT IS NOW (off)", "NAME...",
                                    "CLEAR (UNDO BRINGS IT BACK) (off)", "-",
                                    "MIDI LEARN  -  A KNOB ON YOUR CONTROLLER TURNS IT" }));

    // Cells of 125 px: the knob at the cell's left, the MAP key under the texts.
    EXPECT_EQ (row->knobFor (1).knob->getBounds(), juce::Rectangle<int> (5, 8, 42, 42));
    // Slot 2's cell starts at 125, so its MAP key sits at 125 + 48 = 173.
    EXPECT_EQ (row->knobFor (2).mapKey->getBounds(), juce::Rectangle<int> (173, 38, 44, 18));
}

TEST_F (MacroRow, MapLightsTheSlotBeingMappedAndMovesTheLight)
{
    // The MAP key starts mapping its slot and posts a status naming it.
    click (*row->knobFor (3).mapKey);
    EXPECT_EQ (engine->macros.mapping(), 3);
    EXPECT_TRUE (row->knobFor (3).mapKey->getToggleState());
    EXPECT_TRUE (statuses[statuses.size() - 1].startsWith ("MAP  |  MACRO 3  |  MOVE ANY CONTROL"));

    click (*row->knobFor (5).mapKey);
    EXPECT_FALSE (row->knobFor (3).mapKey->getToggleState());
    EXPECT_TRUE (row->knobFor (5).mapKey->getToggleState());
    // Clicking the lit key again stops mapping, leaving mapping() at 0.
    click (*row->knobFor (5).mapKey);
    EXPECT_EQ (engine->macros.mapping(), 0);
    for (auto& knob : row->knobs)
        EXPECT_FALSE (knob.mapKey->getToggleState());

    EXPECT_EQ (itemsOf (row->menuFor (2))[1], "MAP  -  THEN MOVE ANY CONTROL (HERE OR IN A PRODUCT'S WINDOW)");
    // Item 1 does what the MAP key does, and its text becomes STOP MAPPING while that slot maps.
    row->chosen (2, {}, 1);
    EXPECT_EQ (engine->macros.mapping(), 2);
    EXPECT_EQ (itemsOf (row->menuFor (2))[1], "STOP MAPPING");
    row->chosen (2, {}, 1);
    EXPECT_EQ (engine->macros.mapping(), 0);
}

TEST_F (MacroRow, WhatAMacroMovesIsListedRemovedSetAtItsEndsAndCleared)
{
    for (const auto& uid : { a, b })
    {
        // Each field's level is mapped separately: MAP, a move of the control, then the engine's
        // tick.
        click (*row->knobFor (1).mapKey);
        drag (stripOf (*mixer, uid)->level, { 30.0f });
        engine->timerCallback(); // the engine maps the control it saw move
    }
    const auto targets = macroTargets (engine->rig, 1);
    ASSERT_EQ (targets.size(), 2);

    const auto items = itemsOf (row->menuFor (1));
    EXPECT_TRUE (items.contains ("WHAT IT MOVES (2) (sub)"));
    EXPECT_TRUE (items.contains ("AT 0 = EVERYTHING MAPPED, AS IT IS NOW"));
    EXPECT_TRUE (items.contains ("CLEAR (UNDO BRINGS IT BACK)"));
    juce::StringArray removes;
    const auto menu = row->menuFor (1);
    // true enters submenus, so the REMOVE items under WHAT IT MOVES are found.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text.startsWith ("REMOVE  "))
            removes.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    // The REMOVE IDs are 100 plus the target's index, in the order macroTargets gives them.
    EXPECT_EQ (removes, juce::StringArray ({ "100 REMOVE  RUMA LEVEL", "101 REMOVE  VELDAN LEVEL" }));

    // The ends as the mix is now, each one step.
    row->chosen (1, targets, 3);
    EXPECT_EQ (lastStep(), "MACRO 1 AT 100 = AS NOW");
    engine->setFieldLevel (a, 0.0f);
    // The 0 end is taken after a's level moved to 0, as its own undo step.
    row->chosen (1, targets, 2);
    EXPECT_EQ (lastStep(), "MACRO 1 AT 0 = AS NOW");

    // An item past the kept list does nothing; one inside it removes that target.
    const auto steps = stepCount();
    // 102 is past the two kept targets, so no step is added.
    row->chosen (1, targets, 102);
    EXPECT_EQ (stepCount(), steps);
    row->chosen (1, targets, 101);
    EXPECT_EQ (lastStep(), "UNMAP VELDAN LEVEL");
    EXPECT_EQ (macroTargets (engine->rig, 1), juce::StringArray (targets[0]));
    // Undo brings VELDAN back so CLEAR below has both targets.
    engine->undo.undo();

    // CLEAR: one step; the macro keeps its name and value, and undo brings the targets back.
    row->rename (1, "  swell ");
    // The value is set to 0.5 to show that CLEAR leaves it where it was.
    engine->macros.apply (1, 0.5f);
    // The step is named from the macro's name, which rename made SWELL.
    row->chosen (1, targets, 5);
    EXPECT_EQ (lastStep(), "CLEAR SWELL");
    EXPECT_TRUE (macroTargets (engine->rig, 1).isEmpty());
    EXPECT_EQ (macroName (engine->rig, 1), "SWELL");
    EXPECT_EQ ((double) engine->macros.find (1, false)[keys::value], 0.5);
    engine->undo.undo();
    EXPECT_EQ (macroTargets (engine->rig, 1), targets);

    // Clearing a macro the rig does not have does nothing.
    const auto before = stepCount();
    // Slot 7 was never made in the rig.
    row->clear (7);
    EXPECT_EQ (stepCount(), before);
}

// A field, a knob of its product or a send that has left the rig (REMOVE, undone by UNDO) stays
// mapped, named as it was; one this program never saw in the rig (it came so in a file) is "?".
TEST_F (MacroRow, WhatAMacroMovesIsNamedAsItWasOnceItHasLeftTheRig)
{
    // A send from field a to field b, so a gate amount can be mapped.
    const auto send = addGate (audioKind, "field:" + a, "field:" + b, 0.5);
    // Field level, product knob 3, gate amount, and a field the rig never had.
    for (const auto& target : { "field:" + a + ":level", "param:" + a + ":3", "gate:" + send + ":amount",
                                juce::String ("field:nowhere:pan") })
    {
        engine->macros.startMapping (1);
        engine->macros.map (target);
    }
    // Field a leaves after its targets were mapped.
    engine->removeField (a);
    const auto targets = macroTargets (engine->rig, 1);
    ASSERT_EQ (targets.size(), 4);

    juce::StringArray removes;
    const auto menu = row->menuFor (1);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text.startsWith ("REMOVE  "))
            removes.add (it.getItem().text);
    EXPECT_EQ (removes, juce::StringArray ({ "REMOVE  RUMA LEVEL", "REMOVE  RUMA KNOB 3",
                                             "REMOVE  GATE RUMA > VELDAN AMOUNT", "REMOVE  ? PAN" }));
    // ID 100 removes targets[0]; the step uses the name the target was kept under.
    row->chosen (1, targets, 100);
    EXPECT_EQ (lastStep(), "UNMAP RUMA LEVEL");
}

TEST_F (MacroRow, ANameIsKeptTrimmedInCapitalsInOneStepAndABlankOneIsRefused)
{
    const auto steps = stepCount();
    // A blank name, even after trimming, adds no step.
    row->rename (2, "   ");
    EXPECT_EQ (stepCount(), steps);
    row->rename (2, "  big wash  ");
    EXPECT_EQ (macroName (engine->rig, 2), "BIG WASH");
    EXPECT_EQ (lastStep(), "NAME MACRO 2");
    EXPECT_EQ (stepCount(), steps + 1);
    // The menu header shows the new name.
    EXPECT_EQ (itemsOf (row->menuFor (2))[0], "# BIG WASH");
}

TEST_F (MacroRow, LearnArmsTheMacroWithoutAMenu)
{
    // ID 6 arms learning as "macro:2" and says so once, with no menu.
    row->chosen (2, {}, 6);
    EXPECT_EQ (engine->controllers.learning(), "macro:2");
    EXPECT_EQ (said, juce::StringArray ("MIDI LEARN  |  MACRO 2  |  TURN A KNOB ON YOUR CONTROLLER"));

    // ID 0 says nothing further.
    row->chosen (2, {}, 0); // dismissed
    EXPECT_EQ (said.size(), 1);
}

TEST_F (MacroRow, ADragOfAKnobIsOneStepAndTheTickLeavesAHeldKnobAlone)
{
    click (*row->knobFor (1).mapKey);
    drag (stripOf (*mixer, a)->level, { 30.0f });
    engine->timerCallback();
    ASSERT_EQ (macroTargets (engine->rig, 1).size(), 1);
    const auto steps = stepCount();

    // A change from elsewhere in the middle of the drag (a controller, say) leaves the knob.
    auto& knob = *row->knobFor (1).knob;
    bool once = true;
    // The callback runs during the drag. On its first run it sets the macro's value to 0.9 with no
    // undo, as a change from elsewhere would. The mixer's tick must then leave the held knob where
    // the drag put it.
    drag (knob, { 10.0f, 20.0f, 40.0f }, [&] {
        const auto value = knob.getValue();
        if (std::exchange (once, false))
            engine->macros.find (1, true).setProperty (keys::value, 0.9, nullptr);
        mixer->timerCallback();
        EXPECT_EQ (knob.getValue(), value);
    });
    // The whole drag is one step, and the dragged value, not 0.9, is what is kept.
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (lastStep(), "MACRO 1");
    EXPECT_NEAR ((double) engine->macros.find (1, false)[keys::value], 0.16, 1e-6);
    // Once released, the tick shows the stored value.
    mixer->timerCallback();
    EXPECT_NEAR (knob.getValue(), 0.16, 1e-6);
}

TEST_F (MacroRow, TheMasterFaderMakesOneStepADragAndReadsItsLevel)
{
    auto& master = *mixer->master;
    const auto steps = stepCount();
    // Three moves make one step.
    drag (master.level, { 10.0f, 30.0f, 60.0f });
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (lastStep(), "MASTER LEVEL");
    EXPECT_NE (props::masterLevel.read (engine->rig), 1.0);

    // A double-click puts the level back to 1.0 (0.0 dB) as a step of its own.
    doubleClick (master.level);
    EXPECT_EQ (props::masterLevel.read (engine->rig), 1.0);
    EXPECT_EQ (stepCount(), steps + 2);
    EXPECT_EQ (ui::levelText (master.level.getValue()), "0.0 dB");

    // 1.25 is 20 * log10(1.25), about 1.94 dB, which reads "+1.9 dB" once the tick shows it.
    engine->setMasterLevel (1.25f);
    mixer->timerCallback();
    EXPECT_EQ (ui::levelText (master.level.getValue()), "+1.9 dB");
}
} // namespace
