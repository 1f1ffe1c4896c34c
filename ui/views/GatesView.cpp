/*
 * Shows the rig's gates as two grids, one for audio and one for MIDI, with sources as rows and
 * destinations as columns. Each cell is a pair of sockets: a click digs, opens or closes a gate
 * there, and a vertical drag sets an audio gate's amount. rebuild reads the interface channels,
 * the MIDI ports and the fields into rows and columns, lays both grids out into cells, and keeps
 * the hovered and pressed sockets across the rebuild; paint looks each gate up in the rig as it
 * draws. Changes to the rig that alter the grid set dirty, and the timer rebuilds on its next
 * tick. Changes to an amount or a switch only repaint.
 */
#include "ui/views/GatesView.h"

#include "model/ControlTarget.h"
#include "ui/look/OnShow.h"
#include "ui/look/Palette.h"
#include "ui/views/GateMenu.h"

#include <cmath>
#include <optional>
#include <utility>

namespace zuno::brenola::ui
{
namespace
{
    // Cells are 24-pixel squares; together with the label width and header height they set a
    // grid's size. A grid of 3 rows by 4 columns is 150 + 96 pixels wide and 124 + 72 tall.
    constexpr float cellSize = 24.0f;
    constexpr float labelWidth = 150.0f;   // the row labels, left of the first column
    constexpr float headerHeight = 124.0f; // the title and the column labels, above the first row
    // The timer only acts on the dirty flag, so a burst of rig changes leads to one rebuild per
    // tick.
    constexpr int tickMs = 66;

    // A drag of up to this many pixels is still a click; 120 pixels cover the whole amount.
    constexpr int clickSlack = 2;
    // For example, dragging 60 pixels up from an amount of 0.25 asks for 0.25 + 60 / 120 = 0.75.
    constexpr float pixelsPerRange = 120.0f;

    // The amount in whole percent: the stored value in single precision, halves to even.
    int percentOf (double amount) { return (int) std::nearbyint ((float) amount * 100.0f); }

    // Interface pairs: half the channels, at least one.
    int pairsOf (int channels) { return juce::jmax (1, channels / 2); }

    // An audio socket from a field straight into its own main input: the engine digs nothing
    // between an endpoint and itself, so it is barred like a MIDI circle, with its own reason.
    bool intoItself (const GatesView::Cell& cell) { return cell.kind == audioKind && cell.src == cell.dst; }
    // Used both in the tooltip of a barred cell and in the NO line shown when one is clicked.
    const char* const itselfText = "ITS WATER CAN'T RUN STRAIGHT BACK INTO ITS OWN INPUT";

    // Drawn in the strip at the foot of the view, outside the scrolled sheet.
    const char* const helpText =
        "CLICK A SOCKET TO DIG A GATE  |  CLICK A GATE TO OPEN / CLOSE  |  DRAG IT FOR ITS AMOUNT  |  RIGHT-CLICK FOR MORE";
} // namespace

GatesView::GatesView (Engine& e, Say s) : engine (e), say (std::move (s))
{
    // mouseDown calls this on a right press over a gate, and only when it is set.
    openGateMenu = [this] (const juce::String& uid) { showGateMenu (engine, uid, say); };
    audio.title = "AUDIO";
    audio.kind = audioKind;
    midi.title = "MIDI";
    midi.kind = midiKind;
    // The bars never hide themselves; layoutScrollBars decides whether they show. One step scrolls
    // one cell.
    for (auto* bar : { &across, &down })
    {
        bar->setAutoHide (false);
        bar->setSingleStepSize (cellSize);
        bar->addListener (this);
        addChildComponent (*bar);
    }
    // Property changes are filtered in valueTreePropertyChanged before they mark the view dirty.
    engine.rig.addListener (this);
    // A new graph can change the gate statuses that tint cells, but not the cells themselves, so
    // this repaints without a rebuild, and only while on show.
    graphHeard = engine.graphBuilt.listen ([this] {
        if (onShow (*this))
            repaint();
    });
    // Port lists decide the MIDI rows and columns, so a change waits for the next tick's rebuild.
    portsHeard = engine.portLists.changes.listen ([this] { dirty = true; });
    // When another rig comes in, any press or drag is dropped, so its release does not act on a
    // cell from the old rig.
    rigHeard = engine.rigCameIn.listen ([this] {
        pressed = -1;
        moved = false;
    });
    restOrRun();
}

void GatesView::restOrRun()
{
    tickOnlyOnShow (*this, *this, tickMs, [this] { timerCallback(); });
}

void GatesView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // What the mix moves (levels, pans, a scene crossing over, a followed tempo) shows nowhere
    // here; a gate's amount or switch shows only in its cell.
    if (tree.hasType (keys::GATE) && (key == keys::amount || key == keys::on))
    {
        if (onShow (*this))
            repaint();
        return;
    }
    // These properties change neither which rows and columns exist nor whether a cell is allowed,
    // so they are ignored.
    if ((tree.hasType (keys::FIELD)
         && (key == keys::level || key == keys::pan || key == keys::mute || key == keys::solo || key == keys::on
             || key == keys::state || key == keys::stateFormat))
        || (tree.hasType (keys::RIG) && (key == keys::tempo || key == keys::masterLevel || key == keys::sceneBars))
        || tree.hasType (keys::SCENE) || tree.hasType (keys::MACRO) || tree.hasType (keys::MAP))
        return;
    // Any other change, such as a gate or field added or removed or a port switched, may change
    // rows, columns or allowed cells.
    dirty = true;
}

GatesView::~GatesView() { engine.rig.removeListener (this); }

juce::String GatesView::label (const juce::String& endpoint) const { return engine.endpointLabel (endpoint); }

const GatesView::Cell* GatesView::cellNamed (int index) const
{
    // Returns null for -1 and for an index that lies beyond the cells.
    return index >= 0 && index < (int) cells.size() ? &cells[(size_t) index] : nullptr;
}

juce::ValueTree GatesView::gateIn (const Cell& cell) const
{
    // Cells hold no gate; each lookup goes to the rig, so a cell reflects the rig even between
    // rebuilds.
    return findGateBetween (engine.rig, gateKindOf (cell.kind), cell.src, cell.dst);
}

//==================================================================================================
void GatesView::rebuild()
{
    // The pointer and a press in progress keep naming the same sockets, wherever a rebuild puts
    // them (a port plugged in or a field added shifts the rows); a socket that went names none.
    const auto keep = [this] (int index) -> std::optional<Cell> {
        // The cell is copied because cells is cleared and refilled below.
        if (const auto* c = cellNamed (index))
            return *c;
        return std::nullopt;
    };
    const auto hoverCell = keep (hover), pressedCell = keep (pressed);

    // Rows and columns are refilled in order: interface inputs, MIDI inputs and fields as rows;
    // fields, side chains, interface outputs and MIDI outputs as columns.
    for (auto* grid : { &audio, &midi })
    {
        grid->rows.clear();
        grid->cols.clear();
    }

    // One row per stereo pair, numbered from 1.
    for (int n = 1; n <= pairsOf (engine.getTotalNumInputChannels()); ++n)
    {
        const auto id = endpoints::in (n);
        audio.rows.emplace_back (id, label (id));
    }

    // The every-MIDI-in row comes first, then only the ports switched on in the rig. Every output
    // port gets a column, on or off, because mouseUp turns an off output on when a gate is dug
    // into it.
    midi.rows.emplace_back (everyMidiIn, label (everyMidiIn));
    for (const auto& port : engine.portLists.inputs())
        if (portOn (engine.rig, "in", port))
            midi.rows.emplace_back (endpoints::midiIn (port), label (endpoints::midiIn (port)));

    for (const auto& field : engine.rig.getChildWithName (keys::FIELDS))
    {
        const auto uid = field[keys::uid].toString();
        const auto id = endpoints::field (uid);
        const auto name = shortName (field[keys::product].toString());
        const auto offers = engine.socketsOf (uid);
        // A field can be both a row and a column of the same grid, and one that takes a side chain
        // gets a second column, named with SIDE.
        if (offers.givesAudio)
            audio.rows.emplace_back (id, name);
        if (offers.takesAudio)
            audio.cols.emplace_back (id, name);
        if (offers.sideChain)
            audio.cols.emplace_back (endpoints::side (uid), name + " SIDE");
        if (offers.givesMidi)
            midi.rows.emplace_back (id, name);
        if (offers.takesMidi)
            midi.cols.emplace_back (id, name);
    }

    for (int n = 1; n <= pairsOf (engine.getTotalNumOutputChannels()); ++n)
    {
        const auto id = endpoints::out (n);
        audio.cols.emplace_back (id, label (id));
    }

    for (const auto& port : engine.portLists.outputs())
        midi.cols.emplace_back (endpoints::midiOut (port), label (endpoints::midiOut (port)));

    // layoutGrid appends to cells, audio first, so every audio cell's index comes before every
    // MIDI cell's.
    cells.clear();
    layoutGrid (audio, 6.0f, 6.0f);
    // The MIDI grid goes 46 pixels to the right of the audio grid when it fits the width, else 30
    // pixels below it. For example, with the audio grid ending at x 500 and 10 MIDI columns, the
    // view must be wider than 546 + 150 + 240 = 936.
    const auto right = audio.area.getRight() + 46.0f;
    if ((float) getWidth() > right + labelWidth + cellSize * (float) midi.cols.size())
        layoutGrid (midi, right, 6.0f);
    else
        layoutGrid (midi, 6.0f, audio.area.getBottom() + 30.0f);

    // A kept socket is found again by sameSocket; one that went gives -1.
    const auto find = [this] (const std::optional<Cell>& was) {
        if (was)
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i].sameSocket (*was))
                    return (int) i;
        return -1;
    };
    hover = find (hoverCell);
    pressed = find (pressedCell);

    layoutScrollBars();
    repaint();
}

void GatesView::layoutScrollBars()
{
    // The sheet holds both grids and the margin they stand in.
    const auto sheet = audio.area.getUnion (midi.area);
    // The sheet's size is the union of the grids plus a 6-pixel margin, rounded up to whole
    // pixels.
    const auto sheetW = (double) std::ceil (sheet.getRight() + 6.0f),
               sheetH = (double) std::ceil (sheet.getBottom() + 6.0f);
    // The visible height leaves out the help strip; the jmin keeps it from going negative.
    const auto w = getWidth(), h = getHeight() - juce::jmin (getHeight(), helpStrip);
    const auto t = scrollBarThickness;

    // Each bar takes room from the other direction. The down bar is decided first, then the across
    // bar with the down bar's room taken off, then the down bar again if the across bar now
    // squeezes the sheet. For example, a sheet that is too wide and fits the height with less than
    // a bar's thickness to spare ends up with both bars.
    auto needDown = sheetH > h;
    const auto needAcross = sheetW > w - (needDown ? t : 0);
    needDown = needDown || (needAcross && sheetH > h - t);

    const auto shownW = juce::jmax (0, w - (needDown ? t : 0)), shownH = juce::jmax (0, h - (needAcross ? t : 0));
    down.setBounds (shownW, 0, t, shownH);
    across.setBounds (0, shownH, shownW, t);
    down.setVisible (needDown);
    across.setVisible (needAcross);

    // Where it all fits, it stands at the top left; else it keeps its place as far as it can.
    down.setRangeLimits (0.0, juce::jmax (sheetH, (double) shownH), juce::dontSendNotification);
    across.setRangeLimits (0.0, juce::jmax (sheetW, (double) shownW), juce::dontSendNotification);
    // A bar that is no longer needed goes back to 0, so the sheet starts at the top left in that
    // direction.
    down.setCurrentRange (needDown ? down.getCurrentRangeStart() : 0.0, shownH, juce::dontSendNotification);
    across.setCurrentRange (needAcross ? across.getCurrentRangeStart() : 0.0, shownW, juce::dontSendNotification);
}

juce::Rectangle<int> GatesView::sheetArea() const
{
    const auto h = getHeight() - juce::jmin (getHeight(), helpStrip);
    // The part of the view where the sheet shows, ending where a visible bar begins.
    return { 0, 0, down.isVisible() ? down.getX() : getWidth(), across.isVisible() ? across.getY() : h };
}

juce::Point<float> GatesView::scrolled() const
{
    // Rounded to whole pixels so that painting and hit testing shift by the same amount.
    return { (float) juce::roundToInt (across.getCurrentRangeStart()),
             (float) juce::roundToInt (down.getCurrentRangeStart()) };
}

void GatesView::scrollTo (juce::Point<float> topLeft)
{
    // Both bars move; paint and cellAt read the scroll back from them.
    across.setCurrentRangeStart (topLeft.x);
    down.setCurrentRangeStart (topLeft.y);
}

void GatesView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Down the sheet where it scrolls down; sideways with a sideways wheel, or with shift held.
    const auto sideways = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) || e.mods.isShiftDown();
    // The stronger axis gives the delta, so shift with a plain wheel scrolls sideways by its
    // vertical delta.
    const auto delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    // Without a down bar, even a vertical wheel scrolls sideways.
    auto* bar = sideways || ! down.isVisible() ? &across : &down;
    if (! bar->isVisible() || delta == 0.0f)
        return;
    // A step is at least one cell, else 14 cells per unit of delta; for example, a delta of 0.1
    // moves 33.6 pixels. A positive delta moves toward the start.
    const auto step = juce::jmax (cellSize, 14.0f * cellSize * std::abs (delta)) * (delta < 0.0f ? 1.0f : -1.0f);
    bar->setCurrentRangeStart (bar->getCurrentRangeStart() + step);
    mouseMove (e); // another socket has come under the pointer
}

void GatesView::layoutGrid (Grid& grid, float x, float y)
{
    grid.area = { x, y, labelWidth + cellSize * (float) grid.cols.size(),
                  headerHeight + cellSize * (float) grid.rows.size() };
    const bool isMidi = grid.kind == midiKind;

    for (size_t i = 0; i < grid.rows.size(); ++i)
    {
        for (size_t j = 0; j < grid.cols.size(); ++j)
        {
            Cell c;
            c.kind = grid.kind;
            c.src = grid.rows[i].first;
            c.dst = grid.cols[j].first;
            // Cell areas are in sheet coordinates; cellAt adds the scroll before testing them.
            c.area = { x + labelWidth + cellSize * (float) j, y + headerHeight + cellSize * (float) i, cellSize,
                       cellSize };
            // Audio that would run in a circle is dug as a loop (but never from a field straight
            // into its own main input); MIDI may not run in a circle. A gate already there stays
            // allowed, so that it can be closed.
            const auto there = findGateBetween (engine.rig, gateKindOf (grid.kind), c.src, c.dst).isValid();
            c.allowed = there || (isMidi ? ! engine.wouldRunUphill (c.src, c.dst) : ! intoItself (c));
            cells.push_back (std::move (c));
        }
    }
}

// The MIDI grid's place and the scroll bars depend on the size, so a resize rebuilds at once.
void GatesView::resized() { rebuild(); }

void GatesView::timerCallback()
{
    // Nothing marked dirty means nothing to rebuild.
    if (! dirty)
        return;
    dirty = false;
    rebuild();
}

//==================================================================================================
int GatesView::cellAt (juce::Point<float> inView) const
{
    // Points over the scroll bars or the help strip hit no cell.
    if (! sheetArea().toFloat().contains (inView))
        return -1;
    const auto p = inView + scrolled();
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto& a = cells[i].area;
        // The half-open test puts a point on a shared edge in one cell only.
        if (p.x >= a.getX() && p.x < a.getRight() && p.y >= a.getY() && p.y < a.getBottom())
            return (int) i;
    }
    return -1;
}

juce::String GatesView::tipFor (const Cell& cell) const
{
    auto tip = label (cell.src) + " > " + label (cell.dst);
    // A barred cell explains why, whether or not a gate stands there.
    if (! cell.allowed)
        return tip + ": CAN'T (" + (intoItself (cell) ? itselfText : "MIDI CAN'T RUN IN A CIRCLE") + ")";

    const auto gate = gateIn (cell);
    if (! gate.isValid())
    {
        // An audio dig against the flow is offered as a loop; a MIDI one is never allowed, so it
        // never reaches here.
        if (cell.kind == audioKind && engine.wouldRunUphill (cell.src, cell.dst))
            return tip + ": CLICK TO DIG A LOOP (BACK UPHILL, ONE BLOCK LATE, THROUGH A SAFETY)";
        return tip + ": CLICK TO DIG A GATE";
    }

    if (cell.kind == audioKind)
        tip << "  " << percentOf (props::gateAmount.read (gate)) << " %";
    else
        tip << "  MIDI";
    const auto open = props::gateOn.readFlag (gate);
    // A closed gate shows CLOSED instead of the engine's note.
    if (! open)
        tip << "  CLOSED";
    else if (const auto note = engine.gateStatus (gate[keys::uid].toString()); note.isNotEmpty())
        tip << "  |  " << note;
    return tip;
}

void GatesView::mouseMove (const juce::MouseEvent& e)
{
    const auto index = cellAt (e.position);
    // Only a change of cell updates the tooltip and repaints.
    if (index == hover)
        return;
    hover = index;
    const auto* cell = cellNamed (index);
    setTooltip (cell != nullptr ? tipFor (*cell) : juce::String());
    repaint();
}

void GatesView::mouseExit (const juce::MouseEvent&)
{
    hover = -1;
    repaint();
}

void GatesView::mouseDown (const juce::MouseEvent& e)
{
    // Right presses never start a press: they open the gate's menu, or do nothing on an empty
    // socket.
    pressed = cellAt (e.position);
    moved = false;
    const auto* cell = cellNamed (pressed);
    if (cell == nullptr)
    {
        pressed = -1;
        return;
    }

    const auto gate = gateIn (*cell);
    if (e.mods.isRightButtonDown())
    {
        pressed = -1;
        if (gate.isValid() && openGateMenu)
            openGateMenu (gate[keys::uid].toString());
        return;
    }
    // The drag starts from this amount; an empty socket records none.
    if (gate.isValid())
        amountAtPress = (float) props::gateAmount.read (gate);
}

void GatesView::mouseDrag (const juce::MouseEvent& e)
{
    const auto* cell = cellNamed (pressed);
    // MIDI cells and empty sockets do not drag; their release still counts as a click in mouseUp.
    if (cell == nullptr || cell->kind != audioKind)
        return;
    const auto gate = gateIn (*cell);
    if (! gate.isValid())
        return;

    const auto dy = e.getDistanceFromDragStartY();
    // Movement within 2 pixels is still a click, until a drag has begun.
    if (! moved && std::abs (dy) <= clickSlack)
        return;

    const auto uid = gate[keys::uid].toString();
    // The first real move begins one undo gesture for the whole drag, which mouseUp ends.
    if (! moved)
        amountMove.begin (ControlTarget::forGate (uid, ControlTarget::Control::amount).id());
    moved = true;
    {
        // Each change is made while the gesture is held, so all of the drag's changes belong to
        // it.
        const auto hold = amountMove.hold();
        engine.setGateAmount (uid, amountAtPress - (float) dy / pixelsPerRange);
    }
    // The percent reported is read back from the rig, so it shows what the engine stored.
    tell (say, "GATE  |  " + label (cell->src) + " > " + label (cell->dst) + "  |  "
                   + juce::String (percentOf (props::gateAmount.read (findGate (engine.rig, uid)))) + " %");
}

void GatesView::mouseUp (const juce::MouseEvent& e)
{
    // Ended on every release, whether or not the press dragged.
    amountMove.end();
    const auto* pressedCell = cellNamed (pressed);
    // A drag's release neither toggles nor digs.
    if (pressedCell == nullptr || moved)
    {
        pressed = -1;
        return;
    }
    const auto cell = *pressedCell;
    pressed = -1;

    // A later release of a double-click on an empty socket: the first dug the gate, which stays,
    // and the double-click that follows this release leaves it as dug.
    const auto dugBefore = std::exchange (justDug, {});
    if (e.getNumberOfClicks() > 1 && dugBefore.isNotEmpty() && gateIn (cell)[keys::uid].toString() == dugBefore)
    {
        justDug = dugBefore;
        return;
    }

    const auto src = label (cell.src), dst = label (cell.dst);
    // Barred cells only report why nothing happens.
    if (! cell.allowed)
    {
        tell (say, "NO  |  " + src + " > " + dst + "  |  "
                       + (intoItself (cell) ? itselfText : "THE WATER WOULD RUN BACK UPHILL"));
        return;
    }

    if (const auto gate = gateIn (cell); gate.isValid())
    {
        // A click on an existing gate flips it between open and closed.
        engine.setGateOpen (gate[keys::uid].toString(), ! props::gateOn.readFlag (gate));
        return;
    }

    juce::String uid;
    // Only a MIDI output port that is switched off takes the combined step below.
    const auto to = parseEndpoint (cell.dst);
    if (to.kind == Endpoint::Kind::midiOut && ! portOn (engine.rig, "out", to.name))
    {
        // Digging into an output that is off turns it on first: one gesture, one step.
        UndoSteps::Scope step (engine.steps, "DIG " + src + " > " + dst);
        engine.setPortOn ("out", to.name, true);
        uid = engine.digGate (gateKindOf (cell.kind), cell.src, cell.dst);
    }
    else
    {
        uid = engine.digGate (gateKindOf (cell.kind), cell.src, cell.dst);
    }
    // digGate gives an empty uid when it dug nothing; nothing is reported then.
    if (uid.isNotEmpty())
    {
        // Remembered so that the second release of a double-click, and mouseDoubleClick, leave the
        // new gate as dug.
        justDug = uid;
        tell (say, "DUG  |  " + src + " > " + dst);
    }
}

void GatesView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto* cell = cellNamed (cellAt (e.position));
    if (cell == nullptr || cell->kind != audioKind)
        return;
    const auto gate = gateIn (*cell);
    if (! gate.isValid() || gate[keys::uid].toString() == justDug) // dug by this double-click's first click
        return;

    // The amount a gate is dug with: everything runs whole into the main out and from the
    // interface; a field into anything else runs at half.
    const bool half = cell->dst != mainOut && parseEndpoint (cell->src).kind == Endpoint::Kind::field;
    // For example, a field into interface output pair 2 gets 0.5, a field into the main out gets
    // 1.0, and an interface input into anything gets 1.0.
    engine.setGateAmount (gate[keys::uid].toString(), half ? 0.5f : 1.0f);
}

//==================================================================================================
void GatesView::paint (juce::Graphics& g)
{
    {
        const juce::Graphics::ScopedSaveState state (g);
        // The grids are clipped to the sheet area and shifted by the scroll; the help strip is
        // drawn after, unshifted.
        g.reduceClipRegion (sheetArea());
        g.addTransform (juce::AffineTransform::translation (-scrolled()));
        paintGrid (g, audio);
        paintGrid (g, midi);
    }

    // The help strip is never taller than the view.
    const auto s = juce::jmin (getHeight(), helpStrip);
    g.setFont (monoFont (10.0f, 0.04f));
    g.setColour (contrastText());
    g.drawText (helpText, 0, getHeight() - s, getWidth(), s, juce::Justification::centred, true);
}

void GatesView::paintGrid (juce::Graphics& g, const Grid& grid) const
{
    const auto& p = palette();
    const auto x = grid.area.getX(), y = grid.area.getY(), w = grid.area.getWidth(), h = grid.area.getHeight();
    // Audio grids use the water colour and MIDI grids the gold one, for their gates and title.
    const auto accent = p.colours[grid.kind == audioKind ? Palette::water : Palette::gold];

    g.setFont (displayFont (12.0f));
    g.setColour (paletteColour (Palette::mainText, 0xd9));
    g.drawText (grid.title, juce::Rectangle<float> { x, y, 140.0f, 16.0f }, juce::Justification::centredLeft, true);

    g.setFont (monoFont (10.0f, 0.04f));
    g.setColour (contrastText());
    g.drawText ("FROM  \\  TO", juce::Rectangle<float> { x, y + 106.0f, 140.0f, 14.0f },
                juce::Justification::centredLeft, true);

    // Column labels read upwards along their column, starting just above the first row.
    g.setFont (sansFont (14.0f));
    g.setColour (paletteColour (Palette::mainText, 0xcc));
    for (size_t j = 0; j < grid.cols.size(); ++j)
    {
        // Each label is turned a quarter turn about a point just above the first row, so it reads
        // upward from there.
        const auto cx = x + labelWidth + cellSize * (float) j + cellSize / 2.0f, cy = y + 118.0f;
        const juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));
        g.drawText (grid.cols[j].second, juce::Rectangle<float> { cx, cy - 12.0f, 100.0f, 24.0f },
                    juce::Justification::centredLeft, true);
    }

    for (size_t i = 0; i < grid.rows.size(); ++i)
    {
        const auto ry = y + headerHeight + cellSize * (float) i;
        // Every other row is shaded, starting with the first.
        if (i % 2 == 0)
        {
            g.setColour (paletteColour (Palette::panel, 0x80));
            g.fillRect (juce::Rectangle<float> { x, ry, w, cellSize });
        }
        g.setColour (paletteColour (Palette::mainText, 0xcc));
        g.drawFittedText (grid.rows[i].second, juce::roundToInt (x + 4.0f), juce::roundToInt (ry), 136, (int) cellSize,
                          juce::Justification::centredRight, 1, 0.7f);
    }

    if (! grid.rows.empty())
    {
        g.setColour (p.colours[Palette::edge]);
        // One line at each column edge, cols + 1 in all, drawn only when the grid has rows.
        for (size_t j = 0; j <= grid.cols.size(); ++j)
        {
            // Truncated to a whole pixel so the 1-pixel line stays sharp.
            const auto lx = (float) (int) (x + labelWidth + cellSize * (float) j);
            g.fillRect (juce::Rectangle<float> { lx, y + headerHeight, 1.0f, h - headerHeight });
        }
    }

    // Cells of both grids sit in one list; each grid paints only its own kind.
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].kind == grid.kind)
            paintCell (g, cells[i], (int) i, accent);
}

void GatesView::paintCell (juce::Graphics& g, const Cell& cell, int index, juce::Colour accent) const
{
    const auto& p = palette();
    const auto square = cell.area.reduced (5.0f);
    const bool over = index == hover;

    // A barred cell shows a cross and nothing else, even if a gate stands there.
    if (! cell.allowed)
    {
        const auto in = square.reduced (3.0f);
        g.setColour (p.colours[Palette::edge]);
        g.drawLine ({ in.getTopLeft(), in.getBottomRight() }, 1.0f);
        g.drawLine ({ in.getTopRight(), in.getBottomLeft() }, 1.0f);
        return;
    }

    const auto gate = gateIn (cell);
    if (! gate.isValid())
    {
        // An empty socket is a small ring that brightens under the pointer.
        g.setColour (over ? paletteColour (Palette::mainText, 0x99) : p.colours[Palette::rule]);
        g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (square.getCentre()), 1.0f);
        return;
    }

    const bool open = props::gateOn.readFlag (gate);
    // An audio gate fills in proportion to its amount, clamped to 0..1, so 0.35 fills the lower 35
    // % of the square; a MIDI gate fills fully.
    const auto fill = cell.kind == audioKind ? juce::jlimit (0.0f, 1.0f, (float) props::gateAmount.read (gate)) : 1.0f;
    // The alarm colour shows only when water actually flows (open, amount above zero) and the
    // engine reports a status.
    const auto colour = open && fill > 0.0f && engine.gateStatus (gate[keys::uid].toString()).isNotEmpty()
                            ? p.colours[Palette::alarm]
                            : accent;

    g.setColour (p.colours[Palette::well]);
    g.fillRect (square);
    // A closed gate shows an empty well with a secondary-text outline.
    if (open)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0xd9));
        g.fillRect (square.withTop (square.getBottom() - fill * square.getHeight()));
    }
    g.setColour (over ? p.colours[Palette::mainText] : open ? colour : p.colours[Palette::secondaryText]);
    g.drawRect (square, 1.0f);
}
} // namespace zuno::brenola::ui
