/*
 * Builds and runs the mixer's row of eight macro knobs. The constructor gives each slot a rotary
 * knob, a MAP key and an undo gesture, and wires the knob's turns to the engine's macros and its
 * learn click to the slot's menu. refresh pulls each knob's value and the mapping state back from
 * the engine, and repaints only when a name or count has changed. menu builds the popup with
 * menuFor and sends the chosen item id to chosen, which hands it to the engine's macros, the name
 * dialog or MIDI learn. resized and paint split the width into eight equal cells, with the knob
 * and key at the left of each cell and the name and count to their right.
 */
#include "ui/mixer/MacroRow.h"

#include "model/ControlTarget.h"
#include "model/MacroReads.h"
#include "ui/look/Gestures.h"
#include "ui/look/OnRig.h"
#include "ui/look/Palette.h"
#include "ui/mixer/ChannelStrip.h"
#include "ui/mixer/NameDialog.h"

namespace zuno::brenola::ui
{
namespace
{
    // The number of slots: resized and paint divide the width by it, so it must equal the number
    // of knobs the constructor builds.
    constexpr int slots = 8;

    // Menu item ids start at 1 because chosen treats 0 as a dismissed menu; the fixed items take 1
    // to 6.
    enum MenuItem
    {
        mapItem = 1,
        lowEndItem,
        highEndItem,
        nameItem,
        clearItem,
        learnItem,
        // Each removal item gets this value plus its target's index, so ids from 100 up never
        // collide with the fixed items.
        firstTargetItem = 100
    };

    // For example, 0 gives "NOTHING MAPPED", 1 gives "1 THING" and 3 gives "3 THINGS".
    juce::String countText (int count)
    {
        if (count == 0)
            return "NOTHING MAPPED";
        return juce::String (count) + (count == 1 ? " THING" : " THINGS");
    }
} // namespace

MixerView::MacroRow::MacroRow (MixerView& o) : owner (o)
{
    // Slots are numbered from 1 and pushed in order, so knobs[slot - 1] is always that slot's
    // entry, which knobFor relies on.
    for (int slot = 1; slot <= slots; ++slot)
    {
        Knob entry;
        entry.slot = slot;
        // The knob, key and gesture sit behind unique_ptrs, so the references the lambdas capture
        // stay valid when the entry is moved into the vector.
        entry.knob = std::make_unique<Learnable<juce::Slider>>();
        entry.mapKey = std::make_unique<juce::TextButton> ("MAP");

        auto& knob = *entry.knob;
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (props::macroValue.lo, props::macroValue.hi, 0.001);
        knob.setTooltip ("MACRO " + juce::String (slot)
                         + ": moves everything mapped to it, each between its two ends. Right-click: MAP, AT 0 / AT "
                           "100 = AS NOW, NAME, CLEAR, MIDI LEARN");
        entry.turn = std::make_unique<UndoSteps::Gesture> (owner.engine.steps);
        dragsAreGestures (knob, *entry.turn,
                          [slot] { return ControlTarget::forSlot (ControlTarget::Kind::macro, slot).id(); });
        // The value reaches the engine only while the gesture grants a hold. refresh sets values
        // without notification, so its updates never come back through here.
        knob.onValueChange = [this, slot, &knob, &turn = *entry.turn] {
            if (const auto hold = turn.hold())
                owner.engine.macros.apply (slot, (float) knob.getValue());
        };
        // A learn click on the knob opens the macro's menu at the knob.
        knob.onLearn = [this, slot, &knob] { menu (slot, &knob); };

        auto& key = *entry.mapKey;
        // A click does not toggle the key itself: its lit state comes only from refresh, which
        // reads which slot the engine is mapping.
        key.setClickingTogglesState (false);
        key.setWantsKeyboardFocus (false);
        key.setTooltip ("MAP: then move any control (a level, a pan, a send, the master, or a knob in a product's "
                        "window) and it joins this macro. Click again to stop");
        key.onClick = [this, slot] { mapClicked (slot); };

        addAndMakeVisible (knob);
        addAndMakeVisible (key);
        knobs.push_back (std::move (entry));
    }
    refresh();
}

void MixerView::MacroRow::mapClicked (int slot)
{
    auto& theEngine = owner.engine;
    // A click toggles mapping for this slot. If slot 3 is mapping, a click on 3 passes 0 and stops
    // it, while a click on 5 starts mapping slot 5.
    theEngine.macros.startMapping (theEngine.macros.mapping() == slot ? 0 : slot);
    refresh();
}

void MixerView::MacroRow::refresh()
{
    auto& theEngine = owner.engine;
    juce::String texts;
    for (auto& entry : knobs)
    {
        // A knob the mouse is holding is skipped, so a refresh cannot pull it away from the hand
        // dragging it.
        if (! heldByMouse (*entry.knob))
        {
            const auto macro = theEngine.macros.find (entry.slot, false);
            // A slot whose macro is not found shows 0.
            entry.knob->setValue (macro.isValid() ? props::macroValue.read (macro) : 0.0, juce::dontSendNotification);
        }
        entry.mapKey->setToggleState (theEngine.macros.mapping() == entry.slot, juce::dontSendNotification);
        // The names and counts of all eight slots are collected into one string, so a single
        // comparison decides whether to repaint.
        texts << macroName (theEngine.rig, entry.slot) << "\n"
              << macroTargets (theEngine.rig, entry.slot).size() << "\n";
    }

    // The names and counts change seldom: the row is painted again only when they do.
    if (texts != shownTexts)
    {
        shownTexts = texts;
        repaint();
    }
}

//==================================================================================================
juce::PopupMenu MixerView::MacroRow::menuFor (int slot) const
{
    const auto& theEngine = owner.engine;
    // The menu is built from this list of targets, and menu captures the same list for chosen.
    const auto targets = macroTargets (theEngine.rig, slot);
    const auto mapped = ! targets.isEmpty();

    juce::PopupMenu m;
    m.addSectionHeader (macroName (theEngine.rig, slot));
    m.addItem (mapItem, theEngine.macros.mapping() == slot
                            ? "STOP MAPPING"
                            : "MAP  -  THEN MOVE ANY CONTROL (HERE OR IN A PRODUCT'S WINDOW)");
    // The AT 0 and AT 100 items are disabled when nothing is mapped, as CLEAR is.
    m.addItem (lowEndItem, "AT 0 = EVERYTHING MAPPED, AS IT IS NOW", mapped);
    m.addItem (highEndItem, "AT 100 = EVERYTHING MAPPED, AS IT IS NOW", mapped);
    if (mapped)
    {
        juce::PopupMenu moves;
        // Target i gets item id 100 + i, and chosen maps it back by subtracting firstTargetItem.
        for (int i = 0; i < targets.size(); ++i)
            moves.addItem (firstTargetItem + i, "REMOVE  " + theEngine.macros.label (targets[i]));
        m.addSubMenu ("WHAT IT MOVES (" + juce::String (targets.size()) + ")", moves);
    }
    m.addItem (nameItem, "NAME...");
    m.addItem (clearItem, "CLEAR (UNDO BRINGS IT BACK)", mapped);
    m.addSeparator();
    m.addItem (learnItem, "MIDI LEARN  -  A KNOB ON YOUR CONTROLLER TURNS IT");
    return m;
}

void MixerView::MacroRow::menu (int slot, juce::Component* target)
{
    auto options = juce::PopupMenu::Options();
    // Without a target component the menu uses the default options.
    if (target != nullptr)
        options = options.withTargetComponent (target);
    // The targets are captured when the menu opens, so an item index points into the list the user
    // saw. The SafePointer drops the answer if the row has been deleted while the menu was open.
    showMenuOnRig (owner.engine, menuFor (slot), options,
                   [safe = juce::Component::SafePointer<MacroRow> (this), slot,
                    targets = macroTargets (owner.engine.rig, slot)] (int result) {
                       if (safe != nullptr)
                           safe->chosen (slot, targets, result);
                   });
}

void MixerView::MacroRow::chosen (int slot, const juce::StringArray& targets, int result)
{
    auto& theEngine = owner.engine;
    // A result of 0 means the menu was dismissed, so nothing happens and there is no refresh.
    if (result == 0)
        return;

    if (result >= firstTargetItem)
    {
        const auto index = result - firstTargetItem;
        // An index outside the captured list is ignored.
        if (index >= targets.size())
            return;
        theEngine.macros.unmap (slot, targets[index]);
    }
    else if (result == mapItem)
        theEngine.macros.startMapping (theEngine.macros.mapping() == slot ? 0 : slot);
    else if (result == lowEndItem || result == highEndItem)
        theEngine.macros.setEnd (slot, result == highEndItem);
    else if (result == nameItem)
        showNameDialog ("NAME " + macroName (theEngine.rig, slot), macroName (theEngine.rig, slot),
                        [safe = juce::Component::SafePointer<MacroRow> (this), slot,
                         rig = theEngine.rigOnShow()] (const juce::String& name) {
                            // The rig on show when the dialog opened travels with the answer, so
                            // rename can refuse a name meant for another rig.
                            if (safe != nullptr)
                                safe->rename (slot, name, rig);
                        });
    else if (result == clearItem)
        clear (slot);
    else if (result == learnItem)
    {
        // MIDI learn starts for the macro's control-target id.
        theEngine.controllers.learn (ControlTarget::forSlot (ControlTarget::Kind::macro, slot).id());
        tell (owner.say, "MIDI LEARN  |  " + macroName (theEngine.rig, slot) + "  |  TURN A KNOB ON YOUR CONTROLLER");
    }
    // The row refreshes after every handled choice, so knob values, MAP keys and texts follow the
    // change.
    refresh();
}

void MixerView::MacroRow::rename (int slot, const juce::String& typed)
{
    // This overload compares against the rig on show now, so the rig check always passes.
    rename (slot, typed, owner.engine.rigOnShow());
}

void MixerView::MacroRow::rename (int slot, const juce::String& typed, const RigOnShow& rig)
{
    const auto name = keptName (typed);
    // An empty name after keptName changes nothing.
    if (name.isEmpty())
        return;
    // The name is dropped when the rig on show differs from the one captured when the dialog
    // opened, and the user is told why.
    if (owner.engine.rigOnShow() != rig)
        return tell (owner.say, "NOT NAMED  |  ANOTHER RIG CAME IN WHILE THE NAME WAS TYPED: NAME IT AGAIN");
    owner.engine.macros.name (slot, name);
    refresh();
}

void MixerView::MacroRow::clear (int slot) { owner.engine.macros.clear (slot); }

//==================================================================================================
void MixerView::MacroRow::resized()
{
    // Worked example: a width of 800 gives cells of 100 and an inner width of 92, so the knob
    // column and key width are both 44. A height of 58 gives hh 54 and a key height of 18.
    const auto cell = getWidth() / slots;
    const auto inner = juce::jmax (0, cell - 8);
    const auto knobColumn = juce::jmin (inner, 44);
    const auto keyWidth = juce::jmin (inner - knobColumn, 44);
    const auto hh = juce::jmax (0, getHeight() - 4);
    const auto keyHeight = juce::jmin (hh, 18);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto x0 = (int) i * cell;
        // The knob is a fixed 42 by 42, centred in its column. With hh 54 it sits at y = (54 - 42)
        // / 2 + 2 = 8.
        knobs[i].knob->setBounds (x0 + 4 + (knobColumn - 42) / 2, (hh - 42) / 2 + 2, 42, 42);
        // The key sits at the bottom right of the knob column. With hh 54 and a key height of 18
        // its top is at 38.
        knobs[i].mapKey->setBounds (x0 + knobColumn + 4, hh - keyHeight + 2, keyWidth, keyHeight);
    }
}

void MixerView::MacroRow::paint (juce::Graphics& g)
{
    const auto& rig = owner.engine.rig;
    const auto cell = getWidth() / slots;
    // The text starts 52 pixels into each cell, after the knob, and is 56 narrower than the cell.
    // A cell of 100 gives a text width of 44.
    const auto textWidth = juce::jmax (0, cell - 56);
    const auto hh = juce::jmax (0, getHeight() - 4);
    const auto nameHeight = juce::jmin (hh, 16);

    for (const auto& entry : knobs)
    {
        const auto x = (entry.slot - 1) * cell + 52;
        const auto count = macroTargets (rig, entry.slot).size();

        g.setFont (displayFont (10.5f));
        // A macro with something mapped shows its name in the main text colour, and an empty one
        // in the contrast colour.
        g.setColour (count > 0 ? palette().colours[Palette::mainText] : contrastText());
        g.drawFittedText (macroName (rig, entry.slot), x, 2, textWidth, nameHeight, juce::Justification::centredLeft, 1,
                          0.6f);

        g.setFont (monoFont (10.0f, 0.04f));
        g.setColour (contrastText());
        g.drawFittedText (countText (count), x, nameHeight + 2, textWidth, juce::jmin (hh - nameHeight, 14),
                          juce::Justification::centredLeft, 1, 0.6f);
    }
}
} // namespace zuno::brenola::ui
