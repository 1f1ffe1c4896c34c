#include "ui/views/DitchCard.h"

#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "nodes/FieldNode.h"
#include "ui/look/Gestures.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

namespace zuno::brenola::ui
{
DitchView::Card::Card (DitchView& v, const juce::String& fieldUid)
    : view (v), uid (fieldUid), levelMove (v.engine.steps)
{
    setInterceptsMouseClicks (false, true);

    addAndMakeVisible (light);
    light.setTooltip (
        "ON / OFF. OFF keeps every setting: an effect lets the water through dry, an instrument goes quiet");
    light.setWantsKeyboardFocus (false);
    light.onClick = [this] {
        // The lamp does not toggle itself: its state comes back from the rig.
        const auto field = findField (view.engine.rig, uid);
        if (field.isValid())
            view.engine.setFieldOn (uid, ! fieldOn (field));
    };
    light.onLearn = [this] {
        showLearnMenu (view.engine, ControlTarget::forField (uid, ControlTarget::Control::on).id(), &light, view.say);
    };

    addAndMakeVisible (level);
    level.setSliderStyle (juce::Slider::LinearBar);
    level.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    level.setRange (props::fieldLevel.lo, props::fieldLevel.hi, 0.001);
    level.setSliderSnapsToMousePosition (false); // a press never jumps the level
    level.setDoubleClickReturnValue (true, props::fieldLevel.fallback);
    level.setTooltip ("LEVEL of what leaves this field (double-click: back to 0 dB; right-click: MIDI LEARN)");
    level.setWantsKeyboardFocus (false);
    level.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack); // the look draws the bar
    // A drag is one step; a change made without a button held on the bar (a double-click back to
    // 0 dB, the wheel) is a step of its own.
    dragsAreGestures (level, levelMove,
                      [this] { return ControlTarget::forField (uid, ControlTarget::Control::level).id(); });
    level.onValueChange = [this] {
        const auto hold = levelMove.hold();
        view.engine.setFieldLevel (uid, (float) level.getValue());
    };
    level.onLearn = [this] {
        showLearnMenu (view.engine, ControlTarget::forField (uid, ControlTarget::Control::level).id(), &level,
                       view.say);
    };

    refresh();
}

bool DitchView::Card::held() const
{
    return level.getThumbBeingDragged() >= 0 || light.isDown() || isMouseButtonDown (true);
}

void DitchView::Card::resized()
{
    light.setBounds (8, 9, 13, 13);
    level.setBounds (12, getHeight() - 20, juce::jmax (0, getWidth() - 24), 11);
}

void DitchView::Card::refresh()
{
    const auto field = findField (view.engine.rig, uid);
    product = field[keys::product].toString();
    kind = field[keys::kind].toString();
    on = fieldOn (field);
    level.setValue (props::fieldLevel.read (field), juce::dontSendNotification);
    light.setToggleState (on, juce::dontSendNotification);

    loaded = view.engine.fieldNode (uid) != nullptr;
    const auto sockets = view.engine.socketsOf (uid);
    audioIn = sockets.takesAudio;
    audioOut = sockets.givesAudio;
    sideChain = sockets.sideChain;
    takesMidi = sockets.takesMidi;
    givesMidi = sockets.givesMidi;

    level.setVisible (audioOut);
    repaint();
}

void DitchView::Card::Light::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    drawOnOffLamp (g, getLocalBounds().toFloat(), getToggleState(), shouldDrawButtonAsHighlighted);
}

void DitchView::Card::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto small = monoFont (10.0f, 0.04f);
    const auto dim = contrastText();

    drawBadge (g, { 0.5f, 0.5f, w - 1.0f, h - 1.0f }, {}, on && loaded);

    // Furrows across the field.
    g.setColour (paletteColour (Palette::edge, 0x8c));
    if (w - 14.5f > 22.5f)
        for (auto y = 30.5f; y < h - 26.5f; y += 6.0f)
            g.fillRect (22.5f, (float) (int) y, w - 37.0f, 1.0f);

    g.setFont (displayFont (13.0f));
    g.setColour (! loaded ? p.colours[Palette::alarm] : on ? p.colours[Palette::mainText] : dim);
    g.drawFittedText (shortName (product), 26, 6, juce::roundToInt (w - 33.0f), 18, juce::Justification::centredLeft, 1,
                      0.6f);

    g.setFont (small);
    g.setColour (dim);
    g.drawText (kind, juce::Rectangle<float> { 26.0f, 22.0f, 90.0f, 10.0f }, juce::Justification::centredLeft, false);
    if (loaded && cpu > 0.005f && w - 1.0f > 150.0f)
        g.drawText (juce::String (juce::roundToInt (cpu * 100.0f)) + "% CPU",
                    juce::Rectangle<float> { w - 70.5f, 22.0f, 62.0f, 10.0f }, juce::Justification::centredRight,
                    false);

    if (audioOut)
    {
        g.setColour (p.colours[Palette::well]);
        g.fillRect (12.0f, h - 25.5f, w - 25.0f, 3.0f);
        g.setColour (p.colours[meter > 1.0f ? Palette::alarm : Palette::water]);
        g.fillRect (12.0f, h - 25.5f, juce::jlimit (0.0f, 1.0f, meter) * (w - 25.0f), 3.0f);
    }

    if (problem.isNotEmpty())
    {
        const auto x0 = sideChain ? 40 : 14;
        const auto room = (int) (w - 1.0f) - (sideChain ? 54 : 28);
        const auto tw = small.getStringWidthFloat (problem);
        // Two lines when it is long and they fit above the meter; else one, squeezed.
        const auto below = audioOut ? h - 26.5f : h - 2.0f;
        const auto lines = tw > (float) room && 42.0f + 25.0f <= below ? 2 : 1;
        const auto boxHeight = lines == 2 ? 25 : 13;
        g.setColour (paletteColour (Palette::well, 0xd9));
        g.fillRect (juce::Rectangle<float> (
            (float) x0 - 4.0f, 42.0f, juce::jmax (0.0f, juce::jmin (tw, (float) room) + 8.0f), (float) boxHeight));
        g.setColour (loaded ? paletteColour (Palette::gold, 0xd9) : p.colours[Palette::alarm]);
        g.drawFittedText (problem, x0, 42, room, boxHeight, juce::Justification::centredLeft, lines, 0.7f);
    }

    // The sockets, centred where the view takes hold of them (socketY).
    auto socket = [&] (float x, float centreY, Palette::Role ring, juce::uint8 alpha, bool spout) {
        const auto y = centreY - 4.5f;
        g.setColour (p.colours[Palette::well]);
        g.fillEllipse (x, y, 9.0f, 9.0f);
        g.setColour (paletteColour (ring, alpha));
        g.drawEllipse (x, y, 9.0f, 9.0f, 1.0f);
        if (spout)
            g.fillEllipse (x + 2.0f, y + 2.0f, 5.0f, 5.0f);
    };
    const auto audioY = socketY (false, false, h), sideY = socketY (false, true, h), midiY = socketY (true, false, h);
    if (audioIn)
        socket (-3.0f, audioY, Palette::water, 0xff, false);
    if (sideChain)
        socket (-3.0f, sideY, Palette::water, 0x99, false);
    if (takesMidi)
        socket (-3.0f, midiY, Palette::gold, 0xff, false);
    if (audioOut)
        socket (w - 6.0f, audioY, Palette::water, 0xff, true);
    if (givesMidi)
        socket (w - 6.0f, midiY, Palette::gold, 0xff, true);

    if (sideChain)
    {
        g.setFont (small);
        g.setColour (dim);
        g.drawText ("SIDE", juce::Rectangle<float> { 10.0f, sideY - 5.0f, 30.0f, 10.0f },
                    juce::Justification::centredLeft, false);
    }
}
} // namespace zuno::brenola::ui
