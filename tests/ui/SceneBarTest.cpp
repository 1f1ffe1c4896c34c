/*
 * Drives a SceneBar at its header size through direct mouse calls, menu choices and the engine's
 * timer, then checks the rig, undo steps, status lines and painted pixels that result. The
 * fixture's clock lambda lets a test advance a crossover by raising nowMs and then calling the
 * engine's timerCallback. The press and move helpers use y 10 by default, inside the 22-pixel bar,
 * and slotX gives a point inside a slot's zone. itemsOf flattens a menu to strings, so a whole
 * menu, with its ids, ticks and disabled items, compares as one array.
 */
#include "rig/EditFixture.h"
#include "support/MouseEvents.h"
#include "ui/look/Palette.h"
#include "ui/mixer/SceneBar.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A scene bar at its size in the header, on an engine whose crossfade clock the test moves.
class SceneBar : public EditFixture
{
protected:
    SceneBar()
    {
        // The scene engine reads time only through this lambda, so a crossover moves only when a
        // test raises nowMs and runs the timer.
        engine->scenes.now = [this] { return nowMs; };
        // The one field whose level the tests move and read back; its id is kept for level().
        a = addField ("ZUNO RUMA", instrumentKind);
        // The zone table in the first test depends on this width: the arrive key runs from x 358
        // to the right edge at 449.
        bar.setBounds (0, 0, 450, 22);
    }

    // Builds a press whose position and down position are the same point, so the bar sees a fresh
    // click at x.
    void press (int x, juce::ModifierKeys mods = leftButton, int y = 10)
    {
        const juce::Point<float> at { (float) x, (float) y };
        bar.mouseDown (mouseAt (bar, at, mods, at));
    }

    void move (int x, int y = 10)
    {
        const juce::Point<float> at { (float) x, (float) y };
        bar.mouseMove (mouseAt (bar, at, {}, at));
    }

    // Slot 1's zone is x 62 to 93 and the pitch is 36, so slot n's zone starts at 62 + 36 (n - 1);
    // for slot 2 that is 98, and slotX gives 114, 16 px inside it.
    static int slotX (int slot) { return 78 + 36 * (slot - 1); }

    // Separators read as "-", headers as "# text", and other items as "id text", with " (off)"
    // when disabled and " (ticked)" when ticked.
    static juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                items.add ("-");
            else if (item.isSectionHeader)
                items.add ("# " + item.text);
            else
                items.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)")
                           + (item.isTicked ? " (ticked)" : ""));
        }
        return items;
    }

    // Reads the level straight from the rig, so it shows what a call or crossover has written
    // there.
    float level() const { return (float) props::fieldLevel.read (findField (engine->rig, a)); }

    // The colour in the middle of a column of a slot's box as the bar paints it now.
    juce::Colour paintedAt (int x, int y = 4)
    {
        // Snapshots the whole bar each time, so a pixel reflects the state at the moment of the
        // call.
        return bar.createComponentSnapshot (bar.getLocalBounds()).getPixelAt (x, y);
    }

    double nowMs = 1000.0;
    juce::String a;
    juce::StringArray said;
    // said is declared before bar, so it already exists when the bar is built with a callback that
    // adds to it.
    ui::SceneBar bar { *engine, [this] (const juce::String& line) { said.add (line); } };
};

TEST_F (SceneBar, SlotsAndTheArriveKeyHaveTheirZonesAndNothingBetween)
{
    // Pairs of x and the expected zone: slot numbers for slots, 0 for the arrive key, -1 for the
    // margin, the gaps between slots and past the right edge.
    const std::pair<int, int> zones[] {
        { 0, -1 },  { 61, -1 }, { 62, 1 },   { 93, 1 },   { 94, -1 }, { 97, -1 }, { 98, 2 },
        { 314, 8 }, { 345, 8 }, { 346, -1 }, { 357, -1 }, { 358, 0 }, { 449, 0 }, { 450, -1 },
    };
    for (const auto& [x, zone] : zones)
        EXPECT_EQ (bar.zoneAt ({ x, 10 }), zone) << x;
    // Rows just above and just below the bar's 22 pixels belong to no zone.
    EXPECT_EQ (bar.zoneAt ({ 70, -1 }), -1);
    EXPECT_EQ (bar.zoneAt ({ 70, 22 }), -1);

    // A press between two slots does nothing at all.
    press (95);
    // No slot was stored, so the press in the gap reached neither neighbour.
    EXPECT_FALSE (findScene (engine->rig, 1).isValid());
    EXPECT_FALSE (findScene (engine->rig, 2).isValid());
}

TEST_F (SceneBar, ArrivalsReadAsTheyComeIn)
{
    // A negative count reads as NOW, 0 as NEXT BAR, and 0.5 reads as CROSS 0 BARS.
    const std::pair<double, const char*> labels[] {
        { -1.0, "NOW" },         { -0.5, "NOW" },         { 0.0, "NEXT BAR" },     { 1.0, "CROSS 1 BAR" },
        { 2.0, "CROSS 2 BARS" }, { 4.0, "CROSS 4 BARS" }, { 3.0, "CROSS 3 BARS" }, { 0.5, "CROSS 0 BARS" },
    };
    for (const auto& [bars, text] : labels)
        EXPECT_EQ (ui::SceneBar::arriveLabel (bars), text) << bars;

    EXPECT_EQ (itemsOf (bar.arrivalMenu()),
               juce::StringArray ({ "# HOW A SCENE ARRIVES", "1 NOW", "2 NEXT BAR (ticked)", "3 CROSS 1 BAR",
                                    "4 CROSS 2 BARS", "5 CROSS 4 BARS", "6 CROSS 8 BARS" }));
    // 3 bars matches none of the menu's fixed counts, so the menu ticks nothing.
    engine->rig.setProperty (keys::sceneBars, 3.0, nullptr); // from a rig file: no item is ticked
    EXPECT_FALSE (itemsOf (bar.arrivalMenu()).joinIntoString ("|").contains ("ticked"));

    // Chosen without an undo step: undo leaves it as chosen.
    engine->setFieldLevel (a, 0.5f);
    // Id 5 is CROSS 4 BARS in the menu above, so the rig holds 4.0.
    bar.arriveChosen (5);
    EXPECT_EQ ((double) engine->rig[keys::sceneBars], 4.0);
    // The last undoable step is the level change, so undo reverses that and leaves the arrival
    // alone.
    engine->undo.undo();
    EXPECT_EQ ((double) engine->rig[keys::sceneBars], 4.0);
    // Ids 0 and 7 lie outside the menu's 1 to 6 and leave the value as it was.
    bar.arriveChosen (0);
    bar.arriveChosen (7);
    EXPECT_EQ ((double) engine->rig[keys::sceneBars], 4.0);
}

TEST_F (SceneBar, AClickStoresIntoAnEmptySlotAndCallsAStoredOne)
{
    // The slot is empty, so the click stores, and storing also makes the slot the current scene.
    press (slotX (2));
    EXPECT_TRUE (findScene (engine->rig, 2).isValid());
    EXPECT_EQ (statuses.joinIntoString ("\n"), "SCENE 2  |  STORED: EVERY LEVEL, PAN, ON, GATE AND THE MASTER");
    EXPECT_EQ (engine->scenes.current(), 2);

    // SHIFT stores over it; a plain click calls it the rig's way (the next bar; without audio no bar
    // line comes: at once, and said so).
    engine->setFieldLevel (a, 0.5f);
    // With SHIFT the stored slot takes the mix again, capturing level 0.5 as one undo step.
    press (slotX (2), leftWithShift);
    EXPECT_EQ (lastStep(), "STORE SCENE 2");
    engine->setFieldLevel (a, 0.8f);
    press (slotX (2));
    EXPECT_EQ (statuses[statuses.size() - 1], "SCENE 2  |  SCENE 2  |  NOW");
    // The call brought back the stored 0.5 over the 0.8 set just before it.
    EXPECT_FLOAT_EQ (level(), 0.5f);
    EXPECT_EQ (lastStep(), "SCENE 2");

    // Crossing over bars: the slot fills as the scene comes in, and is lit once it is there.
    engine->rig.setProperty (keys::sceneBars, 1.0, nullptr);
    engine->setFieldLevel (a, 1.0f);
    press (slotX (2));
    // With 1 bar set, the call becomes a crossover with scene 2 arriving rather than an immediate
    // change.
    EXPECT_EQ (statuses[statuses.size() - 1], "SCENE 2  |  SCENE 2  |  CROSSING OVER 1 BAR");
    EXPECT_EQ (engine->scenes.arriving(), 2);
    const auto& p = palette();
    // Slot 2's box starts 36 px after slot 1's box at x 63.
    const auto box = 63 + 36;
    nowMs += 1000.0; // half of a bar at 120
    engine->timerCallback();
    EXPECT_NEAR (engine->scenes.progress(), 0.5, 1e-9);
    // Halfway from 1.0 to the stored 0.5 gives 1.0 - 0.5 * 0.5 = 0.75.
    EXPECT_NEAR (level(), 0.75f, 1e-6f);
    // At half progress the fill has passed 10 px into the box but not 22.
    EXPECT_NE (paintedAt (box + 10), p.colours[Palette::well]);
    EXPECT_EQ (paintedAt (box + 22), p.colours[Palette::well]);
    nowMs += 1000.0;
    engine->timerCallback();
    // A second 1000 ms completes the bar, so nothing is arriving and the level sits at the stored
    // 0.5.
    EXPECT_EQ (engine->scenes.arriving(), 0);
    EXPECT_FLOAT_EQ (level(), 0.5f);
    // The lit look is water at alpha 0xd9 over the well colour; the checks below allow 2 per
    // channel of difference from the snapshot.
    const auto lit = p.colours[Palette::well].overlaidWith (p.colours[Palette::water].withAlpha ((juce::uint8) 0xd9));
    const auto shown = paintedAt (box + 22);
    EXPECT_NEAR (shown.getRed(), lit.getRed(), 2);
    EXPECT_NEAR (shown.getGreen(), lit.getGreen(), 2);
    EXPECT_NEAR (shown.getBlue(), lit.getBlue(), 2); // the slot is lit as the current scene
}

TEST_F (SceneBar, ACallThatWaitsForTheBarLineShowsASliver)
{
    // Storing through the engine fills slots 1 and 3 without any click on the bar.
    engine->scenes.store (1);
    engine->scenes.store (3);
    prepare(); // the transport plays with the audio running
    engine->clock.playing = true;
    engine->clock.position = 1.0;
    // Item 3 is CALL IT ON THE NEXT BAR; with the transport playing, the call waits for the bar
    // line.
    bar.slotChosen (1, 3); // on the next bar
    EXPECT_EQ (statuses[statuses.size() - 1], "SCENE 1  |  SCENE 1  |  ON THE NEXT BAR");
    EXPECT_EQ (engine->scenes.arriving(), 1);
    EXPECT_EQ (engine->scenes.progress(), 0.0);
    const auto& p = palette();
    // With progress 0 the box still shows a thin sliver of water at its left edge.
    EXPECT_NE (paintedAt (64), p.colours[Palette::well]);
    EXPECT_EQ (paintedAt (67), p.colours[Palette::well]); // 2.4 px of water from x 63
    // The call lands once the timer runs after the clock moves to 4.0.
    engine->clock.position = 4.0;
    engine->timerCallback();
    EXPECT_EQ (engine->scenes.current(), 1);

    // Items 2 and 4 call now and over 4 bars, whatever arrival the rig holds.
    bar.slotChosen (3, 2);
    EXPECT_EQ (statuses[statuses.size() - 1], "SCENE 3  |  SCENE 3  |  NOW");
    EXPECT_EQ (engine->scenes.current(), 3);
    bar.slotChosen (3, 4);
    EXPECT_EQ (statuses[statuses.size() - 1], "SCENE 3  |  SCENE 3  |  CROSSING OVER 4 BARS");
    engine->clock.playing = false;
}

TEST_F (SceneBar, TheSlotMenuOffersWhatTheSlotHolds)
{
    // An empty slot offers only storing and learning; the program change line has id -1 and is
    // disabled, so it is information only.
    EXPECT_EQ (itemsOf (bar.slotMenu (4)),
               juce::StringArray ({ "# SCENE 4", "1 STORE THE MIX HERE", "-", "7 MIDI LEARN  -  A BUTTON CALLS SCENE 4",
                                    "-1 (PROGRAM CHANGE 4 FROM ANY MIDI IN CALLS IT TOO) (off)" }));
    // Item 1 stores, and a stored slot's header adds the scene's name, here its default.
    bar.slotChosen (4, 1);
    EXPECT_EQ (itemsOf (bar.slotMenu (4)),
               juce::StringArray ({ "# SCENE 4  |  SCENE 4", "1 STORE OVER IT (THE MIX AS IT IS NOW)", "2 CALL IT NOW",
                                    "3 CALL IT ON THE NEXT BAR", "4 CALL IT CROSSING 4 BARS", "5 NAME...",
                                    "6 CLEAR (UNDO BRINGS IT BACK)", "-", "7 MIDI LEARN  -  A BUTTON CALLS SCENE 4",
                                    "-1 (PROGRAM CHANGE 4 FROM ANY MIDI IN CALLS IT TOO) (off)" }));

    // Item 7 starts MIDI learn under the key "scene:4" and sends its prompt through the bar's line
    // callback.
    bar.slotChosen (4, 7);
    EXPECT_EQ (engine->controllers.learning(), "scene:4");
    EXPECT_EQ (said, juce::StringArray ("MIDI LEARN  |  SCENE 4  |  PRESS A BUTTON ON YOUR CONTROLLER"));
}

TEST_F (SceneBar, NamingAndClearingAreOneStepEach)
{
    bar.slotChosen (5, 1);
    const auto steps = stepCount();
    // A blank name and a rename of an empty slot each leave the step count unchanged.
    bar.rename (5, "  ");
    bar.rename (6, "nothing there");
    EXPECT_EQ (stepCount(), steps);

    // The name is trimmed and upper-cased before it is stored.
    bar.rename (5, "  the drop ");
    EXPECT_EQ (findScene (engine->rig, 5)[keys::name].toString(), "THE DROP");
    EXPECT_EQ (lastStep(), "NAME SCENE 5");
    EXPECT_TRUE (bar.tooltipFor (5).startsWith ("SCENE 5: THE DROP. Click: call it (NEXT BAR)."));

    // Cleared: the slot is empty, the rig's current scene stays, and undo brings it back.
    bar.clear (5);
    EXPECT_EQ (lastStep(), "CLEAR SCENE 5");
    EXPECT_FALSE (findScene (engine->rig, 5).isValid());
    // Clearing removes the slot's data but does not change which scene the rig calls current.
    EXPECT_EQ (engine->scenes.current(), 5);
    engine->undo.undo();
    EXPECT_EQ (findScene (engine->rig, 5)[keys::name].toString(), "THE DROP");
    const auto before = stepCount();
    // Clearing an empty slot adds no step.
    bar.clear (6);
    EXPECT_EQ (stepCount(), before);
}

TEST_F (SceneBar, TheTooltipIsComposedWhenThePointerEntersAZone)
{
    // Entering slot 1's zone sets hover and composes its tooltip.
    move (slotX (1));
    EXPECT_EQ (bar.hover, 1);
    EXPECT_EQ (bar.getTooltip(), "SCENE 1 is empty. Click: store the rig's mix here (levels, pans, ON, gates, master)");
    press (slotX (1));
    // The press stored slot 1, but the pointer never left the zone, so the tooltip is not rebuilt
    // and still says empty.
    move (slotX (1) + 3);
    EXPECT_TRUE (bar.getTooltip().contains ("is empty")); // still in the same slot

    move (95); // the gap: no zone, the tip stays
    EXPECT_EQ (bar.hover, -1);
    EXPECT_TRUE (bar.getTooltip().contains ("is empty"));
    // Coming back into the zone composes again and now shows the stored slot's actions.
    move (slotX (1));
    EXPECT_EQ (bar.getTooltip(), "SCENE 1: SCENE 1. Click: call it (NEXT BAR). SHIFT-click: store over it. "
                                 "Right-click: more");
    move (400);
    EXPECT_TRUE (bar.getTooltip().startsWith ("ARRIVE: how a scene comes in."));
    // Leaving the bar clears hover even from inside the arrive key.
    bar.mouseExit (mouseAt (bar, { 400.0f, 30.0f }, {}));
    EXPECT_EQ (bar.hover, -1);
}
} // namespace
