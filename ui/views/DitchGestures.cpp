#include "ui/views/DitchCard.h"

#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "ui/look/ProductMenu.h"
#include "ui/views/GateMenu.h"
#include "ui/views/HardwareDialog.h"

#include <utility>

// What the mouse does on the ditch: hovering, digging from a spout, dragging a gate's amount,
// clicking and double-clicking gates, opening a product's window from its card's title, and the
// menus of gates, cards and the ground.
namespace zuno::brenola::ui
{
namespace
{
    constexpr float spoutReach = 10.0f; // a press closer than this to a card's spout digs
    constexpr float riverSpoutReach = 4.0f;
    constexpr float cardReach = 6.0f; // beside a card still counts as on it
    constexpr float stoneReach = 6.0f;
    constexpr float titleHeight = 24.0f, titleLeft = 22.0f;
    constexpr float pixelsPerAmount = 160.0f; // a drag this long spans a gate's whole amount
    constexpr int dragThreshold = 2;          // a gate moved no more than this was clicked

    // A double-click puts a gate back to this: all of it into the main out or from the river, half
    // of it from one field into another.
    float defaultAmount (const juce::ValueTree& gate)
    {
        if (gate[keys::dst].toString() == mainOut)
            return 1.0f;
        return parseEndpoint (gate[keys::src].toString()).kind == Endpoint::Kind::field ? 0.5f : 1.0f;
    }

    bool isFieldEndpoint (const Endpoint& e)
    {
        return e.kind == Endpoint::Kind::field || e.kind == Endpoint::Kind::side;
    }

    juce::String hintFor (const juce::String& kind)
    {
        return kind == midiKind ? "  (MIDI GOES TO A PRODUCT THAT TAKES MIDI, OR A MIDI OUT)"
                                : "  (AUDIO GOES TO A PRODUCT'S IN, A SIDE CHAIN, OR AN OUTPUT)";
    }
} // namespace

//==================================================================================================
bool DitchView::spoutAt (juce::Point<float> p, juce::String& src, juce::String& kind, juce::Point<float>& at) const
{
    for (const auto& card : cards)
    {
        // The spouts where the card draws them and the water leaves them (socketY).
        const auto b = card->getBounds().toFloat();
        for (const auto& [has, spoutKind] :
             { std::pair { card->audioOut, audioKind }, std::pair { card->givesMidi, midiKind } })
        {
            const juce::Point<float> spout { b.getRight(),
                                             b.getY() + socketY (spoutKind == midiKind, false, b.getHeight()) };
            if (has && p.getDistanceFrom (spout) < spoutReach)
            {
                src = endpoints::field (card->uid);
                kind = spoutKind;
                at = spout;
                return true;
            }
        }
    }
    for (const auto& stone : stones)
    {
        if (stone.river && stone.area.expanded (riverSpoutReach).contains (p))
        {
            src = stone.id;
            kind = stone.midi ? midiKind : audioKind;
            at = { stone.area.getRight(), stone.area.getCentreY() };
            return true;
        }
    }
    return false;
}

juce::String DitchView::gateAt (juce::Point<float> p) const
{
    for (const auto& [uid, outline] : gateHits)
        if (outline.contains (p))
            return uid;
    return {};
}

DitchView::Card* DitchView::cardAt (juce::Point<float> p) const
{
    for (const auto& card : cards)
    {
        const auto b = card->getBounds().toFloat();
        if (p.x >= b.getX() - cardReach && p.x < b.getRight() + cardReach && p.y >= b.getY() && p.y < b.getBottom())
            return card.get();
    }
    return nullptr;
}

DitchView::Card* DitchView::cardUnder (juce::Point<float> p) const
{
    for (const auto& card : cards)
        if (card->getBounds().toFloat().contains (p))
            return card.get();
    return nullptr;
}

juce::String DitchView::gateUnder (juce::Point<float> p) const
{
    juce::String src, kind;
    juce::Point<float> at;
    if (cardUnder (p) != nullptr || spoutAt (p, src, kind, at))
        return {};
    return gateAt (p);
}

const DitchView::Stone* DitchView::stoneAt (juce::Point<float> p) const
{
    for (const auto& stone : stones)
        if (stone.area.expanded (stoneReach).contains (p))
            return &stone;
    return nullptr;
}

bool DitchView::onTitle (const Card& card, juce::Point<float> p) const
{
    const auto b = card.getBounds().toFloat();
    return p.x >= b.getX() + titleLeft && p.x < b.getRight() && p.y >= b.getY() && p.y < b.getY() + titleHeight;
}

//==================================================================================================
void DitchView::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto gate = gateUnder (p);
    if (gate != hoverGate)
    {
        repaintGate (hoverGate);
        hoverGate = gate;
        repaintGate (hoverGate);
    }

    juce::String src, kind;
    juce::Point<float> at;
    if (spoutAt (p, src, kind, at))
    {
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        setTooltip ("DRAG FROM HERE TO DIG A " + juce::String (kind == midiKind ? "MIDI" : "")
                    + " GATE: to a field or an outlet stone");
    }
    else if (hoverGate.isNotEmpty())
    {
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        setTooltip ("A GATE: drag up / down for its AMOUNT, click to OPEN / CLOSE, double-click: back to default, "
                    "right-click for more");
    }
    else if (const auto* card = cardUnder (p); card != nullptr && onTitle (*card, p))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        setTooltip ("Open " + shortName (card->product)
                    + "'s own window (right-click: TURN OFF, RESET, ADD AFTER, SEND TO, REMOVE)");
    }
    else
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        setTooltip ({});
    }
}

void DitchView::mouseExit (const juce::MouseEvent&)
{
    repaintGate (hoverGate);
    hoverGate.clear();
}

void DitchView::mouseDown (const juce::MouseEvent& e)
{
    moved = false;
    const auto p = e.position;

    // What is drawn on top takes the pointer: a card (its body, its controls, its spouts) over
    // the water, the water over the ground and the few pixels beside a card. The reach of a spout
    // beyond its card is for digging, not for menus.
    if (e.mods.isRightButtonDown())
    {
        if (auto* card = cardUnder (p))
        {
            fieldMenu (*card);
        }
        else if (const auto gate = gateAt (p); gate.isNotEmpty())
        {
            // The gate menu as every view shows it (showGateMenuImpl), through the view's hand.
            const auto menu = gateMenu (engine, gate);
            if (menu.getNumItems() > 0)
                showMenu (menu, [gate, open = gateIsOpen (engine, gate)] (DitchView& view, int result) {
                    chooseFromGateMenu (view.engine, gate, open, result, view.say);
                });
        }
        else if (auto* beside = cardAt (p))
        {
            fieldMenu (*beside);
        }
        else if (stoneAt (p) == nullptr)
        {
            groundMenu();
        }
        return;
    }

    juce::String src, kind;
    juce::Point<float> at;
    juce::String pressed;
    if (spoutAt (p, src, kind, at))
    {
        digging = true;
        digSrc = src;
        digKind = kind;
        digFrom = at;
        digTo = p;
        paintAgain (digArea());
    }
    else if (const auto* card = cardUnder (p))
    {
        if (onTitle (*card, p) && openProduct)
            openProduct (card->uid);
    }
    else if (const auto uid = gateAt (p); uid.isNotEmpty() && findGate (engine.rig, uid).isValid())
    {
        pressGate = pressed = uid;
        amountAtPress = (float) props::gateAmount.read (findGate (engine.rig, uid));
        repaintGate (pressGate);
    }
    pressedBefore = std::exchange (pressedLast, pressed);
}

void DitchView::mouseDrag (const juce::MouseEvent& e)
{
    if (digging)
    {
        // A source field that went (an undo, a scene) ends the dig where it stands.
        const auto from = parseEndpoint (digSrc);
        paintAgain (digArea());
        if (from.kind == Endpoint::Kind::field && ! findField (engine.rig, from.name).isValid())
        {
            digging = false;
            return;
        }
        digTo = e.position;
        paintAgain (digArea());
        return;
    }

    if (pressGate.isEmpty())
        return;
    const auto gate = findGate (engine.rig, pressGate);
    if (! gate.isValid())
    {
        // Gone under the pointer: the gesture ends without a word.
        repaintGate (pressGate);
        pressGate.clear();
        moved = false;
        amountMove.end();
        return;
    }
    if (gateKindOf (gate[keys::kind].toString()) != GateKind::audio)
        return;

    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    if (! moved && std::abs (dy) <= dragThreshold)
        return;
    if (! moved)
        amountMove.begin (ControlTarget::forGate (pressGate, ControlTarget::Control::amount).id());
    moved = true;
    {
        const auto hold = amountMove.hold();
        engine.setGateAmount (pressGate, amountAtPress - (float) dy / pixelsPerAmount);
    }
    tell (say, "GATE  |  " + engine.endpointLabel (gate[keys::src].toString()) + " > "
                   + engine.endpointLabel (gate[keys::dst].toString()) + "  |  "
                   + juce::String (juce::roundToInt ((float) props::gateAmount.read (gate) * 100.0f)) + " %");
}

void DitchView::mouseUp (const juce::MouseEvent& e)
{
    if (digging)
    {
        paintAgain (digArea());
        digging = false;
        finishDig (e.position);
        return;
    }

    if (pressGate.isNotEmpty() && ! moved)
    {
        // A click, also on a MIDI gate that was dragged: open or close it.
        const auto gate = findGate (engine.rig, pressGate);
        if (gate.isValid())
            engine.setGateOpen (pressGate, ! props::gateOn.readFlag (gate));
    }
    repaintGate (pressGate);
    pressGate.clear();
    amountMove.end();
}

void DitchView::letGo()
{
    if (digging)
        paintAgain (digArea());
    digging = false;
    repaintGate (pressGate);
    pressGate.clear();
    pressedLast.clear();
    pressedBefore.clear();
    moved = false;
}

void DitchView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;
    // Only a gate that both presses landed on: not one beside a spout where they started digs.
    const auto uid = gateUnder (e.position);
    const auto gate = findGate (engine.rig, uid);
    if (uid.isEmpty() || ! gate.isValid() || pressedLast != uid || pressedBefore != uid)
        return;
    engine.setGateAmount (uid, defaultAmount (gate));
    if (! props::gateOn.readFlag (gate))
        engine.setGateOpen (uid, true);
}

//==================================================================================================
void DitchView::finishDig (juce::Point<float> p)
{
    // The source may have gone while the dig was under way: then nothing is dug.
    const auto from = parseEndpoint (digSrc);
    if (from.kind == Endpoint::Kind::field && ! findField (engine.rig, from.name).isValid())
        return;

    juce::String target;
    if (auto* card = cardAt (p))
    {
        const auto id = endpoints::field (card->uid);
        if (id == digSrc || ! findField (engine.rig, card->uid).isValid())
            return;

        if (digKind == audioKind && card->sideChain)
        {
            showMenu (digIntoMenu (*card), [src = digSrc, uid = card->uid] (DitchView& view, int result) {
                view.digInto (src, uid, result);
            });
            return;
        }

        // A card without the socket this dig needs takes no gate of its kind: a gate dug there
        // would carry nothing. (A hardware box is the engine's to refuse: its line explains.)
        const auto socket = digKind == audioKind ? card->audioIn : card->takesMidi;
        if (! socket && card->kind != hardwareKind)
        {
            tell (say, "NO  |  " + engine.endpointLabel (digSrc) + " CAN'T RUN INTO " + engine.endpointLabel (id)
                           + hintFor (digKind));
            return;
        }
        target = id;
    }
    else if (const auto* stone = stoneAt (p); stone != nullptr && stone->outlet)
    {
        target = stone->id;
    }
    if (target.isEmpty())
        return;

    const auto uid = engine.digGate (gateKindOf (digKind), digSrc, target);
    const auto route = engine.endpointLabel (digSrc) + " > " + engine.endpointLabel (target);
    const auto into = parseEndpoint (target);
    const auto intoBox = digKind == audioKind && isFieldEndpoint (into)
                         && findField (engine.rig, into.name)[keys::kind].toString() == hardwareKind;
    if (uid.isNotEmpty())
    {
        const auto note = engine.gateStatus (uid);
        tell (say, "DUG  |  " + route + (note.isNotEmpty() ? "  |  " + note : juce::String()));
    }
    else if (intoBox)
    {
        // Audio into a box on the desk: the engine's own line says where its audio comes in.
    }
    else if (! engine.wouldRunUphill (digSrc, target))
    {
        tell (say, "NO  |  " + engine.endpointLabel (digSrc) + " CAN'T RUN INTO " + engine.endpointLabel (target)
                       + hintFor (digKind));
    }
    // Refused because it would run uphill: the engine has said why.
}

juce::PopupMenu DitchView::digIntoMenu (const Card& card) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("DIG INTO " + shortName (card.product));
    menu.addItem (1, "ITS AUDIO IN", card.audioIn);
    menu.addItem (2, "ITS SIDE CHAIN");
    return menu;
}

void DitchView::digInto (const juce::String& src, const juce::String& uid, int result)
{
    if (result == 0 || ! findField (engine.rig, uid).isValid())
        return;
    const auto from = parseEndpoint (src);
    if (from.kind == Endpoint::Kind::field && ! findField (engine.rig, from.name).isValid())
        return;
    engine.digGate (GateKind::audio, src, (result == 2 ? endpoints::side (uid) : endpoints::field (uid)));
}

//==================================================================================================
void DitchView::groundMenu()
{
    showMenu (buildGroundMenu(), [] (DitchView& view, int result) { view.chooseFromGroundMenu (result); });
}

juce::PopupMenu DitchView::buildGroundMenu()
{
    juce::PopupMenu menu;
    groundEntries.clear();
    fillProductMenu (menu, engine.maker, 1, groundEntries);
    if (groundEntries.empty())
        menu.addItem (-1, "NO ZUNO PRODUCTS FOUND ON THIS COMPUTER", false);
    menu.addSeparator();
    menu.addItem (hardwareItem, "+ HARDWARE  (A BOX ON YOUR DESK)...");
    return menu;
}

void DitchView::chooseFromGroundMenu (int result)
{
    if (result == hardwareItem)
    {
        showHardwareDialog (engine, {}, say);
    }
    else if (result >= 1 && result <= (int) groundEntries.size())
    {
        const auto entry = groundEntries[(size_t) result - 1];
        engine.addProduct (entry);
        tell (say, "ADDED  |  " + shortName (entry.name));
    }
}
} // namespace zuno::brenola::ui
