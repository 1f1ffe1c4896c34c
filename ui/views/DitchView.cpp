#include "ui/views/DitchView.h"

#include "nodes/FieldNode.h"
#include "ui/look/OnRig.h"
#include "ui/look/OnShow.h"
#include "ui/look/Palette.h"
#include "ui/views/DitchCard.h"
#include "ui/views/MidiGateEditor.h"

#include <set>
#include <utility>

namespace zuno::brenola::ui
{
namespace
{
    bool isFieldEnd (const Endpoint& e) { return e.kind == Endpoint::Kind::field || e.kind == Endpoint::Kind::side; }

    // Each card's depth along the gates: 0 for a card no other card feeds, else one more than the
    // deepest card that feeds it. Gates that run back uphill are left out, so that a circle does
    // not push its fields ever further: the loop gates, and any gate that would close a circle
    // with the gates before it (a circle the rig came with, whatever its gates say). Every card
    // of the list has a depth.
    std::map<juce::String, int> depthsAlong (const juce::ValueTree& gates, const juce::StringArray& cards)
    {
        std::map<juce::String, int> depth;
        std::map<juce::String, std::vector<juce::String>> downhill; // card > the cards it feeds
        for (const auto& uid : cards)
            depth[uid] = 0;

        auto reaches = [&downhill] (const juce::String& from, const juce::String& to) {
            std::set<juce::String> seen { from };
            std::vector<juce::String> open { from };
            while (! open.empty())
            {
                const auto at = open.back();
                open.pop_back();
                if (at == to)
                    return true;
                for (const auto& next : downhill[at])
                    if (seen.insert (next).second)
                        open.push_back (next);
            }
            return false;
        };

        std::vector<std::pair<juce::String, juce::String>> kept;
        for (const auto& gate : gates)
        {
            if (props::gateLoop.readFlag (gate))
                continue;
            const auto src = parseEndpoint (gate[keys::src].toString());
            const auto dst = parseEndpoint (gate[keys::dst].toString());
            if (src.kind != Endpoint::Kind::field || ! isFieldEnd (dst))
                continue;
            if (depth.count (src.name) == 0 || depth.count (dst.name) == 0 || reaches (dst.name, src.name))
                continue;
            downhill[src.name].push_back (dst.name);
            kept.emplace_back (src.name, dst.name);
        }

        // Without circles, as many passes as there are cards settle every depth.
        for (int pass = 0; pass < cards.size(); ++pass)
        {
            auto moved = false;
            for (const auto& [from, to] : kept)
            {
                if (depth[to] < depth[from] + 1)
                {
                    depth[to] = depth[from] + 1;
                    moved = true;
                }
            }
            if (! moved)
                break;
        }
        return depth;
    }
} // namespace

DitchView::DitchView (Engine& e, Say s, OpenProduct open)
    : engine (e), say (std::move (s)), openProduct (std::move (open))
{
    showMenu = [this] (juce::PopupMenu menu, MenuHandler handler) {
        showMenuOnRig (engine, menu, juce::PopupMenu::Options(),
                       [safe = juce::Component::SafePointer<DitchView> (this), handler] (int result) {
                           if (safe != nullptr)
                               handler (*safe, result);
                       });
    };
    for (auto* bar : { &across, &down })
    {
        bar->setAutoHide (true);
        bar->setAlwaysOnTop (true);
        bar->setWantsKeyboardFocus (false);
        bar->addListener (&bars);
        addAndMakeVisible (*bar); // shown only while the ditch is larger than the view
    }
    colourBars();
    engine.rig.addListener (this);
    // The engine's rebuilds decide the fields' and gates' problems; a MIDI port that comes or
    // goes changes a box's problem and the port stones.
    graphHeard = engine.graphBuilt.listen ([this] { changed(); });
    rigHeard = engine.rigCameIn.listen ([this] { letGo(); });
    portsHeard = engine.portLists.changes.listen ([this] {
        changed();
        dirty = true;
    });
    rebuild();
    // The timer starts when the ditch comes on show (showChanged).
}

DitchView::~DitchView()
{
    stopTimer();
    ancestors.forget();
    for (auto* bar : { &across, &down })
        bar->removeListener (&bars);
    // The ditch lives as long as the interface, which goes before the engine: the MIDI gate
    // editors still open on the desktop go with it.
    closeMidiGateEditors();
    engine.rig.removeListener (this);
}

//==================================================================================================
void DitchView::rebuild()
{
    dirty = false;
    changed();

    std::map<juce::String, std::unique_ptr<Card>> byUid;
    for (auto* list : { &leaving, &cards })
    {
        for (auto& card : *list)
            byUid[card->uid] = std::move (card);
        list->clear();
    }

    for (const auto& field : engine.rig.getChildWithName (keys::FIELDS))
    {
        const auto uid = field[keys::uid].toString();
        const auto found = byUid.find (uid);
        if (found != byUid.end())
        {
            cards.push_back (std::move (found->second));
            byUid.erase (found);
            cards.back()->setVisible (true);
            cards.back()->refresh();
        }
        else
        {
            cards.push_back (std::make_unique<Card> (*this, uid));
            addAndMakeVisible (*cards.back());
        }
    }

    // A card whose field has gone is deleted, unless a button is held on its lamp or bar: a
    // control never goes from under the pointer. It waits, out of the layout, for the next
    // rebuild after the button is let go.
    for (auto& [uid, card] : byUid)
    {
        if (card->held())
        {
            leaving.push_back (std::move (card));
            dirty = true;
        }
    }

    layout();
    readStatuses();
}

void DitchView::layout()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto areaWidth = juce::jmax (0.0f, w - 36.0f);
    const auto areaHeight = juce::jmax (0.0f, h - 44.0f);

    // The stones: the endpoints every gate uses decide which of the optional ones stand.
    std::set<juce::String> used;
    for (const auto& gate : engine.rig.getChildWithName (keys::GATES))
    {
        used.insert (gate[keys::src].toString());
        used.insert (gate[keys::dst].toString());
    }
    auto isUsed = [&used] (const juce::String& id) { return used.count (id) > 0; };

    std::vector<Stone> river, outlet;
    river.push_back ({ "in:1", "INPUTS 1-2", {}, true, false, false });
    for (int n = 2; n <= engine.getTotalNumInputChannels() / 2; ++n)
    {
        const auto id = endpoints::in (n);
        if (isUsed (id))
            river.push_back ({ id, engine.endpointLabel (id), {}, true, false, false });
    }
    river.push_back ({ everyMidiIn, "EVERY MIDI IN", {}, true, true, false });
    for (const auto& port : engine.portLists.inputs())
        if (isUsed (endpoints::midiIn (port)))
            river.push_back ({ endpoints::midiIn (port), "MIDI IN " + port, {}, true, true, false });

    outlet.push_back ({ mainOut, "MAIN OUT", {}, false, false, true });
    for (int n = 2; n <= 16; ++n)
    {
        const auto id = endpoints::out (n);
        if (isUsed (id))
            outlet.push_back ({ id, engine.endpointLabel (id), {}, false, false, true });
    }
    for (const auto& port : engine.portLists.outputs())
        if (isUsed (endpoints::midiOut (port)) || portOn (engine.rig, "out", port))
            outlet.push_back ({ endpoints::midiOut (port), "MIDI OUT " + port, {}, false, true, true });

    // Each card's depth, and the columns it gives.
    juce::StringArray uids;
    for (const auto& card : cards)
        uids.add (card->uid);
    const auto depth = depthsAlong (engine.rig.getChildWithName (keys::GATES), uids);
    auto deepest = 0;
    for (const auto& [uid, d] : depth)
        deepest = juce::jmax (deepest, d);
    const auto columns = (float) (deepest + 1);

    // The columns share the width between the stones; when they would be too narrow for a card
    // that can be read and a gap that keeps cards, spouts and their reach apart, the ditch grows
    // wider than the view.
    auto columnWidth = juce::jmax (areaWidth - 340.0f, 0.0f) / columns;
    if (! cards.empty())
        columnWidth = juce::jmax (columnWidth, minCardWidth + columnGap);
    const auto ditchWidth = juce::jmax (areaWidth, columnWidth * columns + 340.0f);
    // However many columns, a card stays wide enough to read.
    cardWidth = juce::jmax (juce::jmin (columnWidth - columnGap, maxCardWidth), minCardWidth);

    // Each column's cards share the height; a column that cannot hold its cards at a readable
    // height makes the ditch taller than the view, as do more stones than the view holds.
    struct Column
    {
        std::vector<Card*> members;
        float gap = 0.0f, cardHeight = 0.0f, height = 0.0f;
    };
    std::vector<Column> byDepth ((size_t) deepest + 1);
    for (const auto& card : cards)
        byDepth[(size_t) depth.at (card->uid)].members.push_back (card.get());
    auto ditchHeight = areaHeight;
    for (auto& column : byDepth)
    {
        const auto n = (float) column.members.size();
        if (column.members.empty())
            continue;
        column.gap = juce::jlimit (8.0f, 26.0f, (areaHeight - maxCardHeight * n) / juce::jmax (n - 1.0f, 1.0f));
        column.cardHeight = juce::jmin ((areaHeight - (n - 1.0f) * column.gap) / juce::jmax (n, 1.0f), maxCardHeight);
        if (column.cardHeight < minCardHeight)
        {
            column.cardHeight = minCardHeight;
            column.gap = 8.0f;
        }
        column.height = n * column.cardHeight + (n - 1.0f) * column.gap;
        ditchHeight = juce::jmax (ditchHeight, column.height);
    }
    for (const auto* side : { &river, &outlet })
    {
        const auto n = (float) side->size();
        ditchHeight = juce::jmax (ditchHeight, stoneHeight * n + (stonePitch - stoneHeight) * (n - 1.0f));
    }
    laidOut = { juce::roundToInt (ditchWidth + 36.0f), juce::roundToInt (ditchHeight + 44.0f) };
    const auto cy = 22.0f + ditchHeight / 2.0f;

    // The stones, down both edges of the ditch.
    stones.clear();
    stonePlaces.clear();
    auto placeStones = [&] (const std::vector<Stone>& side, float x) {
        const auto n = (float) side.size();
        auto top = cy - (stoneHeight * n + (stonePitch - stoneHeight) * (n - 1.0f)) / 2.0f;
        for (const auto& stone : side)
        {
            stones.push_back (stone);
            stonePlaces.push_back ({ x, top, stoneWidth, stoneHeight });
            top += stonePitch;
        }
    };
    placeStones (river, 18.0f);
    placeStones (outlet, ditchWidth + 18.0f - stoneWidth);

    // The cards, each column centred on the middle of the ditch.
    cardPlaces.clear();
    for (size_t d = 0; d < byDepth.size(); ++d)
    {
        const auto& column = byDepth[d];
        const auto top = cy - column.height / 2.0f;
        const auto cx = ((float) d + 0.5f) * columnWidth + 188.0f;
        for (size_t i = 0; i < column.members.size(); ++i)
            cardPlaces[column.members[i]->uid] = { juce::roundToInt (cx - cardWidth / 2.0f),
                                                   juce::roundToInt (top
                                                                     + (float) i * (column.cardHeight + column.gap)),
                                                   juce::roundToInt (cardWidth), juce::roundToInt (column.cardHeight) };
    }

    // The scroll stays inside the ditch as it is now.
    scrollTo (scroll);
    place();
    showScroll();
    paintAgain (getLocalBounds());
}

bool DitchView::scrollTo (juce::Point<int> topLeft)
{
    const juce::Point<int> limit { juce::jmax (0, laidOut.x - getWidth()), juce::jmax (0, laidOut.y - getHeight()) };
    const juce::Point<int> next { juce::jlimit (0, limit.x, topLeft.x), juce::jlimit (0, limit.y, topLeft.y) };
    if (next == scroll)
        return false;
    // A dig under way keeps its start on the spout it left.
    digFrom -= (next - scroll).toFloat();
    scroll = next;
    return true;
}

void DitchView::setScroll (juce::Point<int> topLeft)
{
    if (! scrollTo (topLeft))
        return;
    place();
    showScroll();
    paintAgain (getLocalBounds());
}

void DitchView::place()
{
    for (const auto& card : cards)
    {
        const auto found = cardPlaces.find (card->uid);
        if (found != cardPlaces.end())
            card->setBounds (found->second - scroll);
    }
    for (size_t i = 0; i < stones.size() && i < stonePlaces.size(); ++i)
        stones[i].area = stonePlaces[i] - scroll.toFloat();
    stonesStale = true;
}

void DitchView::showScroll()
{
    const auto w = getWidth(), h = getHeight();
    across.setBounds (18, h - 11, juce::jmax (0, w - 36), 8);
    down.setBounds (w - 11, 22, 8, juce::jmax (0, h - 44));
    across.setRangeLimits (0.0, (double) juce::jmax (laidOut.x, w), juce::dontSendNotification);
    across.setCurrentRange ((double) scroll.x, (double) w, juce::dontSendNotification);
    down.setRangeLimits (0.0, (double) juce::jmax (laidOut.y, h), juce::dontSendNotification);
    down.setCurrentRange ((double) scroll.y, (double) h, juce::dontSendNotification);
    across.setSingleStepSize (16.0);
    down.setSingleStepSize (16.0);
}

void DitchView::Bars::scrollBarMoved (juce::ScrollBar* bar, double start)
{
    const auto at = juce::roundToInt (start);
    view.setScroll (bar == &view.across ? juce::Point<int> { at, view.scroll.y }
                                        : juce::Point<int> { view.scroll.x, at });
}

void DitchView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // As the framework's viewports do: a notch moves about 44 pixels; with nowhere to go down (or
    // with shift held) the wheel goes sideways.
    auto distance = [] (float delta) {
        if (delta == 0.0f)
            return 0;
        const auto d = delta * 224.0f;
        return juce::roundToInt (d < 0.0f ? juce::jmin (d, -1.0f) : juce::jmax (d, 1.0f));
    };
    auto dx = distance (wheel.deltaX), dy = distance (wheel.deltaY);
    if (dx == 0 && (laidOut.y <= getHeight() || e.mods.isShiftDown()))
        std::swap (dx, dy);
    const auto before = scroll;
    setScroll (scroll - juce::Point<int> { dx, dy });
    if (scroll == before)
        Component::mouseWheelMove (e, wheel);
}

bool DitchView::socketPos (const juce::String& id, bool outgoing, const juce::String& kind,
                           juce::Point<float>& at) const
{
    const auto e = parseEndpoint (id);
    if (isFieldEnd (e))
    {
        const auto* card = cardFor (e.name);
        if (card == nullptr)
            return false;
        const auto b = card->getBounds().toFloat();
        at = { outgoing ? b.getRight() : b.getX(),
               b.getY() + socketY (kind == midiKind, e.kind == Endpoint::Kind::side, b.getHeight()) };
        return true;
    }
    for (const auto& stone : stones)
    {
        if (stone.id == id)
        {
            at = { outgoing ? stone.area.getRight() : stone.area.getX(), stone.area.getCentreY() };
            return true;
        }
    }
    return false;
}

float DitchView::socketY (bool midi, bool side, float cardHeight)
{
    return juce::jmin (midi ? 74.0f : side ? 56.0f : 38.0f, cardHeight - 8.0f);
}

DitchView::Card* DitchView::cardFor (const juce::String& uid) const
{
    for (const auto& card : cards)
        if (card->uid == uid)
            return card.get();
    return nullptr;
}

juce::String DitchView::gateNote (const juce::String& uid)
{
    if (statusesStale)
        readStatuses();
    const auto found = gateNotes.find (uid);
    return found != gateNotes.end() ? found->second : juce::String();
}

void DitchView::readStatuses()
{
    statusesStale = false;

    for (const auto& card : cards)
    {
        auto problem = engine.fieldStatus (card->uid);
        if (problem != card->problem)
        {
            card->problem = std::move (problem);
            card->faceChanged();
        }
    }

    // The notes are kept in one map, changed in place: a gate whose note changed is painted again.
    std::set<juce::String> present;
    for (const auto& gate : engine.rig.getChildWithName (keys::GATES))
    {
        const auto id = gate[keys::uid].toString();
        present.insert (id);
        auto note = engine.gateStatus (id);
        const auto found = gateNotes.find (id);
        if (found == gateNotes.end())
        {
            gateNotes.emplace (id, std::move (note));
            repaintGate (id);
        }
        else if (found->second != note)
        {
            found->second = std::move (note);
            repaintGate (id);
        }
    }
    for (auto it = gateNotes.begin(); it != gateNotes.end();)
        it = present.count (it->first) == 0 ? gateNotes.erase (it) : std::next (it);
}

void DitchView::paintAgain (juce::Rectangle<int> area)
{
    area = area.getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    if (onPaintAgain)
        onPaintAgain (area);
    repaint (area);
}

void DitchView::paintAgain (juce::Component& part, juce::Rectangle<int> area)
{
    area = area.getIntersection (part.getLocalBounds());
    if (area.isEmpty())
        return;
    if (onPaintAgain)
        onPaintAgain (area + part.getPosition());
    part.repaint (area);
}

//==================================================================================================
void DitchView::resized() { layout(); }

// The scroll bars take the skin's colours once, and again when the skin changes.
void DitchView::colourBars()
{
    const auto thumb = paletteColour (Palette::secondaryText, 0x80);
    across.setColour (juce::ScrollBar::thumbColourId, thumb);
    down.setColour (juce::ScrollBar::thumbColourId, thumb);
}

void DitchView::lookAndFeelChanged()
{
    colourBars();
    stonesStale = true;
    for (const auto& card : cards)
        card->faceChanged();
    paintAgain (getLocalBounds());
}

void DitchView::visibilityChanged() { showChanged(); }

void DitchView::parentHierarchyChanged()
{
    ancestors.follow();
    showChanged();
}

void DitchView::showChanged()
{
    const auto now = onShow (*this);
    if (now == shown)
        return;
    shown = now;
    if (! shown)
    {
        stopTimer();
        return;
    }
    // Back on show: whatever changed while hidden, and the meters as they stand now. The peaks
    // gathered while hidden, and what the meters held when the ditch hid, are long past: they
    // go, and the meters show only what sounds from now on. (The framework paints a component
    // that comes on show.)
    for (const auto& card : cards)
    {
        if (auto* node = engine.fieldNode (card->uid))
            node->takePeak (FieldNode::MeterReader::ditch);
        card->meter = 0.0f;
    }
    timerCallback();
    startTimer (tickMs);
}

void DitchView::Ancestors::follow()
{
    forget();
    for (auto* p = view.getParentComponent(); p != nullptr; p = p->getParentComponent())
    {
        p->addComponentListener (this);
        watched.emplace_back (p);
    }
}

void DitchView::Ancestors::forget()
{
    for (auto& p : watched)
        if (p != nullptr)
            p->removeComponentListener (this);
    watched.clear();
}

void DitchView::Ancestors::componentBeingDeleted (juce::Component& gone)
{
    gone.removeComponentListener (this);
    for (auto& p : watched)
        if (p == &gone)
            p = nullptr;
}

void DitchView::timerCallback()
{
    if (dirty)
        rebuild();
    if (statusesStale)
        readStatuses();

    // A dig held near an edge of the view scrolls the ditch that way, towards a card or an outlet
    // out of sight.
    if (digging)
    {
        auto push = [] (float at, float size) {
            return at < edgeScrollZone ? -edgeScrollStep : at > size - edgeScrollZone ? edgeScrollStep : 0;
        };
        setScroll (scroll
                   + juce::Point<int> { push (digTo.x, (float) getWidth()), push (digTo.y, (float) getHeight()) });
    }
    // Only what moved is painted again: the dots of the flowing water while the transport runs
    // (and once more when it stops, to take them away), and the meter or the load of a card
    // whose meter or load changed. A still rig costs nothing.
    const auto playing = engine.clock.playing.load();
    if (playing)
        flowPhase += 1.0f / 30.0f;
    if (playing || playing != wasPlaying)
        repaintFlow();
    wasPlaying = playing;

    for (const auto& card : cards)
    {
        auto* node = engine.fieldNode (card->uid);
        if (card->loaded != (node != nullptr))
            card->refresh();
        if (node == nullptr)
            continue;
        // The ditch's own peak: the mixer has one of its own.
        const auto peak = node->takePeak (FieldNode::MeterReader::ditch);
        auto meter = juce::jmax (card->meter * 0.86f, peak);
        if (meter < 0.001f)
            meter = 0.0f;
        if (meter != card->meter)
        {
            card->meter = meter;
            paintAgain (*card, card->meterArea());
        }
        const auto before = card->cpuShown();
        card->cpu = node->cpu.load();
        if (card->cpuShown() != before)
            paintAgain (*card, card->cpuArea());
    }
}

//==================================================================================================
void DitchView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A fader, a pan, a product's state or the tempo, which a crossfade or a controller may write
    // many times a second, changes no problem or note: the rest may.
    const auto moving = tree.hasType (keys::FIELD)
                            ? property == keys::level || property == keys::pan || property == keys::mute
                                  || property == keys::solo || property == keys::state || property == keys::stateFormat
                            : tree.hasType (keys::RIG) && (property == keys::tempo || property == keys::masterLevel);
    if (! moving)
        changed();
    if (! shown)
    {
        // Hidden, the ditch catches up when it shows again.
        dirty = true;
        return;
    }
    if (tree.hasType (keys::FIELD))
    {
        if (auto* card = cardFor (tree[keys::uid].toString()))
            card->refresh();
        if (property == keys::product)
            dirty = true;
    }
    else if (tree.hasType (keys::GATE))
    {
        if (property == keys::src || property == keys::dst || property == keys::kind)
            dirty = true;
        else
            repaintGate (tree[keys::uid].toString());
    }
    else if (tree.hasType (keys::PORT))
    {
        dirty = true;
    }
}

void DitchView::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    changed();
    dirty = true;
}

void DitchView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    changed();
    dirty = true;
}

void DitchView::valueTreeRedirected (juce::ValueTree&)
{
    changed();
    dirty = true;
}
} // namespace zuno::brenola::ui
