/*
 * Builds a gate's popup menu from the rig and carries out whatever item is chosen from it.
 * gateMenu reads the gate and adds items whose ids come from gateItems: a MIDI gate gets shape,
 * zone, channel and transposition items, and an audio gate gets an amount list. showGateMenuImpl
 * shows the menu through showMenuOnRig and passes the chosen id to chooseFromGateMenu, which looks
 * the gate up again by its uid, because the rig may change while the menu is open. The two split
 * items wait for the next key played and only then set the zone, in splitAt.
 */
#include "ui/views/GateMenu.h"

#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "ui/look/OnRig.h"
#include "ui/views/MidiGateEditor.h"
#include "ui/views/NoteNames.h"

namespace zuno::brenola::ui
{
namespace
{
    // The percentages in the AMOUNT submenu; each becomes item id amount + the value, so 75 % is
    // item 175.
    constexpr int amountSteps[] { 100, 75, 50, 35, 25, 10 };
    // The semitone shifts in TRANSPOSE; each item id is transpose + t, so -24 gives 424 and +24
    // gives 472, both inside the 400..499 range that chooseFromGateMenu tests for.
    constexpr int transpositions[] { 24, 12, 7, 5, 0, -5, -7, -12, -24 };
    // MIDI note numbers that bound the zones: the whole keyboard is 0..127 and middle C is 60.
    constexpr int bottomKey = 0, middleC = 60, topKey = 127;

    // The heading "source > destination", built from the engine's labels for both endpoints.
    juce::String routeLabel (const Engine& engine, const juce::ValueTree& gate)
    {
        return engine.endpointLabel (gate[keys::src].toString()) + " > "
               + engine.endpointLabel (gate[keys::dst].toString());
    }

    juce::String transposeText (int t)
    {
        // Only positive shifts need a sign added, since a negative number already prints its
        // minus: 12 becomes "+12  (AN OCTAVE)", while -7 stays "-7".
        auto text = t > 0 ? "+" + juce::String (t) : juce::String (t);
        if (t == 24 || t == -24)
            text << "  (TWO OCTAVES)";
        else if (t == 12 || t == -12)
            text << "  (AN OCTAVE)";
        return text;
    }

    // Sets the gate's zone from the key played and says where the split went; a gate filled in
    // while the split waited is left alone, and the line says so.
    void splitAt (Engine& engine, const juce::String& gateUid, bool belowTheKey, int note, const Say& say)
    {
        const auto name = noteName (note);
        if (! findGate (engine.rig, gateUid).isValid())
        {
            tell (say, "SPLIT  |  AT " + name + "  |  THE GATE IS GONE: NOTHING CHANGED");
            return;
        }
        // Only the lowest and highest keys are replaced; the rest of the shape read here goes back
        // unchanged.
        auto shape = gateShape (engine.rig, gateUid);
        shape.lowest = belowTheKey ? bottomKey : note;
        // For example, key 60 gives a zone of 0..59 for BELOW and 60..127 for FROM. The jmax stops
        // highest from dropping under 0 when the key played is 0.
        shape.highest = belowTheKey ? juce::jmax (note - 1, bottomKey) : topKey;
        engine.setGateShape (gateUid, shape, "SPLIT AT " + name);
        tell (say, "SPLIT  |  AT " + name);
    }
} // namespace

juce::PopupMenu gateMenu (Engine& engine, const juce::String& gateUid)
{
    using namespace gateItems;
    juce::PopupMenu menu;
    const auto gate = findGate (engine.rig, gateUid);
    // A gate that is gone yields an empty menu, and showGateMenuImpl then shows nothing.
    if (! gate.isValid())
        return menu;

    menu.addSectionHeader ("GATE  " + routeLabel (engine, gate));
    // The label follows the gate's state at build time, and the show path passes that same state
    // on as shownOpen.
    menu.addItem (openOrClose, props::gateOn.readFlag (gate) ? "CLOSE (ITS AMOUNT STAYS)" : "OPEN");

    // MIDI gates return early, so they never offer AMOUNT or amount learning.
    if (gateKindOf (gate[keys::kind].toString()) == GateKind::midi)
    {
        menu.addItem (shape, "SHAPE IT...  (ZONE, VELOCITY LAYER, OCTAVE STACK, CHANNEL IN / OUT)");

        juce::PopupMenu zone;
        zone.addItem (allKeys, "ALL KEYS");
        zone.addItem (belowMiddleC, "BELOW MIDDLE C  (" + noteName (bottomKey) + " .. " + noteName (middleC - 1) + ")");
        zone.addItem (middleCAndUp, "MIDDLE C AND UP  (" + noteName (middleC) + " .. " + noteName (topKey) + ")");
        zone.addItem (splitBelowNextKey, "SPLIT: EVERYTHING BELOW THE NEXT KEY YOU PLAY");
        zone.addItem (splitFromNextKey, "SPLIT: THE NEXT KEY YOU PLAY AND UP");
        menu.addSubMenu ("ZONE (A SPLIT)", zone);

        // Channel 0 means every channel and 1..16 means a single one; the current choice is
        // ticked. Item ids run from 300 to 316.
        const auto current = props::gateChannel.readInt (gate);
        juce::PopupMenu channels;
        channels.addItem (channel, "EVERY CHANNEL", true, current == 0);
        for (int n = 1; n <= 16; ++n)
            channels.addItem (channel + n, "ONLY CHANNEL " + juce::String (n), true, current == n);
        menu.addSubMenu ("CHANNEL IN", channels);

        // A tick appears only when the stored transposition is one of the listed steps.
        const auto semitones = props::gateTranspose.readInt (gate);
        juce::PopupMenu transposing;
        for (const auto t : transpositions)
            transposing.addItem (transpose + t, transposeText (t), true, semitones == t);
        menu.addSubMenu ("TRANSPOSE", transposing);

        menu.addItem (fillIn, "FILL IN (REMOVE THIS GATE)");
        menu.addSeparator();
        menu.addItem (learnOpen, "MIDI LEARN  -  OPEN / CLOSE");
        return menu;
    }

    // The amount in whole percent, as the single-precision value the knobs move.
    const auto percent = juce::roundToInt ((float) props::gateAmount.read (gate) * 100.0f);
    juce::PopupMenu amounts;
    // Comparing in whole percent lets a stored amount such as 0.5 tick its step (50) despite float
    // rounding.
    for (const auto a : amountSteps)
        amounts.addItem (amount + a, juce::String (a) + " %", true, percent == a);
    menu.addSubMenu ("AMOUNT", amounts);
    menu.addItem (fillIn, "FILL IN (REMOVE THIS GATE)");
    menu.addSeparator();
    menu.addItem (learnAmount, "MIDI LEARN  -  AMOUNT");
    menu.addItem (learnOpen, "MIDI LEARN  -  OPEN / CLOSE");
    return menu;
}

bool gateIsOpen (const Engine& engine, const juce::String& gateUid)
{
    return props::gateOn.readFlag (findGate (engine.rig, gateUid));
}

void chooseFromGateMenu (Engine& engine, const juce::String& gateUid, bool shownOpen, int result, const Say& say)
{
    using namespace gateItems;
    if (result == 0) // dismissed, also when the program ends with the menu open
        return;
    const auto gate = findGate (engine.rig, gateUid);
    if (! gate.isValid())
        return;

    // Builds the control target id from the gate uid and the control, arms learning on it, and
    // tells the user which control is waiting and what to move.
    auto learn = [&] (ControlTarget::Control what, const char* hint) {
        const auto target = ControlTarget::forGate (gateUid, what).id();
        engine.controllers.learn (target);
        tell (say, "MIDI LEARN  |  " + engine.controllers.label (target) + "  |  " + hint);
    };

    if (result == openOrClose) // CLOSE on a gate closed meanwhile changes nothing, and OPEN the same
        engine.setGateOpen (gateUid, ! shownOpen);
    else if (result == fillIn)
        engine.fillInGate (gateUid);
    else if (result == learnAmount)
        learn (ControlTarget::Control::amount, "MOVE A KNOB OR FADER ON YOUR CONTROLLER");
    else if (result == learnOpen)
        learn (ControlTarget::Control::on, "PRESS A BUTTON ON YOUR CONTROLLER");
    else if (result == shape)
        showMidiGateEditor (engine, gateUid, say);
    else if (result >= amount && result <= amount + 100)
    {
        // For example, id 135 becomes 0.35. Picking an amount also opens a closed gate; gate here
        // is the tree as it was looked up before the amount changed.
        engine.setGateAmount (gateUid, (float) (result - amount) / 100.0f);
        if (! props::gateOn.readFlag (gate))
            engine.setGateOpen (gateUid, true);
    }
    else if (result >= channel && result <= channel + 16)
        engine.setGateChannelTranspose (gateUid, result - channel, props::gateTranspose.readInt (gate));
    else if (result >= 400 && result <= 499)
        engine.setGateChannelTranspose (gateUid, props::gateChannel.readInt (gate), result - transpose);
    else if (result >= allKeys && result <= middleCAndUp)
    {
        // Ids 500..502 map to all keys (0..127), below middle C (0..59) and middle C and up
        // (60..127); the other parts of the shape are kept.
        auto zone = gateShape (engine.rig, gateUid);
        zone.lowest = result == middleCAndUp ? middleC : bottomKey;
        zone.highest = result == belowMiddleC ? middleC - 1 : topKey;
        engine.setGateShape (gateUid, zone, "ZONE " + routeLabel (engine, gate));
    }
    else if (result == splitBelowNextKey || result == splitFromNextKey)
    {
        // The menu returns at once; the zone changes only when a key arrives, inside splitAt.
        tell (say, "SPLIT  |  PLAY THE KEY WHERE THE SPLIT GOES");
        // The engine outlives its own key slot, and the status line guards itself.
        engine.controllers.awaitNextKey ([&engine, gateUid, below = result == splitBelowNextKey, say] (int note) {
            // The callback holds the uid and its own copy of say, so splitAt finds the gate afresh
            // and can report that it has gone.
            splitAt (engine, gateUid, below, note, say);
        });
    }
}

void showGateMenuImpl (Engine& engine, const juce::String& gateUid, Say say)
{
    // The menu is built before it is shown, so a missing gate shows no menu at all.
    auto menu = gateMenu (engine, gateUid);
    if (menu.getNumItems() == 0)
        return;
    // The engine outlives every view that can show this menu.
    showMenuOnRig (engine, menu, juce::PopupMenu::Options(),
                   [&engine, gateUid, open = gateIsOpen (engine, gateUid), say = std::move (say)] (int result) {
                       // The open flag captured when the menu was shown arrives here as shownOpen.
                       chooseFromGateMenu (engine, gateUid, open, result, say);
                   });
}

void showGateMenu (Engine& engine, const juce::String& gateUid, Say say)
{
    showGateMenuImpl (engine, gateUid, std::move (say));
}
} // namespace zuno::brenola::ui
