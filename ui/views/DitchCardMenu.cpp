/*
 * Builds a card's right-click menu and acts on the choice, in two steps joined by showMenu's
 * callback. buildFieldMenu fills a FieldMenuShown with the on state and the dig entries as shown,
 * and refills the view's addAfterEntries. The callback carries only the card's uid and that
 * FieldMenuShown copy. chooseFromFieldMenu finds the field again by uid, handles the fixed items
 * first, then maps the remaining ids onto the add-after or dig lists by range.
 */
#include "ui/views/DitchCard.h"

#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "ui/look/ProductMenu.h"
#include "ui/views/HardwareDialog.h"

// A card's right-click menu: on and off, RESET, its window or box settings, an effect added
// after it, a gate dug from it, REMOVE, and MIDI learn of its level and on switch.
namespace zuno::brenola::ui
{
namespace
{
    // The switch handles these ids before the range checks, so none may fall in the add-after or
    // dig ranges. Zero stays free because a result of zero means the menu was dismissed.
    enum Item
    {
        onOrOff = 1,
        reset = 2,
        openWindow = 3,
        removeField = 4,
        learnLevel = 5,
        learnOn = 6,
        boxSettings = 9
    };

    // A dig list entry is the gate's kind and its destination: "audio|out:2".
    juce::String digEntry (const juce::String& kind, const juce::String& dst) { return kind + "|" + dst; }
} // namespace

void DitchView::fieldMenu (Card& card)
{
    FieldMenuShown menuShown;
    const auto menu = buildFieldMenu (card, menuShown);
    // The lambda keeps the uid and a copy of menuShown, not the card, because the card may be gone
    // when the menu returns.
    showMenu (menu, [uid = card.uid, menuShown] (DitchView& view, int result) {
        view.chooseFromFieldMenu (uid, menuShown, result);
    });
}

juce::PopupMenu DitchView::buildFieldMenu (const Card& card, FieldMenuShown& menuShown)
{
    const auto name = shortName (card.product);
    const auto field = findField (engine.rig, card.uid);
    const auto self = endpoints::field (card.uid);
    auto& digList = menuShown.digs;
    // Cleared so that each entry's index matches its item id less firstDigItem.
    digList.clear();
    menuShown.on = fieldOn (field);

    juce::PopupMenu menu;
    menu.addSectionHeader (name);
    menu.addItem (onOrOff, menuShown.on ? "TURN OFF (EVERY SETTING STAYS)" : "TURN ON");
    menu.addItem (reset, "RESET " + name + "  (LEVEL BACK TO 0 dB, ON)");
    menu.addSeparator();
    if (card.kind != hardwareKind)
        menu.addItem (openWindow, "OPEN " + name + "'S WINDOW", card.loaded);
    else
        menu.addItem (boxSettings, "BOX SETTINGS...  (PORT, CHANNEL, ITS INPUTS, LATE)");

    // The choice indexes this member list by result minus firstAddAfterItem, so it must hold this
    // menu's entries when the result arrives.
    addAfterEntries.clear();
    if (card.audioOut)
    {
        juce::PopupMenu after;
        fillProductMenu (after, engine.maker, firstAddAfterItem, addAfterEntries, effectKind);
        menu.addSubMenu ("ADD AFTER (INTO THE CHAIN)", after);
    }

    juce::PopupMenu dig;
    auto addDig = [&] (const juce::String& kind, const juce::String& dst, const juce::String& text) {
        // The id is firstDigItem plus the entry's index: the third dig gets firstDigItem + 2, and
        // the choice subtracts it back.
        dig.addItem (firstDigItem + digList.size(), text);
        digList.add (digEntry (kind, dst));
    };
    for (const auto& other : engine.rig.getChildWithName (keys::FIELDS))
    {
        const auto uid = other[keys::uid].toString();
        // The card itself, and any field without a card in the view, gets no entry.
        const auto* otherCard = uid != card.uid ? cardFor (uid) : nullptr;
        if (otherCard == nullptr)
            continue;
        const auto otherName = shortName (other[keys::product].toString());
        // Audio sends are offered only where the engine says the gate would not run uphill.
        if (card.audioOut && otherCard->audioIn && ! engine.wouldRunUphill (self, endpoints::field (uid)))
            addDig (audioKind, endpoints::field (uid), "SEND TO " + otherName);
        if (card.givesMidi && otherCard->takesMidi)
            addDig (midiKind, endpoints::field (uid), "MIDI TO " + otherName);
    }
    if (card.audioOut)
    {
        // There is one output per channel pair, and at least one: 6 output channels give out:1 to
        // out:3, while 1 or 0 channels still give out:1.
        for (int n = 1; n <= juce::jmax (1, engine.getTotalNumOutputChannels() / 2); ++n)
        {
            const auto out = endpoints::out (n);
            addDig (audioKind, out, "TO " + engine.endpointLabel (out));
        }
    }
    if (card.givesMidi)
        for (const auto& port : engine.portLists.outputs())
            addDig (midiKind, endpoints::midiOut (port),
                    "MIDI TO " + port + (portOn (engine.rig, "out", port) ? "" : "  (TURNS THE PORT ON)"));
    if (! digList.isEmpty())
        menu.addSubMenu ("DIG A GATE", dig);

    menu.addItem (removeField, "REMOVE FROM THE RIG  (UNDO BRINGS IT BACK, WITH ITS SOUND)");
    menu.addSeparator();
    if (card.audioOut)
        menu.addItem (learnLevel, "MIDI LEARN  -  LEVEL");
    menu.addItem (learnOn, "MIDI LEARN  -  ON / OFF");
    return menu;
}

void DitchView::chooseFromFieldMenu (const juce::String& uid, const FieldMenuShown& menuShown, int result)
{
    const auto& digList = menuShown.digs;
    auto field = findField (engine.rig, uid);
    // The field may have been removed while the menu was open, and then nothing is done.
    if (result == 0 || ! field.isValid())
        return;
    const auto name = shortName (field[keys::product].toString());
    const auto self = endpoints::field (uid);

    auto learn = [&] (ControlTarget::Control what, const char* hint) {
        const auto target = ControlTarget::forField (uid, what).id();
        engine.controllers.learn (target);
        tell (say, "MIDI LEARN  |  " + engine.controllers.label (target) + "  |  " + hint);
    };

    switch (result)
    {
        // What the item said, whatever turned the field meanwhile: TURN OFF on a field already
        // off changes nothing.
        case onOrOff: engine.setFieldOn (uid, ! menuShown.on); return;
        case reset: engine.resetField (uid); return;
        case openWindow:
            if (openProduct)
                openProduct (uid);
            return;
        case boxSettings: showHardwareDialog (engine, uid, say); return;
        case removeField: engine.removeField (uid); return;
        case learnLevel: learn (ControlTarget::Control::level, "MOVE A KNOB OR FADER ON YOUR CONTROLLER"); return;
        case learnOn: learn (ControlTarget::Control::on, "PRESS A BUTTON ON YOUR CONTROLLER"); return;
        default: break;
    }

    // The index check drops an id that no longer points into the list.
    if (result >= firstAddAfterItem && result < firstDigItem)
    {
        const auto i = (size_t) (result - firstAddAfterItem);
        if (i >= addAfterEntries.size())
            return;
        const auto entry = addAfterEntries[i];
        const auto added = shortName (entry.name);
        engine.addAfter (uid, entry);
        tell (say, "ADDED  |  " + added + " AFTER " + name);
        return;
    }

    if (result >= firstDigItem)
    {
        const auto i = result - firstDigItem;
        if (i >= digList.size())
            return;
        // The entry is split at its first "|": the kind comes before it, the destination after it.
        const auto kind = digList[i].upToFirstOccurrenceOf ("|", false, false);
        const auto dst = digList[i].fromFirstOccurrenceOf ("|", false, false);
        const auto end = parseEndpoint (dst);
        // A MIDI out port that is off is turned on before the gate is dug, as the item's text said
        // it would be.
        if (end.kind == Endpoint::Kind::midiOut && ! portOn (engine.rig, "out", end.name))
            engine.setPortOn ("out", end.name, true);
        engine.digGate (gateKindOf (kind), self, dst);
    }
}
} // namespace zuno::brenola::ui
