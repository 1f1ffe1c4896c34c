#include "ui/views/MidiGateEditor.h"

#include "model/EditHelpers.h"
#include "ui/look/OnRig.h"
#include "ui/look/Palette.h"
#include "ui/views/NoteNames.h"

namespace zuno::brenola::ui
{
namespace
{
    constexpr int rowPitch = 28;
    constexpr int firstRowY = 34;

    // Every editor alive, so that the interface can close those still open before the engine goes.
    juce::Array<MidiGateEditor*>& openEditors()
    {
        static juce::Array<MidiGateEditor*> editors;
        return editors;
    }

    // The program's look, except that a bar's value stands in a box of its own at the right of
    // the bar instead of over it, where the bar's line would run through the text.
    class BarLook : public LookAndFeel
    {
    public:
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override
        {
            if (! slider.isBar() || slider.getTextBoxPosition() != juce::Slider::TextBoxRight)
                return LookAndFeel::getSliderLayout (slider);
            juce::Slider::SliderLayout layout;
            auto bounds = slider.getLocalBounds();
            layout.textBoxBounds =
                bounds.removeFromRight (juce::jmin (slider.getTextBoxWidth(), bounds.getWidth() / 2));
            layout.sliderBounds = bounds.withTrimmedRight (6);
            return layout;
        }
    };

    // The text of a bar whose value is just its number.
    juce::String plainNumber (int v) { return juce::String (v); }

    // The setting a bar shows.
    int& settingOf (GateShape& shape, MidiGateEditor::RowIndex row)
    {
        using Row = MidiGateEditor::RowIndex;
        switch (row)
        {
            case Row::channelInRow: return shape.channel;
            case Row::channelOutRow: return shape.channelOut;
            case Row::lowestKeyRow: return shape.lowest;
            case Row::highestKeyRow: return shape.highest;
            case Row::transposeRow: return shape.transpose;
            case Row::softestRow: return shape.velLow;
            case Row::hardestRow: return shape.velHigh;
            case Row::fixedVelocityRow: break;
        }
        return shape.velFixed;
    }
} // namespace

void showMidiGateEditor (Engine& engine, const juce::String& gateUid, Say say)
{
    auto editor = std::make_unique<MidiGateEditor> (engine, gateUid, std::move (say));
    const auto at = juce::Desktop::getMousePosition();
    juce::CallOutBox::launchAsynchronously (std::move (editor), { at.x - 4, at.y - 4, 8, 8 }, nullptr);
}

void closeMidiGateEditors()
{
    for (auto* editor : juce::Array<MidiGateEditor*> (openEditors()))
    {
        // The box deletes the editor later, from the message loop: by then the engine may have
        // gone, so the editor lets go of it now.
        editor->detach();
        if (auto* box = editor->findParentComponentOfClass<juce::CallOutBox>())
        {
            box->exitModalState (0);
            box->setVisible (false);
        }
    }
}

MidiGateEditor::MidiGateEditor (Engine& e, const juce::String& gateUid, Say s)
    : engine (e), uid (gateUid), say (std::move (s)), drag (std::make_unique<UndoSteps::Gesture> (e.steps))
{
    openEditors().add (this);
    barLook = std::make_unique<BarLook>();

    add (
        "CHANNEL IN", 0, 16, [] (int v) { return v == 0 ? juce::String ("ALL") : juce::String (v); }, false);
    add (
        "CHANNEL OUT", 0, 16, [] (int v) { return v == 0 ? juce::String ("AS IT CAME") : juce::String (v); }, false);
    add ("LOWEST KEY", 0, 127, noteName, true);
    add ("HIGHEST KEY", 0, 127, noteName, true);
    add (
        "TRANSPOSE", -48, 48, [] (int v) { return v > 0 ? "+" + juce::String (v) : juce::String (v); }, false);
    add ("SOFTEST", 1, 127, plainNumber, false);
    add ("HARDEST", 1, 127, plainNumber, false);
    add (
        "FIXED VELOCITY", 0, 127, [] (int v) { return v == 0 ? juce::String ("AS PLAYED") : juce::String (v); }, false);

    for (auto* toggle : { &octDown, &octUp })
    {
        toggle->setClickingTogglesState (true);
        toggle->onClick = [this, toggle] {
            if (refreshing)
                return;
            const auto on = toggle->getToggleState();
            write ([&] (GateShape& shape) { (toggle == &octDown ? shape.octDown : shape.octUp) = on; });
        };
        addAndMakeVisible (toggle);
    }

    addAndMakeVisible (allKeys);
    allKeys.onClick = [this] {
        write ([] (GateShape& shape) {
            shape.lowest = 0;
            shape.highest = 127;
        });
    };

    addAndMakeVisible (plain);
    plain.onClick = [this] {
        if (findGate (engine.rig, uid).isValid())
            engine.setGateShape (uid, GateShape(), "MIDI GATE PLAIN");
    };

    engine.rig.addListener (this);
    rigHeard = engine.rigCameIn.listen ([this] { closeTypedBoxes (*this); });
    follow();
    setSize (editorWidth, 104 + rowPitch * (int) rows.size());
}

MidiGateEditor::~MidiGateEditor()
{
    detach();
    openEditors().removeAllInstancesOf (this);
    for (auto& row : rows)
        row.slider->setLookAndFeel (nullptr);
}

void MidiGateEditor::detach()
{
    if (detached)
        return;
    detached = true;
    cancelPendingUpdate();
    engine.rig.removeListener (this);
    rigHeard.stop();
    // A bar deleted in the middle of a drag would end the drag from its destructor, when the engine
    // may have gone: the drag's gesture ends here instead.
    drag.reset();
    for (auto& row : rows)
    {
        row.slider->onDragStart = row.slider->onDragEnd = row.slider->onValueChange = nullptr;
        if (row.learn != nullptr)
            row.learn->onClick = nullptr;
    }
    for (auto* button : { &octDown, &octUp, &allKeys, &plain })
        button->onClick = nullptr;
}

juce::String MidiGateEditor::routeLabel() const
{
    if (detached)
        return {};
    const auto gate = findGate (engine.rig, uid);
    return engine.endpointLabel (gate[keys::src].toString()) + " > "
           + engine.endpointLabel (gate[keys::dst].toString());
}

juce::Slider& MidiGateEditor::add (const juce::String& label, int minimum, int maximum,
                                   std::function<juce::String (int)> format, bool keyLearn)
{
    Row row;
    row.label = label;
    row.slider = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxRight);
    auto& bar = *row.slider;
    bar.setLookAndFeel (barLook.get());
    bar.setTextBoxStyle (juce::Slider::TextBoxRight, false, 74, 22);
    bar.setRange (minimum, maximum, 1.0);
    bar.setSliderSnapsToMousePosition (false); // a press never jumps: the drag moves from where it was
    bar.setMouseDragSensitivity (300);
    bar.textFromValueFunction = [format = std::move (format)] (double v) { return format (juce::roundToInt (v)); };
    if (keyLearn)
    {
        // A key row takes a note name as well as a number; a text that names no key changes nothing.
        bar.valueFromTextFunction = [&bar] (const juce::String& text) {
            return (double) noteFromText (text).value_or (juce::roundToInt (bar.getValue()));
        };
    }
    const auto& p = palette();
    bar.setColour (juce::Slider::textBoxTextColourId, p.colours[Palette::mainText]);
    bar.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::Slider::textBoxHighlightColourId, paletteColour (Palette::water, 0x66));

    // A whole drag is one step.
    bar.onDragStart = [this, &bar, index = (int) rows.size()] {
        if (drag == nullptr)
            return;
        // A value typed into the bar's box comes as a drag too; only the mouse drags an edge, and
        // only a drag is held: a typed value is a step of its own.
        draggedRow = bar.getThumbBeingDragged() >= 0 ? index : -1;
        atDragStart = gateShape (engine.rig, uid);
        if (draggedRow >= 0)
            drag->begin ({}, "MIDI " + routeLabel());
    };
    bar.onDragEnd = [this] {
        draggedRow = -1;
        if (drag != nullptr)
            drag->end();
        refresh(); // a drag that moved nothing (cut short by another rig) shows the gate again
    };
    bar.onValueChange = [this, index = (RowIndex) rows.size()] {
        if (! refreshing)
            apply (index);
    };
    addAndMakeVisible (bar);

    if (keyLearn)
    {
        row.learn = std::make_unique<juce::TextButton> ("NEXT KEY");
        row.learn->setTooltip ("Play a key on your keyboard: it becomes " + label);
        row.learn->onClick = [this, index = rows.size()] { learnKey (index); };
        addAndMakeVisible (*row.learn);
    }

    rows.push_back (std::move (row));
    return bar;
}

void MidiGateEditor::learnKey (size_t index)
{
    const auto label = rows[index].label;
    tell (say, "SPLIT  |  PLAY A KEY: IT BECOMES THE " + label);
    engine.controllers.awaitNextKey (
        [safe = juce::Component::SafePointer<MidiGateEditor> (this), index, label] (int note) {
            if (safe == nullptr || safe->detached)
                return;
            if (! findGate (safe->engine.rig, safe->uid).isValid())
            {
                tell (safe->say, "SPLIT  |  " + label + "  |  THE GATE IS GONE: NOTHING CHANGED");
                return;
            }
            safe->write ([&] (GateShape& shape) { settingOf (shape, (RowIndex) index) = note; });
            tell (safe->say, "SPLIT  |  " + label + " = " + noteName (note));
        });
}

void MidiGateEditor::apply (RowIndex row)
{
    const auto value = juce::roundToInt (slider (row).getValue());
    write ([&] (GateShape& shape) {
        settingOf (shape, row) = value;

        // While one edge of a pair is dragged, the other is where it was when the drag began, or
        // where the dragged edge pushes it: it never keeps a push the drag has taken back.
        if (row != draggedRow)
            return;
        switch (row)
        {
            case lowestKeyRow: shape.highest = juce::jmax (atDragStart.highest, value); break;
            case highestKeyRow: shape.lowest = juce::jmin (atDragStart.lowest, value); break;
            case softestRow: shape.velHigh = juce::jmax (atDragStart.velHigh, value); break;
            case hardestRow: shape.velLow = juce::jmin (atDragStart.velLow, value); break;
            case channelInRow:
            case channelOutRow:
            case transposeRow:
            case fixedVelocityRow: break;
        }
    });
}

void MidiGateEditor::write (const std::function<void (GateShape&)>& change)
{
    // What the bars show may be a moment old (a change under them is shown at once, but a bar
    // being dragged keeps its place): only the setting touched is taken from the editor.
    if (detached || drag == nullptr || ! findGate (engine.rig, uid).isValid())
        return;

    // Inside a drag, the drag's step; otherwise a step of its own. A drag held while another rig
    // came in moves nothing of it: its edges were taken from the gate of the rig that went.
    const auto hold = drag->hold();
    if (! hold)
        return;
    auto shape = gateShape (engine.rig, uid);
    change (shape);
    engine.setGateShape (uid, shape, {});
}

void MidiGateEditor::follow()
{
    if (detached)
        return;
    const auto there = findGate (engine.rig, uid).isValid();
    if (there == ! gone)
    {
        if (there)
            refresh();
        return;
    }
    gone = ! there;
    for (auto* child : getChildren())
        child->setVisible (there);
    if (there)
        refresh();
    else
        triggerAsyncUpdate();
    repaint();
}

void MidiGateEditor::handleAsyncUpdate()
{
    if (! gone || detached)
        return;
    detach();
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
    {
        box->exitModalState (0);
        box->setVisible (false);
    }
}

void MidiGateEditor::refresh()
{
    if (detached)
        return;
    const juce::ScopedValueSetter<bool> setting (refreshing, true);
    const auto shape = gateShape (engine.rig, uid);
    const int values[] { shape.channel,   shape.channelOut, shape.lowest,  shape.highest,
                         shape.transpose, shape.velLow,     shape.velHigh, shape.velFixed };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& bar = *rows[i].slider;
        if (bar.getThumbBeingDragged() < 0)
            bar.setValue (values[i], juce::dontSendNotification);
        bar.updateText();
    }
    octDown.setToggleState (shape.octDown, juce::dontSendNotification);
    octUp.setToggleState (shape.octUp, juce::dontSendNotification);
    repaint();
}

void MidiGateEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (tree.hasType (keys::GATE) && tree[keys::uid].toString() == uid)
        refresh();
}

void MidiGateEditor::paint (juce::Graphics& g)
{
    const auto& p = palette();
    g.fillAll (p.colours[Palette::panel]);

    if (gone || detached)
        return;

    g.setFont (displayFont (12.0f));
    g.setColour (p.colours[Palette::gold]);
    g.drawFittedText ("MIDI  " + routeLabel(), 12, 8, getWidth() - 24, 18, juce::Justification::centredLeft, 1, 0.6f);

    g.setFont (sansFont (14.0f));
    g.setColour (contrastText());
    for (const auto& row : rows)
        g.drawText (row.label, 12, row.slider->getY(), 110, row.slider->getHeight(), juce::Justification::centredLeft,
                    true);
}

void MidiGateEditor::resized()
{
    const auto w = getWidth();
    auto y = firstRowY;
    for (auto& row : rows)
    {
        const auto room = w - 136;
        if (row.learn != nullptr)
        {
            const auto m = juce::jmin (room, 74);
            row.slider->setBounds (124, y + 1, juce::jmax (0, room - m), 22);
            row.learn->setBounds (126 + room - m, y + 1, juce::jmax (0, m - 4), 22);
        }
        else
        {
            row.slider->setBounds (124, y + 1, juce::jmax (0, room), 22);
        }
        y += rowPitch;
    }
    octDown.setBounds (12, y + 4, 150, 24);
    octUp.setBounds (170, y + 4, 150, 24);
    allKeys.setBounds (12, y + 36, 100, 24);
    plain.setBounds (120, y + 36, w - 132, 24);
}
} // namespace zuno::brenola::ui
