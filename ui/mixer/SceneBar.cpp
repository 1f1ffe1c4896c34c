/*
 * Draws the eight scene slots and the ARRIVE key, and turns pointer positions into zones: a slot
 * number 1 to 8, the key (0) or none (-1). A left click stores into or calls a slot. A right click
 * opens a popup menu whose answer comes back later through slotChosen or arriveChosen, each
 * guarded by a SafePointer. Renaming goes through the name dialog and rename, which names the
 * scene only if the rig and the slot's scene are still the ones the dialog was opened for.
 * Repaints come from the scenes announcer and from the rig's ValueTree listener callbacks.
 */
#include "ui/mixer/SceneBar.h"

#include "model/ControlTarget.h"
#include "ui/look/OnRig.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"
#include "ui/mixer/NameDialog.h"

namespace zuno::brenola::ui
{
namespace
{
    // Bounds both zoneAt and the paint loop, so a slot past 8 is neither hit nor drawn.
    constexpr int slots = 8;

    enum SlotItem
    {
        // Ids start at 1 because a dismissed PopupMenu returns 0, which then lands in slotChosen's
        // default case.
        storeItem = 1,
        callNowItem,
        callNextBarItem,
        callCrossingItem,
        nameItem,
        clearItem,
        learnItem
    };

    // Where the zones lie across the bar.
    constexpr int firstSlotX = 62, slotStep = 36, slotHitWidth = 32, arriveX = 358;

    juce::String slotText (int slot) { return juce::String (slot); }
} // namespace

SceneBar::SceneBar (Engine& e, Say s) : engine (e), say (std::move (s))
{
    scenesHeard = engine.scenes.changes.listen ([this] { repaint(); });
    // Registered here and removed in the destructor, so the rig never calls back into a deleted
    // bar.
    engine.rig.addListener (this);
}

SceneBar::~SceneBar() { engine.rig.removeListener (this); }

void SceneBar::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // Any property of a SCENE tree (its name, for one) repaints, but a RIG property repaints only
    // when it is the sceneBars arrival setting.
    if (tree.hasType (keys::SCENE) || (tree.hasType (keys::RIG) && key == keys::sceneBars))
        repaint();
}

void SceneBar::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (keys::SCENE) || child.hasType (keys::SCENES))
        repaint();
}

void SceneBar::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (keys::SCENE) || child.hasType (keys::SCENES))
        repaint();
}

//==================================================================================================
int SceneBar::zoneAt (juce::Point<int> at) const
{
    // The ARRIVE key is tested before the slots. Example: x = 100 gives offset 38, slot 38 / 36 +
    // 1 = 2, and 38 % 36 = 2 < 32, so slot 2. x = 94 gives offset 32 and 32 % 36 = 32, which is
    // not below 32, so it is the gap (none). x = 350 gives slot 9 > 8, so none.
    if (at.y < 0 || at.y >= getHeight())
        return noZone;
    if (at.x >= arriveX && at.x < getWidth())
        return arriveZone;
    const auto offset = at.x - firstSlotX;
    if (offset < 0)
        return noZone;
    const auto slot = offset / slotStep + 1;
    return slot <= slots && offset % slotStep < slotHitWidth ? slot : noZone;
}

juce::Rectangle<float> SceneBar::slotBox (int slot) const
{
    // The drawn box starts at 63 + 36 × (slot - 1) and is 30 wide, so it sits one pixel inside its
    // 32-wide hit zone, which starts at 62.
    return { (float) (63 + slotStep * (slot - 1)), 1.0f, 30.0f, (float) juce::jmax (getHeight() - 2, 0) };
}

juce::String SceneBar::arriveLabel (double bars)
{
    // Negative means NOW and zero means NEXT BAR. Any other value is cut to an int for the text,
    // so 2.0 reads "CROSS 2 BARS" and 1.0 reads "CROSS 1 BAR".
    if (bars < 0.0)
        return "NOW";
    if (bars == 0.0)
        return "NEXT BAR";
    return "CROSS " + juce::String ((int) bars) + (bars == 1.0 ? " BAR" : " BARS");
}

juce::String SceneBar::tooltipFor (int zone) const
{
    if (zone == arriveZone)
        return "ARRIVE: how a scene comes in. NOW, ON THE NEXT BAR, or crossing over 1 / 2 / 4 / 8 bars (it blends)";
    const auto scene = findScene (engine.rig, zone);
    if (! scene.isValid())
        return "SCENE " + slotText (zone)
               + " is empty. Click: store the rig's mix here (levels, pans, ON, gates, "
                 "master)";
    return "SCENE " + slotText (zone) + ": " + scene[keys::name].toString() + ". Click: call it ("
           + arriveLabel (props::sceneBars.read (engine.rig)) + "). SHIFT-click: store over it. Right-click: more";
}

//==================================================================================================
void SceneBar::mouseMove (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.getPosition());
    // Work happens only when the zone changes. Moving into none leaves the old tooltip text in
    // place but still repaints to clear the hover outline.
    if (zone == hover)
        return;
    hover = zone;
    if (zone != noZone)
        setTooltip (tooltipFor (zone));
    repaint();
}

void SceneBar::mouseExit (const juce::MouseEvent&)
{
    hover = noZone;
    repaint();
}

void SceneBar::mouseDown (const juce::MouseEvent& e)
{
    const auto zone = zoneAt (e.getPosition());
    if (zone == arriveZone)
        return arriveMenu();
    if (zone == noZone)
        return;

    if (e.mods.isPopupMenu())
        return menu (zone);
    // An empty slot always stores, whatever the modifiers. A stored one is called with the
    // one-argument call, leaving the arrival to the scenes model.
    if (! findScene (engine.rig, zone).isValid() || e.mods.isShiftDown())
        engine.scenes.store (zone);
    else
        engine.scenes.call (zone);
    repaint();
}

//==================================================================================================
juce::PopupMenu SceneBar::slotMenu (int slot) const
{
    const auto scene = findScene (engine.rig, slot);
    const auto stored = scene.isValid();

    juce::PopupMenu m;
    m.addSectionHeader ("SCENE " + slotText (slot)
                        + (stored ? "  |  " + scene[keys::name].toString() : juce::String()));
    m.addItem (storeItem, stored ? "STORE OVER IT (THE MIX AS IT IS NOW)" : "STORE THE MIX HERE");
    if (stored)
    {
        m.addItem (callNowItem, "CALL IT NOW");
        m.addItem (callNextBarItem, "CALL IT ON THE NEXT BAR");
        m.addItem (callCrossingItem, "CALL IT CROSSING 4 BARS");
        m.addItem (nameItem, "NAME...");
        m.addItem (clearItem, "CLEAR (UNDO BRINGS IT BACK)");
    }
    m.addSeparator();
    m.addItem (learnItem, "MIDI LEARN  -  A BUTTON CALLS SCENE " + slotText (slot));
    // Id -1 and disabled: a note that cannot be chosen.
    m.addItem (-1, "(PROGRAM CHANGE " + slotText (slot) + " FROM ANY MIDI IN CALLS IT TOO)", false);
    return m;
}

void SceneBar::menu (int slot)
{
    showMenuOnRig (engine, slotMenu (slot), juce::PopupMenu::Options().withMousePosition(),
                   [safe = juce::Component::SafePointer<SceneBar> (this), slot] (int result) {
                       if (safe != nullptr)
                           safe->slotChosen (slot, result);
                   });
}

void SceneBar::slotChosen (int slot, int result)
{
    switch (result)
    {
        case storeItem: engine.scenes.store (slot); break;
        case callNowItem: engine.scenes.call (slot, -1.0); break;
        case callNextBarItem: engine.scenes.call (slot, 0.0); break;
        case callCrossingItem: engine.scenes.call (slot, 4.0); break;
        case nameItem:
            // The rig on show and the slot's scene tree are captured now, at opening, so rename
            // can refuse the name if either has changed by the time the dialog answers.
            showNameDialog ("NAME SCENE " + slotText (slot), findScene (engine.rig, slot)[keys::name].toString(),
                            [safe = juce::Component::SafePointer<SceneBar> (this), slot, rig = engine.rigOnShow(),
                             scene = findScene (engine.rig, slot)] (const juce::String& name) {
                                if (safe != nullptr)
                                    safe->rename (slot, name, rig, scene);
                            });
            break;
        case clearItem: clear (slot); break;
        case learnItem:
            engine.controllers.learn (ControlTarget::forSlot (ControlTarget::Kind::scene, slot).id());
            tell (say, "MIDI LEARN  |  SCENE " + slotText (slot) + "  |  PRESS A BUTTON ON YOUR CONTROLLER");
            break;
        // A dismissed menu (0) or an unknown id returns here without a repaint.
        default: return;
    }
    repaint();
}

void SceneBar::rename (int slot, const juce::String& typed)
{
    // Compares against the rig and scene as they are now, so in practice only a blank name stops
    // it.
    rename (slot, typed, engine.rigOnShow(), findScene (engine.rig, slot));
}

void SceneBar::rename (int slot, const juce::String& typed, const RigOnShow& rig, const juce::ValueTree& scene)
{
    const auto name = keptName (typed);
    if (name.isEmpty())
        return;
    // A blank name is rejected first, silently. The two staleness checks after it tell the user
    // why nothing was named.
    if (engine.rigOnShow() != rig)
        return tell (say, "NOT NAMED  |  ANOTHER RIG CAME IN WHILE THE NAME WAS TYPED: NAME IT AGAIN");
    if (findScene (engine.rig, slot) != scene)
        return tell (say,
                     "NOT NAMED  |  SCENE " + slotText (slot) + " CHANGED WHILE THE NAME WAS TYPED: NAME IT AGAIN");
    engine.scenes.name (slot, name);
    repaint();
}

void SceneBar::clear (int slot) { engine.scenes.clear (slot); }

//==================================================================================================
juce::PopupMenu SceneBar::arrivalMenu() const
{
    const auto now = props::sceneBars.read (engine.rig);
    juce::PopupMenu m;
    m.addSectionHeader ("HOW A SCENE ARRIVES");
    // Item ids are the index plus one, so a dismissal (0) never maps to an arrival. The entry
    // equal to the current setting is ticked.
    for (int i = 0; i < (int) std::size (arrivals); ++i)
        m.addItem (i + 1, arriveLabel (arrivals[i]), true, arrivals[i] == now);
    return m;
}

void SceneBar::arriveMenu()
{
    showMenuOnRig (engine, arrivalMenu(), juce::PopupMenu::Options().withMousePosition(),
                   [safe = juce::Component::SafePointer<SceneBar> (this)] (int result) {
                       if (safe != nullptr)
                           safe->arriveChosen (result);
                   });
}

void SceneBar::arriveChosen (int result)
{
    // Rejects 0 (dismissed) and any id past the list before indexing arrivals[result - 1].
    if (result < 1 || result > (int) std::size (arrivals))
        return;
    engine.scenes.setArrival (arrivals[result - 1]);
    repaint();
}

//==================================================================================================
void SceneBar::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto w = getWidth(), h = getHeight();

    g.setFont (sansFont (14.0f));
    g.setColour (contrastText());
    g.drawText ("SCENES", 0, 0, 58, h, juce::Justification::centredRight, true);

    for (int slot = 1; slot <= slots; ++slot)
    {
        const auto r = slotBox (slot);
        const auto stored = findScene (engine.rig, slot).isValid();
        const auto arriving = engine.scenes.arriving() == slot;
        // A slot that is arriving is never also drawn as current, even if the model reports both.
        const auto current = ! arriving && engine.scenes.current() == slot;

        g.setColour (p.colours[Palette::well]);
        g.fillRoundedRectangle (r, 3.0f);
        if (arriving)
        {
            g.setColour (p.colours[Palette::water].withAlpha ((juce::uint8) 0x8c));
            // The fill grows with progress but never drops below 8% of the 30 px box: progress 0.5
            // gives 15 px, and progress 0 still gives 2.4 px.
            g.fillRoundedRectangle (r.withWidth (juce::jmax ((float) engine.scenes.progress(), 0.08f) * 30.0f), 3.0f);
        }
        else if (current)
        {
            g.setColour (p.colours[Palette::water].withAlpha ((juce::uint8) 0xd9));
            g.fillRoundedRectangle (r, 3.0f);
        }

        // The outline colour follows a priority: hover first, then water for a stored slot, then
        // rule for an empty one.
        g.setColour (p.colours[hover == slot ? Palette::mainText : (stored ? Palette::water : Palette::rule)]);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);

        g.setFont (monoFont (11.0f, 0.04f));
        // The current slot is filled with water, so its number is drawn in the well colour to
        // stand out against it.
        g.setColour (current ? p.colours[Palette::well] : (stored ? p.colours[Palette::mainText] : contrastText()));
        g.drawText (slotText (slot), r, juce::Justification::centred, true);
    }

    // The key starts at 359, one pixel inside the ARRIVE hit zone that begins at arriveX (358),
    // and shrinks to zero width on a narrow bar.
    const juce::Rectangle<int> key { 359, 1, juce::jmax (w - 360, 0), juce::jmax (h - 2, 0) };
    drawKey (g, key.toFloat(), hover == arriveZone);
    g.setFont (sansFont (14.0f));
    g.setColour (paletteColour (Palette::mainText, 0xd9));
    g.drawFittedText (arriveLabel (props::sceneBars.read (engine.rig)), key, juce::Justification::centred, 1, 0.7f);
}
} // namespace zuno::brenola::ui
