/*
 * Shows the rig's connections in four panels: the audio device selector, the MIDI input ports, the
 * MIDI output ports and the products the maker has found. Changes to the rig's port trees, its
 * followed clock or its lookahead, and changes to the port lists, only set a dirty flag. A 500 ms
 * tick, passed to tickOnlyOnShow by restOrRun, rebuilds the rows from that flag, but not while a
 * control is held, so a key or bar is never deleted under the mouse or the keyboard. Sliders write
 * to the engine as they change; during a drag, they write once at the drag's end, and only if the
 * same rig is still on show.
 */
#include "ui/views/RiverView.h"

#include "model/EditHelpers.h"
#include "ui/look/OnRig.h"
#include "ui/look/OnShow.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

namespace zuno::brenola::ui
{
// A key with a lamp: on, the lamp glows in its lit colour and the text is bright.
struct Key : public juce::ToggleButton
{
    // The key never takes keyboard focus; it is toggled by the mouse and by setToggleState in
    // rebuild.
    explicit Key (const juce::String& name) : juce::ToggleButton (name)
    {
        setWantsKeyboardFocus (false); // the keyboard stays with the main component's commands
    }

    // The lamp's colour when on. makeKey sets it to the palette's gold when the key is made.
    juce::Colour litColour;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool) override
    {
        const auto b = getLocalBounds().toFloat().reduced (1.0f);
        drawKey (g, b, shouldDrawButtonAsHighlighted);

        const auto on = getToggleState();
        const auto well = palette().colours[Palette::well];
        // Shrinks each channel's distance from 255 by a factor of 1.2, so the unlit lamp is a
        // little lighter than the well. For example, a channel of 15 has a distance of 240, which
        // becomes 200, giving 55.
        const auto brighter = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) / 1.2f); };
        g.setColour (
            on ? litColour
               : juce::Colour (brighter (well.getRed()), brighter (well.getGreen()), brighter (well.getBlue())));
        // A 7-pixel lamp centred 7.5 pixels from the left edge; the text below starts at 19 so
        // that it clears the lamp.
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ 7.5f, b.getCentreY() }));

        g.setFont (sansFont (14.0f));
        g.setColour (on ? palette().colours[Palette::mainText] : contrastText());
        g.drawText (getButtonText(), b.withLeft (19.0f), juce::Justification::centredLeft, true);
    }
};

namespace
{
    // The tick both rebuilds dirty rows and checks the products list and clock line for repaints,
    // so none of these show sooner than half a second after a change.
    constexpr int tickMs = 500;
    // Each row takes 26 pixels plus a 4-pixel gap after it, except the last; layoutRows uses both
    // to size the scrolled list.
    constexpr int rowHeight = 26, rowGap = 4;
    constexpr int unheardLineHeight = 22; // the line under the device selector while nothing sounds

    // Returns false when there is no current device, so the warning line shows only for a device
    // that exists and has no active output channels.
    bool deviceUnheard (juce::AudioDeviceManager& devices)
    {
        // A device not open that names an output is away (its place held in the selector): its
        // output is chosen.
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr && device->getActiveOutputChannels().isZero()
               && (device->isOpen() || devices.getAudioDeviceSetup().outputDeviceName.isEmpty());
    }

    const char* const ownClockTip =
        "The rig keeps its own time (the TEMPO in the header). FOLLOW on a MIDI IN hands the time to that box instead";
    const char* const lookaheadTip = "LINE UP: LOOKAHEAD holds every ZUNO product back this many ms, so a box (a MIDI "
                                     "OUT, or a HARDWARE field) late by less than it lands with them. 0 = off";
    const char* const rescanTip = "Read the plug-in folders again: for a ZUNO product installed while BRENOLA was open";
    const char* const inOnTip = "ON: this port plays the products it's dug into, and EVERY MIDI IN";
    const char* const followTip = "FOLLOW: the rig takes its tempo and START / STOP from this box's MIDI clock";
    const char* const outOnTip = "ON: gates can run MIDI to this port (FEVA into a hardware synth, GORVAL into a drum "
                                 "machine)";
    const char* const clockTip =
        "CLOCK: the rig's MIDI clock (24 ppq) with START, STOP and SONG POSITION goes out here";
    const char* const lateTip = "LATE: how late this box sounds after its notes and clock arrive (ms). With a "
                                "LOOKAHEAD, they leave this much earlier, so it lands with the rig";

    // The bar sliders' value boxes in the palette: the look draws the bar, the box only its text.
    void tint (juce::Slider& s)
    {
        const auto& p = palette();
        s.setColour (juce::Slider::textBoxTextColourId, p.colours[Palette::mainText]);
        s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        s.setColour (juce::Slider::textBoxOutlineColourId, p.colours[Palette::rule]);
        s.setColour (juce::Slider::textBoxHighlightColourId, paletteColour (Palette::water, 0x66));
    }

    // The framework's device selector in the palette: its channel lists (whose tick boxes take
    // the list's colours) and its labels. It makes its controls again when the device changes,
    // so this runs on every tick; a colour already set changes nothing.
    void tintSelector (juce::Component& c)
    {
        const auto& p = palette();
        // Only list boxes and labels are coloured; every other component is just descended into.
        if (dynamic_cast<juce::ListBox*> (&c) != nullptr)
        {
            c.setColour (juce::ListBox::backgroundColourId, p.colours[Palette::well]);
            c.setColour (juce::ListBox::outlineColourId, p.colours[Palette::rule]);
            c.setColour (juce::ListBox::textColourId, p.colours[Palette::mainText]);
            c.setColour (juce::ToggleButton::tickColourId, p.colours[Palette::water]);
            c.setColour (juce::ToggleButton::tickDisabledColourId, p.colours[Palette::secondaryText]);
        }
        else if (dynamic_cast<juce::Label*> (&c) != nullptr
                 && dynamic_cast<juce::ComboBox*> (c.getParentComponent()) == nullptr) // the look sets those
        {
            c.setColour (juce::Label::textColourId, paletteColour (Palette::mainText, 0xd9));
        }
        // Recurses through the whole tree, so controls the selector has just remade are reached on
        // the next call.
        for (auto* child : c.getChildren())
            tintSelector (*child);
    }

    // A rectangle that never turns negative.
    juce::Rectangle<int> atLeastEmpty (int x, int y, int w, int h)
    {
        // For example, a width of -5 becomes 0, so the layout below never gets a negative size
        // however small the view is.
        return { x, y, juce::jmax (0, w), juce::jmax (0, h) };
    }

    // A negative amount removes nothing. A too-large amount is already limited to the rectangle's
    // size by removeFromLeft and removeFromTop.
    juce::Rectangle<int> cutLeft (juce::Rectangle<int>& r, int amount)
    {
        return r.removeFromLeft (juce::jmax (0, amount));
    }
    juce::Rectangle<int> cutTop (juce::Rectangle<int>& r, int amount)
    {
        return r.removeFromTop (juce::jmax (0, amount));
    }

    juce::Rectangle<int> inner (juce::Rectangle<int> r, int by)
    {
        // For example, 100 by 60 reduced by 12 gives 76 by 36, and 60 high reduced by 40 gives a
        // height of 0 rather than -20.
        return atLeastEmpty (r.getX() + by, r.getY() + by, r.getWidth() - 2 * by, r.getHeight() - 2 * by);
    }

    // Whether a value is being typed into a slider's box: its editor is open, or has the keys.
    bool typedInto (const juce::Slider& slider)
    {
        // The value box is a Label child of the slider. Typing counts as holding the control, so a
        // rebuild does not delete the box mid-edit.
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && box->isBeingEdited())
                return true;
        // Passing true also counts focus held by any child, such as the box's text editor.
        return slider.hasKeyboardFocus (true);
    }

    // Uses the same shortName as paintProducts, so a change in this list is a change in what is
    // drawn.
    juce::StringArray namesOf (const juce::Array<Maker::Entry>& products)
    {
        juce::StringArray names;
        for (const auto& product : products)
            names.add (shortName (product.name));
        return names;
    }
} // namespace

RiverView::Row::Row() = default;
RiverView::Row::~Row()
{
    // A slider deleted in the middle of a drag ends the drag from its destructor: by then the
    // row is going, and the drag's end belongs to no rig.
    if (late != nullptr)
        late->onDragStart = late->onDragEnd = late->onValueChange = nullptr;
}
// Both keys are made together with every row in rebuild, so the dereference holds for every row in
// inputRows and outputRows.
juce::ToggleButton& RiverView::Row::on() const { return *onKey; }
juce::ToggleButton& RiverView::Row::clock() const { return *clockKey; }

//==================================================================================================
RiverView::RiverView (Engine& e, juce::AudioDeviceManager* d, Say s, std::function<void()> look)
    : engine (e), devices (d), say (std::move (s)), rescan (std::move (look))
{
    // With no device manager there is no selector and no change listening; paint writes a line in
    // the interface panel instead.
    if (devices != nullptr)
    {
        // Allows zero to 32 inputs and one to 32 outputs, and hides the selector's MIDI, stereo
        // pair and advanced-options choices, because MIDI ports have their own panels here.
        selector =
            std::make_unique<juce::AudioDeviceSelectorComponent> (*devices, 0, 32, 1, 32, false, false, false, false);
        addAndMakeVisible (*selector);
        tintSelector (*selector);
        devices->addChangeListener (this);
        // Taken before the first layout, so the selector leaves room for the warning line from the
        // start.
        unheard = deviceUnheard (*devices);
    }

    for (auto* port : { &inputPort, &outputPort })
    {
        port->setScrollBarsShown (true, false);
        port->setScrollBarThickness (scrollBarThickness);
        addAndMakeVisible (*port);
    }
    // The viewports do not own the lists; the lists are members, and the destructor detaches them.
    inputPort.setViewedComponent (&inputList, false);
    outputPort.setViewedComponent (&outputList, false);

    for (auto* key : { &ownClock, &rescanKey })
        key->setWantsKeyboardFocus (false);
    addAndMakeVisible (ownClock);
    ownClock.setTooltip (ownClockTip);
    // An empty port name hands timing back to the rig's own clock, which clockLine shows as THE
    // RIG'S OWN.
    ownClock.onClick = [this] { engine.followClock ({}); };

    addAndMakeVisible (rescanKey);
    addAndMakeVisible (lookahead);

    lookahead.setSliderStyle (juce::Slider::LinearBar);
    lookahead.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
    lookahead.setRange (0.0, 100.0, 1.0);
    lookahead.setTextValueSuffix (" ms");
    lookahead.setTooltip (lookaheadTip);
    tint (lookahead);
    // Records the rig on show when the drag starts, so the drag's end can tell whether the rig has
    // changed under it.
    lookahead.onDragStart = [this] {
        lookaheadDragging = true;
        lookaheadDraggedOn = engine.rigOnShow();
    };
    // A drag that outlived its rig is dropped: the bar goes back to the current rig's value
    // without notification, so nothing is written.
    lookahead.onDragEnd = [this] {
        lookaheadDragging = false;
        if (engine.rigOnShow() == lookaheadDraggedOn)
            engine.setLookahead (lookahead.getValue());
        else
            lookahead.setValue (props::lookahead.read (engine.rig), juce::dontSendNotification);
    };
    // Clicks and typed values write at once. During a drag the value stays in the bar until the
    // drag ends, so the whole drag is one write.
    lookahead.onValueChange = [this] {
        if (! lookaheadDragging)
            engine.setLookahead (lookahead.getValue());
    };

    rescanKey.setTooltip (rescanTip);
    rescanKey.onClick = [this] { lookAgain(); };

    engine.rig.addListener (this);
    // Only marks the rows; the next tick rebuilds them once, however many changes arrive in
    // between.
    portsHeard = engine.portLists.changes.listen ([this] { dirty = true; });
    // Closes typed boxes before marking the rows, so a value typed against the old rig is not
    // written into the new one.
    rigHeard = engine.rigCameIn.listen ([this] {
        closeTypedBoxes (*this);
        dirty = true;
    });
    rebuild();
    restOrRun();
}

void RiverView::restOrRun()
{
    // timerCallback is the only work on the tick.
    tickOnlyOnShow (*this, *this, tickMs, [this] { timerCallback(); });
}

RiverView::~RiverView()
{
    if (devices != nullptr)
        devices->removeChangeListener (this);
    engine.rig.removeListener (this);
    // Clearing the rows deletes their keys and bars while the lists holding them still exist. Each
    // row's destructor removes its bar's callbacks first.
    inputRows.clear();
    outputRows.clear();
    // Detaches the lists before the members are destroyed, so no viewport is left pointing at a
    // list that is gone.
    inputPort.setViewedComponent (nullptr, false);
    outputPort.setViewedComponent (nullptr, false);
    selector.reset();
}

//==================================================================================================
void RiverView::rebuild()
{
    // Cleared first: rebuild reads the rig as it is now, and any change after this sets the flag
    // again for the next tick.
    dirty = false;
    ++rebuilds;
    // Set without notification, so loading the rig's value does not run onValueChange and write it
    // back.
    lookahead.setValue (props::lookahead.read (engine.rig), juce::dontSendNotification);
    inputs = engine.portLists.inputs();
    outputs = engine.portLists.outputs();
    inputRows.clear();
    outputRows.clear();

    const auto gold = palette().colours[Palette::gold];
    const auto follow = engine.rig[keys::follow].toString();
    // Every key in both lists is made the same way; only the name, the state read from the rig and
    // the tooltip differ.
    const auto makeKey = [gold] (RowList& list, const juce::String& name, bool state, const char* tip) {
        auto key = std::make_unique<Key> (name);
        key->litColour = gold;
        key->setToggleState (state, juce::dontSendNotification);
        key->setTooltip (tip);
        list.addAndMakeVisible (*key);
        return key;
    };

    for (const auto& port : inputs)
    {
        auto row = std::make_unique<Row>();
        row->port = port;
        row->onKey = makeKey (inputList, "ON", portOn (engine.rig, "in", port), inOnTip);
        row->clockKey = makeKey (inputList, "FOLLOW", follow == port, followTip);
        // Toggles against the rig's current state rather than the button's, so a key shown out of
        // date still flips the rig's setting.
        row->onKey->onClick = [this, port] { engine.setPortOn ("in", port, ! portOn (engine.rig, "in", port)); };
        row->clockKey->onClick = [this, port] {
            // Clicking FOLLOW on the port already followed returns to the rig's own clock.
            // Clicking it on another port moves the following there, so at most one input follows
            // at a time.
            engine.followClock (engine.rig[keys::follow].toString() == port ? juce::String() : port);
        };
        inputRows.push_back (std::move (row));
    }

    for (const auto& port : outputs)
    {
        auto row = std::make_unique<Row>();
        // The callbacks keep this raw pointer. The row owns the bar, and the row's destructor
        // clears the callbacks, so they never run on a deleted row.
        auto* r = row.get();
        r->port = port;
        r->onKey = makeKey (outputList, "ON", portOn (engine.rig, "out", port), outOnTip);
        r->clockKey = makeKey (outputList, "CLOCK", portClock (engine.rig, port), clockTip);
        r->onKey->onClick = [this, port] { engine.setPortOn ("out", port, ! portOn (engine.rig, "out", port)); };
        r->clockKey->onClick = [this, port] { clickClock (port); };

        r->late = std::make_unique<juce::Slider>();
        auto& late = *r->late;
        late.setSliderStyle (juce::Slider::LinearBar);
        late.setTextBoxStyle (juce::Slider::TextBoxRight, false, late.getTextBoxWidth(), late.getTextBoxHeight());
        // Lateness runs from 0 to 100 ms in half-millisecond steps.
        late.setRange (0.0, 100.0, 0.5);
        late.setTextValueSuffix (" ms");
        late.setValue (portLate (engine.rig, port), juce::dontSendNotification);
        late.setTooltip (lateTip);
        tint (late);
        // Same pattern as the lookahead bar, kept per row: dragging suppresses writes, and
        // draggedOn holds the rig the drag began on.
        late.onDragStart = [this, r] {
            r->dragging = true;
            r->draggedOn = engine.rigOnShow();
        };
        late.onDragEnd = [this, r] {
            r->dragging = false;
            if (engine.rigOnShow() == r->draggedOn)
                engine.setPortLate (r->port, r->late->getValue());
            else
                r->late->setValue (portLate (engine.rig, r->port), juce::dontSendNotification);
        };
        late.onValueChange = [this, r] {
            if (! r->dragging)
                engine.setPortLate (r->port, r->late->getValue());
        };
        outputList.addAndMakeVisible (late);
        outputRows.push_back (std::move (row));
    }

    // New rows have no bounds until they are laid out, so the layout runs here rather than waiting
    // for a resize.
    resized();
    repaint();
}

void RiverView::clickClock (const juce::String& port) { engine.setPortClock (port, ! portClock (engine.rig, port)); }

// True while anything a rebuild would delete or reset is in use. isMouseButtonDown(true) counts a
// press on any child.
bool RiverView::controlHeld() const
{
    if (lookaheadDragging || isMouseButtonDown (true) || typedInto (lookahead))
        return true;
    for (const auto* rows : { &inputRows, &outputRows })
    {
        for (const auto& row : *rows)
        {
            if (row->onKey->isDown() || row->clockKey->isDown())
                return true;
            if (row->late != nullptr && (row->dragging || typedInto (*row->late)))
                return true;
        }
    }
    return false;
}

//==================================================================================================
bool RiverView::concernsRows (const juce::ValueTree& tree) const
{
    // A PORTS or PORT tree anywhere in the rig marks the rows dirty.
    return tree.hasType (keys::PORTS) || tree.hasType (keys::PORT);
}

void RiverView::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The tempo (written twice a second while an outside clock is followed) and everything else
    // of the rig leave the rows alone: only the ports, the followed clock and the lookahead show.
    if (concernsRows (tree) || (tree == engine.rig && (property == keys::follow || property == keys::lookahead)))
        dirty = true;
}

void RiverView::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Catches both a PORT added under PORTS and a PORTS tree added as a whole.
    if (concernsRows (parent) || concernsRows (child))
        dirty = true;
}

void RiverView::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (concernsRows (parent) || concernsRows (child))
        dirty = true;
}

void RiverView::timerCallback()
{
    // A held control defers the rebuild but leaves dirty set, so it runs on the first tick after
    // the user lets go.
    if (! controlHeld())
    {
        if (dirty)
            rebuild();
    }

    if (selector != nullptr)
        tintSelector (*selector);

    // Products found by a scan show without a rebuild, and so does a tempo that moves.
    if (const auto products = namesOf (engine.maker.products()); products != shownProducts)
    {
        shownProducts = products;
        repaint (productsPanel.getIntersection (getLocalBounds()));
    }
    // shownClock is the text painted last, so a change in tempo or in the followed port repaints
    // only the clock line.
    if (clockLine() != shownClock)
        repaint (clockLineArea());
}

// Recolours the value boxes and the selector from the new palette; the bars and keys themselves
// are drawn by the look.
void RiverView::lookAndFeelChanged()
{
    if (selector != nullptr)
        tintSelector (*selector);
    tint (lookahead);
    for (const auto& row : outputRows)
        tint (*row->late);
}

//==================================================================================================
void RiverView::lookAgain()
{
    // With no rescan function, the key only rereads the port lists and the rig.
    if (! rescan)
    {
        rebuild();
        return;
    }
    // Clicks while a scan is pending are ignored, so only one scan is ever queued.
    if (scanning)
        return;

    // The scan holds the message thread until it ends: the key rests, and shows that it does,
    // before it starts.
    scanning = true;
    rescanKey.setEnabled (false);
    // The delay lets the disabled key be painted before the scan blocks. The SafePointer drops the
    // scan if the view was deleted meanwhile.
    juce::Timer::callAfterDelay (scanDelayMs, [safe = juce::Component::SafePointer<RiverView> (this)] {
        if (safe != nullptr)
            safe->scanNow();
    });
}

void RiverView::scanNow()
{
    // Forces the disabled key onto the screen now, because the scan holds the message thread and
    // normal repaints would wait.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();

    if (rescan)
        rescan();

    scanning = false;
    rescanKey.setEnabled (true);
    // Rebuilds so that ports and products the scan turned up show at once.
    rebuild();
}

//==================================================================================================
void RiverView::resized()
{
    // For example, in a 904 by 600 view: the inset area is 900 by 596, t is 292, the interface
    // panel is 332 wide, MIDI IN is 272, and the right column is 272. MIDI OUT takes 338 of that
    // column's height, and the products panel takes the remaining 246 after a 12-pixel gap.
    auto area = inner (getLocalBounds(), 2);
    const auto w = area.getWidth(), h = area.getHeight();
    const auto t = (w - 24) / 3;

    interfacePanel = cutLeft (area, t + 40);
    cutLeft (area, 12);
    midiInPanel = cutLeft (area, t - 20);
    cutLeft (area, 12);
    midiOutPanel = cutTop (area, h / 2 + 40);
    cutTop (area, 12);
    productsPanel = area;

    // The selector sits 40 pixels below the panel top, leaving room for the badge. It is shortened
    // by the warning line's height while nothing sounds.
    if (selector != nullptr)
        selector->setBounds (atLeastEmpty (interfacePanel.getX() + 12, interfacePanel.getY() + 40,
                                           interfacePanel.getWidth() - 24,
                                           interfacePanel.getHeight() - 52 - (unheard ? unheardLineHeight : 0)));

    // The rows end above the panels' own controls along their bottoms (the clock line and THE
    // RIG'S OWN CLOCK under the inputs, LOOKAHEAD under the outputs), so that none lies over them.
    layoutRows (inputPort, inputList, midiInPanel, 52);
    layoutRows (outputPort, outputList, midiOutPanel, 28);

    // The bar starts 150 pixels in, leaving room for the 146-pixel LOOKAHEAD label that paint
    // draws at the same height.
    lookahead.setBounds (inner (midiOutPanel, 12).removeFromBottom (24).withTrimmedLeft (150));
    ownClock.setBounds (inner (midiInPanel, 12).removeFromBottom (28).removeFromLeft (180));
    rescanKey.setBounds (inner (productsPanel, 12).removeFromBottom (28).removeFromLeft (230));
}

void RiverView::layoutRows (juce::Viewport& port, RowList& list, juce::Rectangle<int> panel, int keepFree)
{
    // The rows start 42 pixels below the panel top, under the badge. keepFree is capped at the
    // space's height, so the viewport never gets a negative height.
    auto space = atLeastEmpty (panel.getX() + 12, panel.getY() + 42, panel.getWidth() - 24, panel.getHeight() - 54);
    space.removeFromBottom (juce::jmin (keepFree, space.getHeight()));
    port.setBounds (space);

    // Rows that do not fit scroll: the list is as high as they need, and narrower by the bar.
    const auto& rows = list.rows;
    // For example, five rows need 5 × 30 − 4 = 146 pixels; no rows need none.
    const auto needed = rows.empty() ? 0 : (int) rows.size() * (rowHeight + rowGap) - rowGap;
    const auto width =
        needed > space.getHeight() ? juce::jmax (0, space.getWidth() - scrollBarThickness) : space.getWidth();
    // The list is never shorter than the viewport, so the rows' background fills the panel even
    // with few rows.
    list.setSize (width, juce::jmax (needed, space.getHeight()));

    auto y = 0;
    for (auto& row : rows)
    {
        juce::Rectangle<int> r { 0, y, width, rowHeight };
        y += rowHeight + rowGap;

        // The two keys take the right 150 pixels: ON is 64 wide, then a 6-pixel gap, then FOLLOW
        // or CLOCK. An output row's 74-pixel lateness bar comes next, and the name gets whatever
        // width is left.
        auto keys = r.removeFromRight (150);
        row->onKey->setBounds (keys.removeFromLeft (64).reduced (1, 3));
        keys.removeFromLeft (6);
        row->clockKey->setBounds (keys.reduced (1, 3));
        if (row->late != nullptr)
            row->late->setBounds (r.removeFromRight (74).reduced (2, 3));
        row->area = r;
    }
}

void RiverView::RowList::paint (juce::Graphics& g)
{
    g.setFont (sansFont (14.0f));
    g.setColour (paletteColour (Palette::mainText, 0xd9));
    // Each port name is drawn on one line in the width left beside the row's controls, squeezed to
    // as little as 0.7 of its width before it is cut.
    for (const auto& row : rows)
        g.drawFittedText (row->port, row->area.withTrimmedRight (6), juce::Justification::centredLeft, 1, 0.7f);
}

//==================================================================================================
juce::String RiverView::clockLine() const
{
    const auto follow = engine.rig[keys::follow].toString();
    // The tempo is shown with one decimal, so 120 reads 120.0 BPM.
    const auto tempo = juce::String (engine.clock.tempo.load(), 1);
    if (follow.isEmpty())
        return "CLOCK: THE RIG'S OWN  |  " + tempo + " BPM";
    return "CLOCK: FOLLOWING " + follow + "  |  " + tempo + " BPM";
}

// Returns the bottom of the lowest visible leaf control in this view's coordinates, or 0 when
// nothing is visible. It descends into containers that do not take the keyboard, since their
// bounds span the whole selector.
int RiverView::lowestControl (juce::Component& within) const
{
    // The selector and its panels span its whole area; the controls inside them do not.
    auto lowest = 0;
    for (auto* child : within.getChildren())
        if (child->isVisible())
            lowest = juce::jmax (lowest, child->getNumChildComponents() > 0 && ! child->getWantsKeyboardFocus()
                                             ? lowestControl (*child)
                                             : getLocalArea (child, child->getLocalBounds()).getBottom());
    return lowest;
}

juce::Rectangle<int> RiverView::unheardLineArea() const
{
    // Just under the selector's controls (it takes the height they need), else at the panel's foot.
    if (! unheard)
        return {};
    const auto space = inner (interfacePanel, 14);
    auto top = space.getY() + 30;
    if (selector != nullptr)
        top = juce::jmax (top, lowestControl (*selector) + 10);
    // The line goes below the lowest control, but never lower than the panel's bottom allows, so
    // its full 16-pixel height always stays inside the panel.
    return space.withTop (juce::jmin (top, space.getBottom() - (unheardLineHeight - 6)))
        .withHeight (unheardLineHeight - 6);
}

void RiverView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The device manager says so whenever the device or its channels change.
    if (devices == nullptr || deviceUnheard (*devices) == unheard)
        return;
    unheard = ! unheard;
    // Relays out because the selector's height depends on whether the warning line is shown.
    resized();
    repaint();
}

juce::Rectangle<int> RiverView::clockLineArea() const
{
    auto a = inner (midiInPanel, 14);
    // A 14-pixel line placed 48 pixels above the inset panel's bottom, over the own-clock key that
    // takes the bottom 28.
    return a.removeFromBottom (juce::jmin (48, a.getHeight())).removeFromTop (14);
}

void RiverView::paint (juce::Graphics& g)
{
    const auto& p = palette();
    drawBadge (g, interfacePanel.toFloat(), "01  THE INTERFACE", true);
    drawBadge (g, midiInPanel.toFloat(), "02  MIDI IN", true);
    drawBadge (g, midiOutPanel.toFloat(), "03  MIDI OUT", true);
    drawBadge (g, productsPanel.toFloat(), "04  THE PRODUCTS", true);

    g.setFont (sansFont (14.0f));
    g.setColour (paletteColour (Palette::mainText, 0xd9));
    g.drawText ("LINE UP: LOOKAHEAD", inner (midiOutPanel, 12).removeFromBottom (24).removeFromLeft (146),
                juce::Justification::centredLeft, true);

    g.setFont (monoFont (10.0f, 0.04f));
    g.setColour (contrastText());
    // The line where each panel's first row would be, used for its empty-state message.
    const auto emptyLine = [] (juce::Rectangle<int> panel) {
        return inner (panel, 14).withTrimmedTop (30).withHeight (16);
    };
    if (inputRows.empty())
        g.drawText ("NO MIDI PORTS COMING IN. PLUG IN A CONTROLLER", emptyLine (midiInPanel),
                    juce::Justification::centredLeft, true);
    if (outputRows.empty())
        g.drawText ("NO MIDI PORTS GOING OUT", emptyLine (midiOutPanel), juce::Justification::centredLeft, true);
    if (selector == nullptr)
        g.drawText ("THE AUDIO INTERFACE IS CHOSEN HERE IN THE APP", emptyLine (interfacePanel),
                    juce::Justification::centredLeft, true);
    if (unheard)
    {
        g.setColour (p.colours[Palette::alarm]);
        g.drawFittedText (unheardLine, unheardLineArea(), juce::Justification::centredLeft, 1, 0.8f);
        g.setColour (contrastText());
    }

    // Records what is drawn, so the tick repaints only when clockLine's text differs from it.
    shownClock = clockLine();
    const auto following = engine.rig[keys::follow].toString().isNotEmpty();
    // Gold while an outside clock is followed, matching the FOLLOW key's lit colour.
    g.setColour (following ? p.colours[Palette::gold] : contrastText());
    g.drawText (shownClock, clockLineArea(), juce::Justification::centredLeft, true);

    paintProducts (g);
}

void RiverView::paintProducts (juce::Graphics& g) const
{
    const auto& p = palette();
    const auto products = engine.maker.products();
    auto area = inner (productsPanel, 14);
    cutTop (area, 30);
    // The bottom 36 pixels are left for the rescan key.
    area.removeFromBottom (juce::jmin (36, area.getHeight()));

    g.setFont (monoFont (10.0f, 0.04f));
    g.setColour (contrastText());
    g.drawText (juce::String (products.size()) + " ZUNO PRODUCTS ON THIS COMPUTER", area.removeFromTop (14),
                juce::Justification::centredLeft, true);
    area.removeFromTop (4);

    g.setFont (sansFont (14.0f));
    const auto third = area.getWidth() / 3;
    for (int i = 0; i < products.size(); ++i)
    {
        const auto top = area.getY() + 14 * (i / 3);
        if (top + 14 > area.getBottom())
            break;
        const auto& product = products.getReference (i);
        // Effects are drawn in water, MIDI products in gold, and any other kind in dimmed main
        // text.
        g.setColour (product.kind == effectKind        ? p.colours[Palette::water]
                     : product.kind == midiProductKind ? p.colours[Palette::gold]
                                                       : paletteColour (Palette::mainText, 0xcc));
        g.drawText (shortName (product.name), atLeastEmpty (area.getX() + third * (i % 3), top, third - 4, 14),
                    juce::Justification::centredLeft, true);
    }
}
} // namespace zuno::brenola::ui
