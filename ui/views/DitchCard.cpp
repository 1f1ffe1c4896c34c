#include "ui/views/DitchCard.h"
#include "ui/views/DitchMarks.h"

#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "nodes/FieldNode.h"
#include "ui/look/Gestures.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

#include <cmath>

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
        if (const auto hold = levelMove.hold())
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
    const auto was = std::make_tuple (product, kind, on, loaded, audioIn, audioOut, sideChain, takesMidi, givesMidi);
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
    if (was != std::make_tuple (product, kind, on, loaded, audioIn, audioOut, sideChain, takesMidi, givesMidi))
        faceChanged();
}

void DitchView::Card::faceChanged()
{
    face.reset();
    view.paintAgain (*this, getLocalBounds());
}

juce::Rectangle<int> DitchView::Card::meterArea() const
{
    // The strip, a pixel around it for its antialiased edges.
    const auto w = (float) getWidth(), h = (float) getHeight();
    return juce::Rectangle<float> (12.0f, h - 25.5f, w - 25.0f, 3.0f).expanded (1.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> DitchView::Card::cpuArea() const
{
    const auto w = (float) getWidth();
    return juce::Rectangle<float> (w - 70.5f, 22.0f, 62.0f, 10.0f).expanded (1.0f).getSmallestIntegerContainer();
}

int DitchView::Card::cpuShown() const
{
    if (! loaded || cpu <= 0.005f || (float) getWidth() - 1.0f <= 150.0f)
        return -1;
    return juce::roundToInt (cpu * 100.0f);
}

juce::String DitchView::Card::cpuText() const
{
    const auto percent = cpuShown();
    return percent >= 0 ? juce::String (percent) + "% CPU" : juce::String();
}

void DitchView::Card::Light::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    drawOnOffLamp (g, getLocalBounds().toFloat(), getToggleState(), shouldDrawButtonAsHighlighted);
}

namespace
{
    // Where a component's origin falls between the physical pixels it is painted on, from 0 to 1
    // across and down: its place in its window (or in the component painted as a whole, for a
    // picture of it) at the scale it is drawn at.
    juce::Point<float> pixelPhase (const juce::Component& c, float scale)
    {
        const auto* top = c.getTopLevelComponent();
        const auto origin = top->getLocalPoint (&c, juce::Point<float>());
        const auto unit = top->getLocalPoint (&c, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (origin);
        const auto at = origin * (unit > 0.0f ? scale / unit : scale);
        return { at.x - std::floor (at.x), at.y - std::floor (at.y) };
    }
} // namespace

// What a card draws that does not move, in the order it is drawn: marks below the meter and the
// load, marks over them, and a last one (the SIDE label, which a low card draws over its meter).
// The marks under and over are drawn once into a picture on the physical pixels, shifted by the
// card's place between them, so that blitting it pixel for pixel (never resampled) puts every
// edge where drawing it would.
struct DitchView::Card::Face
{
    int width = 0, height = 0;
    float scale = 0.0f;
    const Palette* skin = nullptr;
    std::vector<DitchMark> under, over, last;

    juce::Image picture;
    juce::Point<float> phase { -1.0f, -1.0f };

    bool fits (int w, int h, float s) const { return w == width && h == height && s == scale && skin == &palette(); }

    void drawPicture (juce::Graphics& g, juce::Point<float> at)
    {
        if (picture.isNull() || at != phase)
        {
            phase = at;
            picture = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) width * scale) + 2,
                                   (int) std::ceil ((float) height * scale) + 2, true);
            juce::Graphics pg (picture);
            pg.addTransform (juce::AffineTransform::scale (scale).translated (phase));
            drawMarks (pg, under);
            drawMarks (pg, over);
        }
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (picture, juce::AffineTransform::translation (-phase).scaled (1.0f / scale));
    }
};

DitchView::Card::~Card() = default;

void DitchView::Card::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (face == nullptr || ! face->fits (getWidth(), getHeight(), scale))
        makeFace (scale);
    face->drawPicture (g, pixelPhase (*this, scale));

    // The load and the meter: all that moves.
    const auto& p = palette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (const auto load = cpuText(); load.isNotEmpty())
    {
        g.setFont (monoFont (10.0f, 0.04f));
        g.setColour (contrastText());
        g.drawText (load, juce::Rectangle<float> { w - 70.5f, 22.0f, 62.0f, 10.0f }, juce::Justification::centredRight,
                    false);
    }
    if (audioOut)
    {
        g.setColour (p.colours[Palette::well]);
        g.fillRect (12.0f, h - 25.5f, w - 25.0f, 3.0f);
        g.setColour (p.colours[meter > 1.0f ? Palette::alarm : Palette::water]);
        g.fillRect (12.0f, h - 25.5f, juce::jlimit (0.0f, 1.0f, meter) * (w - 25.0f), 3.0f);
    }

    drawMarks (g, face->last);
}

void DitchView::Card::makeFace (float scale)
{
    face = std::make_unique<Face>();
    face->width = getWidth();
    face->height = getHeight();
    face->scale = scale;
    face->skin = &palette();

    const auto& p = palette();
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto small = monoFont (10.0f, 0.04f);
    const auto dim = contrastText();
    const auto lit = on && loaded;

    DitchMarks under { face->under, scale };
    // The badge, as drawBadge draws one without a title.
    const juce::Rectangle<float> badge { 0.5f, 0.5f, w - 1.0f, h - 1.0f };
    under.fillRoundedRectangle (paletteColour (Palette::panel, 0xdb), badge, 4.0f);
    under.drawRoundedRectangle (lit ? p.colours[Palette::rule] : paletteColour (Palette::rule, 0x80),
                                badge.reduced (0.5f), 4.0f, 1.0f);

    // Furrows across the field.
    if (w - 14.5f > 22.5f)
    {
        auto& furrows = under.add (paletteColour (Palette::edge, 0x8c));
        for (auto y = 30.5f; y < h - 26.5f; y += 6.0f)
            furrows.rects.push_back ({ 22.5f, (float) (int) y, w - 37.0f, 1.0f });
    }

    under.drawFittedText (! loaded ? p.colours[Palette::alarm]
                          : on     ? p.colours[Palette::mainText]
                                   : dim,
                          displayFont (13.0f), shortName (product), { 26, 6, juce::roundToInt (w - 33.0f), 18 },
                          juce::Justification::centredLeft, 1, 0.6f);
    under.drawText (dim, small, kind, { 26.0f, 22.0f, 90.0f, 10.0f }, juce::Justification::centredLeft);
    under.finish();

    DitchMarks over { face->over, scale };
    if (problem.isNotEmpty())
    {
        const auto x0 = sideChain ? 40 : 14;
        const auto room = (int) (w - 1.0f) - (sideChain ? 54 : 28);
        const auto tw = small.getStringWidthFloat (problem);
        // Two lines when it is long and they fit above the meter; else one, squeezed.
        const auto below = audioOut ? h - 26.5f : h - 2.0f;
        const auto lines = tw > (float) room && 42.0f + 25.0f <= below ? 2 : 1;
        const auto boxHeight = lines == 2 ? 25 : 13;
        over.add (paletteColour (Palette::well, 0xd9))
            .rects.push_back ({ (float) x0 - 4.0f, 42.0f, juce::jmax (0.0f, juce::jmin (tw, (float) room) + 8.0f),
                                (float) boxHeight });
        over.drawFittedText (loaded ? paletteColour (Palette::gold, 0xd9) : p.colours[Palette::alarm], small, problem,
                             { x0, 42, room, boxHeight }, juce::Justification::centredLeft, lines, 0.7f);
    }

    // The sockets, centred where the view takes hold of them (socketY).
    auto socket = [&] (float x, float centreY, Palette::Role ring, juce::uint8 alpha, bool spout) {
        const juce::Rectangle<float> r { x, centreY - 4.5f, 9.0f, 9.0f };
        over.fillEllipse (p.colours[Palette::well], r);
        over.drawCircle (paletteColour (ring, alpha), r, 1.0f);
        if (spout)
            over.fillEllipse (paletteColour (ring, alpha), { x + 2.0f, r.getY() + 2.0f, 5.0f, 5.0f });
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

    over.finish();

    DitchMarks last { face->last, scale };
    if (sideChain)
        last.drawText (dim, small, "SIDE", { 10.0f, sideY - 5.0f, 30.0f, 10.0f }, juce::Justification::centredLeft);
    last.finish();
}
} // namespace zuno::brenola::ui
