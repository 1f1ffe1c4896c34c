#include "ui/views/DitchView.h"

#include "nodes/FieldNode.h"
#include "ui/views/DitchCard.h"
#include "ui/views/MidiGateEditor.h"

#include <set>

namespace zuno::brenola::ui
{
namespace
{
    bool isFieldEnd (const Endpoint& e) { return e.kind == Endpoint::Kind::field || e.kind == Endpoint::Kind::side; }
} // namespace

DitchView::DitchView (Engine& e, Say s, OpenProduct open)
    : engine (e), say (std::move (s)), openProduct (std::move (open))
{
    showMenu = [this] (juce::PopupMenu menu, MenuHandler handler) {
        menu.showMenuAsync (juce::PopupMenu::Options(),
                            [safe = juce::Component::SafePointer<DitchView> (this), handler] (int result) {
                                if (safe != nullptr)
                                    handler (*safe, result);
                            });
    };
    engine.rig.addListener (this);
    rebuild();
    startTimer (tickMs);
}

DitchView::~DitchView()
{
    stopTimer();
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

    for (const auto& card : cards)
        card->problem = engine.fieldStatus (card->uid);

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
}

void DitchView::layout()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto areaWidth = juce::jmax (0.0f, w - 36.0f);
    const auto areaHeight = juce::jmax (0.0f, h - 44.0f);
    const auto cy = 22.0f + areaHeight / 2.0f;

    // The stones: the endpoints every gate uses decide which of the optional ones stand.
    stones.clear();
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
    for (const auto& port : engine.ports.inputs())
        if (isUsed (endpoints::midiIn (port)))
            river.push_back ({ endpoints::midiIn (port), "MIDI IN " + port, {}, true, true, false });

    outlet.push_back ({ mainOut, "MAIN OUT", {}, false, false, true });
    for (int n = 2; n <= 16; ++n)
    {
        const auto id = endpoints::out (n);
        if (isUsed (id))
            outlet.push_back ({ id, engine.endpointLabel (id), {}, false, false, true });
    }
    for (const auto& port : engine.ports.outputs())
        if (isUsed (endpoints::midiOut (port)) || portOn (engine.rig, "out", port))
            outlet.push_back ({ endpoints::midiOut (port), "MIDI OUT " + port, {}, false, true, true });

    auto place = [&] (std::vector<Stone>& side, float x) {
        const auto n = (float) side.size();
        auto top = cy - (stoneHeight * n + (stonePitch - stoneHeight) * (n - 1.0f)) / 2.0f;
        for (auto& stone : side)
        {
            stone.area = { x, top, stoneWidth, stoneHeight };
            top += stonePitch;
            stones.push_back (stone);
        }
    };
    place (river, 18.0f);
    place (outlet, areaWidth + 18.0f - stoneWidth);

    // Each card's depth along the gates. Loop gates run back uphill: they are left out, so a
    // circle closed by a loop does not push its fields ever further. The fixed number of passes
    // bounds what a circle of plain gates (a rig from elsewhere) can do.
    std::map<juce::String, int> depth;
    for (const auto& card : cards)
        depth[card->uid] = 0;
    const auto gates = engine.rig.getChildWithName (keys::GATES);
    for (size_t pass = 0; pass < cards.size(); ++pass)
    {
        for (const auto& gate : gates)
        {
            if (props::gateLoop.readFlag (gate))
                continue;
            const auto src = parseEndpoint (gate[keys::src].toString());
            const auto dst = parseEndpoint (gate[keys::dst].toString());
            if (src.kind != Endpoint::Kind::field || ! isFieldEnd (dst))
                continue;
            const auto from = depth.find (src.name), to = depth.find (dst.name);
            if (from != depth.end() && to != depth.end())
                to->second = juce::jmax (to->second, from->second + 1);
        }
    }

    auto deepest = 0;
    for (const auto& [uid, d] : depth)
        deepest = juce::jmax (deepest, d);
    const auto columnWidth = juce::jmax (areaWidth - 340.0f, 0.0f) / (float) (deepest + 1);
    // However many columns, a card stays wide enough to read.
    cardWidth = juce::jmax (juce::jmin (columnWidth - 34.0f, maxCardWidth), minCardWidth);

    for (int d = 0; d <= deepest; ++d)
    {
        std::vector<Card*> column;
        for (const auto& card : cards)
            if (depth[card->uid] == d)
                column.push_back (card.get());
        if (column.empty())
            continue;

        const auto n = (float) column.size();
        const auto gap = juce::jlimit (8.0f, 26.0f, (areaHeight - maxCardHeight * n) / juce::jmax (n - 1.0f, 1.0f));
        const auto cardHeight = juce::jmin ((areaHeight - (n - 1.0f) * gap) / juce::jmax (n, 1.0f), maxCardHeight);
        const auto top = cy - (n * cardHeight + (n - 1.0f) * gap) / 2.0f;
        const auto cx = ((float) d + 0.5f) * columnWidth + 188.0f;
        for (size_t i = 0; i < column.size(); ++i)
            column[i]->setBounds (juce::roundToInt (cx - cardWidth / 2.0f),
                                  juce::roundToInt (top + (float) i * (cardHeight + gap)), juce::roundToInt (cardWidth),
                                  juce::roundToInt (cardHeight));
    }

    repaint();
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
        const auto dy = kind == midiKind ? 74.0f : e.kind == Endpoint::Kind::side ? 56.0f : 38.0f;
        at = { outgoing ? b.getRight() : b.getX(), b.getY() + juce::jmin (dy, b.getHeight() - 8.0f) };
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

DitchView::Card* DitchView::cardFor (const juce::String& uid) const
{
    for (const auto& card : cards)
        if (card->uid == uid)
            return card.get();
    return nullptr;
}

juce::String DitchView::gateNote (const juce::String& uid)
{
    if (notesStale)
    {
        gateNotes.clear();
        for (const auto& gate : engine.rig.getChildWithName (keys::GATES))
        {
            const auto id = gate[keys::uid].toString();
            gateNotes[id] = engine.gateStatus (id);
        }
        notesStale = false;
    }
    const auto found = gateNotes.find (uid);
    return found != gateNotes.end() ? found->second : juce::String();
}

//==================================================================================================
void DitchView::resized() { layout(); }

void DitchView::timerCallback()
{
    if (dirty)
        rebuild();
    const auto playing = engine.clock.playing.load();
    if (playing)
        flowPhase += 1.0f / 30.0f;

    // The engine's problems come from its rebuilds, which follow the rig a moment later.
    const auto notesBefore = gateNotes;
    changed();
    gateNote ({});
    // Only what moved is painted again: the flowing water while the transport runs, and a card
    // whose meter, load or problem changed. A still rig costs nothing.
    if (playing || playing != wasPlaying || gateNotes != notesBefore)
        repaint();
    wasPlaying = playing;

    const auto showing = isShowing();
    for (const auto& card : cards)
    {
        auto* node = engine.fieldNode (card->uid);
        if (card->loaded != (node != nullptr))
            card->refresh();
        const auto problem = engine.fieldStatus (card->uid);
        auto changedNow = problem != card->problem;
        card->problem = problem;
        if (node != nullptr)
        {
            // Only a showing ditch takes the peaks, so that a hidden one leaves them to the mixer.
            const auto peak = showing ? node->peak.exchange (0.0f) : 0.0f;
            auto meter = juce::jmax (card->meter * 0.86f, peak);
            if (meter < 0.001f)
                meter = 0.0f;
            changedNow = changedNow || meter != card->meter;
            card->meter = meter;
            const auto cpu = node->cpu.load();
            changedNow = changedNow || juce::roundToInt (cpu * 100.0f) != juce::roundToInt (card->cpu * 100.0f);
            card->cpu = cpu;
        }
        if (changedNow)
            card->repaint();
    }
}

//==================================================================================================
void DitchView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    changed();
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
    }
    else if (tree.hasType (keys::PORT))
    {
        dirty = true;
    }
    repaint();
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
