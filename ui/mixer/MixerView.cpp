/*
 * Runs the mixer page. The constructor sets up the horizontally scrolling viewport, the "+ RETURN"
 * key, the macro row and the master, listens to the rig and to changes in macro mapping, builds
 * the strips and starts ticking. The rig listener callbacks only set the dirty and stale flags.
 * timerCallback does the work once per tick: it rebuilds the strips when dirty, refreshes the
 * values when stale, then runs the meters. updateStrips reuses strips by uid, and layOutStrips
 * places them left to right with a gap before the returns.
 */
#include "ui/mixer/MixerView.h"

#include "nodes/FieldNode.h"
#include "ui/look/OnRig.h"
#include "ui/look/OnShow.h"
#include "ui/look/Palette.h"
#include "ui/look/ProductMenu.h"
#include "ui/mixer/ChannelStrip.h"
#include "ui/mixer/MacroRow.h"
#include "ui/mixer/MasterStrip.h"

namespace zuno::brenola::ui
{
MixerView::MixerView (Engine& e, Say s, OpenProduct open)
    : engine (e), say (std::move (s)), openProduct (std::move (open))
{
    addAndMakeVisible (viewport);
    // false: the viewport does not own content, which is a member of this view.
    viewport.setViewedComponent (&content, false);
    // Only a horizontal scroll bar is shown.
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);

    addReturn.setTooltip (
        "+ RETURN: add an effect (SIVO, QUINTARO, PALIMERO ...) as a shared return every strip can send to");
    addReturn.onClick = [this] { showReturnMenu(); };
    addReturn.setWantsKeyboardFocus (false); // the keyboard stays with the main window's commands
    addAndMakeVisible (addReturn);

    master = std::make_unique<MasterStrip> (*this);
    // The macro row must exist before the mapping listener below, whose callback calls
    // macros->refresh.
    macros = std::make_unique<MacroRow> (*this);
    addAndMakeVisible (*macros);
    addAndMakeVisible (*master);

    engine.rig.addListener (this);
    mapping = engine.macros.changes.listen ([this] { macros->refresh(); });
    rebuild();
    restOrRun();
}

void MixerView::restOrRun()
{
    // Back on show: the peaks gathered while hidden, and what the meters held when the mixer hid,
    // are long past; the meters show only what sounds from now on.
    tickOnlyOnShow (*this, *this, tickMs, [this] {
        // The peak each field node holds for the mixer is taken and thrown away, and each strip's
        // meter starts again at 0. timerCallback then runs once at once.
        for (auto& strip : strips)
        {
            if (auto* node = engine.fieldNode (strip->uid))
                node->takePeak (FieldNode::MeterReader::mixer);
            strip->meter = 0.0f;
        }
        master->forgetPeaks();
        timerCallback();
    });
}

MixerView::~MixerView()
{
    engine.rig.removeListener (this);
    // The viewport is detached from content before the members are destroyed.
    viewport.setViewedComponent (nullptr, false);
}

//==================================================================================================
juce::StringArray MixerView::stripOrder() const
{
    juce::StringArray plain, returns;
    for (const auto& field : engine.rig.getChildWithName (keys::FIELDS))
    {
        // Children that are not FIELDs, and fields of the MIDI product kind, get no strip.
        if (! field.hasType (keys::FIELD) || field[keys::kind].toString() == midiProductKind)
            continue;
        (props::fieldReturn.readFlag (field) ? returns : plain).add (field[keys::uid].toString());
    }
    // Returns follow the plain fields. Fields A (a return), B and C give the order B, C, A.
    plain.addArray (returns);
    return plain;
}

void MixerView::rebuild() { updateStrips (true); }

void MixerView::updateStrips (bool everything)
{
    // The dirty flag is cleared first and set again only if a held strip blocks the update.
    dirty = false;
    auto order = stripOrder();

    // A strip stays when it still shows what its field needs. One that no longer does, or whose
    // field has gone, also stays while the mouse holds it: it goes after the release.
    std::vector<std::unique_ptr<ChannelStrip>> old;
    old.swap (strips);
    for (auto& strip : old)
    {
        // Unless everything is rebuilt, a strip stays when its uid is still in the order and it
        // shows the sends its field now has.
        if (! everything && order.contains (strip->uid) && strip->shows (ChannelStrip::sendsFor (engine, strip->uid)))
            continue;
        if (strip->held())
        {
            dirty = true;
            // A held strip whose field has gone is appended to the order, so it stays at the end
            // until released, and the next tick tries again.
            order.addIfNotAlreadyThere (strip->uid);
            continue;
        }
        // A dropped strip leaves a null in old, which the search below skips.
        strip.reset();
    }

    for (const auto& uid : order)
    {
        std::unique_ptr<ChannelStrip> strip;
        for (auto& kept : old)
            if (kept != nullptr && kept->uid == uid)
            {
                strip = std::move (kept);
                break;
            }
        // A uid with no kept strip gets a new one.
        if (strip == nullptr)
            strip = std::make_unique<ChannelStrip> (*this, uid);
        // Every strip, kept or new, is refreshed.
        strip->refresh();
        content.addAndMakeVisible (*strip);
        strips.push_back (std::move (strip));
    }

    resized();
    repaint();
}

void MixerView::refreshAll()
{
    // The stale flag is cleared before the strips and the master are refreshed.
    stale = false;
    for (auto& strip : strips)
        strip->refresh();
    master->refresh();
}

//==================================================================================================
void MixerView::showReturnMenu()
{
    // The entries are rebuilt on every opening, so item id k + 1 always means the entry at index k
    // in this list.
    returnEntries.clear();
    juce::PopupMenu menu;
    fillProductMenu (menu, engine.maker, 1, returnEntries, effectKind);
    if (returnEntries.empty()) // an empty menu would open nothing at all
        return tell (say, "+ RETURN  |  NO ZUNO EFFECTS FOUND ON THIS COMPUTER");
    showMenuOnRig (engine, menu, juce::PopupMenu::Options().withTargetComponent (&addReturn),
                   [safe = juce::Component::SafePointer<MixerView> (this)] (int result) {
                       // Nothing is added if the view is gone, the menu was dismissed (0), or the
                       // id is outside the list.
                       if (safe == nullptr || result <= 0 || result > (int) safe->returnEntries.size())
                           return;
                       safe->addAsReturn (safe->returnEntries[(size_t) (result - 1)]);
                   });
}

void MixerView::addAsReturn (const Maker::Entry& entry)
{
    const auto name = shortName (entry.name);
    {
        // The scope makes adding the product and making it a return one undo step. The braces
        // close that step before the message.
        UndoSteps::Scope step (engine.steps, "ADD " + name + " (A RETURN)");
        engine.setReturn (engine.addProduct (entry), true);
    }
    tell (say, "RETURN  |  " + name + "  |  TURN ITS KNOB UP ON ANY STRIP");
}

//==================================================================================================
void MixerView::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto row = juce::jmin (h, topRowHeight);

    // At widths under 110 the key is centred by a negative x. A width of 90 puts it at x = -10.
    addReturn.setBounds (w >= 110 ? 0 : (w - 110) / 2, (row - 24) / 2, 110, 24);
    // The macro row starts at x 124, to the right of the "+ RETURN" key.
    macros->setBounds (124, 4, juce::jmax (0, w - 124), juce::jmax (0, row - 8));

    const auto below = juce::jmax (0, h - row);
    master->setBounds (w - masterWidth, row, masterWidth, below);
    // The viewport leaves room for the master plus a 10-pixel gap.
    viewport.setBounds (0, row, juce::jmax (0, w - masterWidth - 10), below);

    layOutStrips();
}

void MixerView::layOutStrips()
{
    // The strips are as high as the content, which leaves room for the scroll bar under them.
    const auto stripHeight = juce::jmax (0, viewport.getHeight() - scrollBarThickness);
    int x = 0;
    bool plainBefore = false;
    for (auto& strip : strips)
    {
        // A gap is added once, before the first return that follows a plain strip. Two plain
        // strips and two returns go at x 0, 108, 232 and 340.
        if (strip->isReturn && plainBefore)
        {
            x += returnGap;
            plainBefore = false;
        }
        else if (! strip->isReturn)
            plainBefore = true;
        strip->setBounds (x, 0, stripWidth, stripHeight);
        x += stripStep;
    }
    // The spacing after the last strip is not counted: that example needs 448 - 4 = 444.
    const auto needed = strips.empty() ? 0 : x - (stripStep - stripWidth);
    // The content is never narrower than the viewport.
    content.setSize (juce::jmax (needed, viewport.getWidth()), stripHeight);
}

void MixerView::paint (juce::Graphics& g)
{
    g.setColour (palette().colours[Palette::rule]);
    // A one-pixel rule is drawn near the bottom of the top row.
    g.fillRect (0, 63, getWidth(), 1);

    if (strips.empty())
    {
        g.setFont (displayFont (13.0f));
        g.setColour (contrastText());
        g.drawText ("NOTHING ON THE RIG YET.  + ADD A ZUNO PRODUCT", viewport.getBounds(), juce::Justification::centred,
                    true);
    }
}

//==================================================================================================
void MixerView::timerCallback()
{
    // Strips are rebuilt before values are refreshed, so new strips show current values before the
    // meters run.
    if (dirty)
        updateStrips (false);
    if (stale)
    {
        refreshAll();
        macros->refresh();
    }
    runMeters();
    master->runMeters();
}

void MixerView::runMeters()
{
    for (auto& strip : strips)
    {
        auto* node = engine.fieldNode (strip->uid);

        // The graph is built after the rig changes: a product that has come (or gone) since the
        // strip was painted changes its badge, name and role line.
        if ((node != nullptr) != strip->paintedLoaded)
            strip->repaint();
        if (node == nullptr)
            continue;
        // Taking the peak with the mixer's reader resets what that reader gathers, so each tick
        // sees the peaks since the last one.
        const auto peak = node->takePeak (FieldNode::MeterReader::mixer);
        const auto meter = fallen (strip->meter, peak);
        // A still meter is not repainted. A moving one repaints only its area, grown by 2 and
        // clipped to the strip.
        if (meter == strip->meter)
            continue; // a still meter is not painted again
        strip->meter = meter;
        const auto area =
            strip->meterArea.expanded (2.0f).getSmallestIntegerContainer().getIntersection (strip->getLocalBounds());
        if (! area.isEmpty())
            strip->repaint (area);
    }
}

//==================================================================================================
void MixerView::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& key)
{
    // What decides which strips there are and which sends they have.
    if ((node.hasType (keys::FIELD) && (key == keys::ret || key == keys::kind || key == keys::product))
        || (node.hasType (keys::GATE) && (key == keys::src || key == keys::dst)))
        dirty = true;
    // Any property change marks the values stale. Only the properties above also mark the strips
    // dirty.
    stale = true;
}

void MixerView::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    // An added child may be a new field or gate, so both the strips and the values are updated on
    // the next tick.
    dirty = true;
    stale = true;
}

void MixerView::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    // A removed child may take a field or gate with it, so both the strips and the values are
    // updated on the next tick.
    dirty = true;
    stale = true;
}

void MixerView::valueTreeRedirected (juce::ValueTree&)
{
    // A redirected tree can be a whole new rig, so both the strips and the values are updated on
    // the next tick.
    dirty = true;
    stale = true;
}
} // namespace zuno::brenola::ui
