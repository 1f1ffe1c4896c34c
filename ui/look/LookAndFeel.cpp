/*
 * A JUCE LookAndFeel that paints buttons, combo boxes, sliders, popup menus and tooltips in the
 * embedded Saira face and the palette's colours. The constructor makes Saira the default
 * sans-serif face. It then copies palette colours into the framework's colour ids through
 * applySkin, which must run again for those ids to follow a palette change; the draw methods take
 * their colours from the palette each time they paint. makeDefault and releaseDefault install and
 * remove the look as the desktop default, each clearing the typeface cache.
 */
#include "ui/look/LookAndFeel.h"

#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace zuno::brenola
{
namespace
{
    // A point at an angle (radians, 0 up, clockwise) and a radius from a centre.
    juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
    {
        // Using sin for x and minus cos for y puts angle 0 straight up and turns clockwise. At
        // pi/2 the point lies radius to the right of the centre; at pi it lies radius below.
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }

    // The tip in the sans-serif face, wrapped by word into lines of balanced length.
    juce::TextLayout layoutTip (const juce::String& tip, float maxWidth)
    {
        juce::AttributedString text;
        text.setJustification (juce::Justification::topLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.append (tip, sansFont (14.0f), palette().colours[Palette::mainText]);
        juce::TextLayout layout;
        // Balanced line lengths keep a wrapped tip from ending on a short last line; the same
        // layout both sizes the tip and draws it.
        layout.createLayoutWithBalancedLineLengths (text, maxWidth);
        return layout;
    }

    bool isVerticalStyle (juce::Slider::SliderStyle style)
    {
        // These styles get the vertical water track; every other linear style gets the horizontal
        // line.
        return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical
               || style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
    }
} // namespace

LookAndFeel::LookAndFeel()
{
    saira = embeddedTypeface (EmbeddedFace::saira);
    setDefaultSansSerifTypeface (saira); // also empties the framework's typeface cache
    // The colour ids are set once here.
    applySkin();
}

// Removes this look as the desktop default if it still is one, so the desktop is not left pointing
// at a destroyed look.
LookAndFeel::~LookAndFeel() { releaseDefault(); }

void LookAndFeel::applySkin()
{
    const auto colour = [] (Palette::Role role) { return palette().colours[(size_t) role]; };
    setColour (juce::ResizableWindow::backgroundColourId, colour (Palette::page));
    setColour (juce::PopupMenu::backgroundColourId, colour (Palette::well));
    setColour (juce::PopupMenu::textColourId, colour (Palette::mainText));
    setColour (juce::PopupMenu::headerTextColourId, colour (Palette::secondaryText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, paletteColour (Palette::mainText, 0xd9));
    setColour (juce::PopupMenu::highlightedTextColourId, colour (Palette::well));
    setColour (juce::TooltipWindow::backgroundColourId, colour (Palette::well));
    setColour (juce::TooltipWindow::textColourId, colour (Palette::mainText));
    setColour (juce::AlertWindow::backgroundColourId, colour (Palette::panel));
    setColour (juce::AlertWindow::textColourId, colour (Palette::mainText));
    setColour (juce::TextEditor::backgroundColourId, colour (Palette::well));
    setColour (juce::TextEditor::textColourId, colour (Palette::mainText));
    setColour (juce::TextEditor::outlineColourId, colour (Palette::edge));
    setColour (juce::TextEditor::focusedOutlineColourId, colour (Palette::mainText));
    setColour (juce::TextButton::buttonColourId, colour (Palette::keyFace));
    setColour (juce::TextButton::textColourOffId, colour (Palette::mainText));
    setColour (juce::BubbleComponent::backgroundColourId, colour (Palette::well));
    setColour (juce::BubbleComponent::outlineColourId, colour (Palette::rule));
    setColour (juce::ScrollBar::thumbColourId, paletteColour (Palette::secondaryText, 0x99)); // the views' scroll bars
}

void LookAndFeel::makeDefault()
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (this);
    // Typefaces cached under the previous default are dropped, so text looks up its face again
    // under this look.
    juce::Typeface::clearTypefaceCache();
}

void LookAndFeel::releaseDefault()
{
    // Only the look that is currently the default gives it up; releasing any other look leaves the
    // installed one in place.
    if (&juce::Desktop::getInstance().getDefaultLookAndFeel() != this)
        return;
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool)
{
    // Inset by half a pixel so outlines land on pixel centres; jmax keeps the size at 0 for a
    // button under one pixel.
    const juce::Rectangle<float> r { 0.5f, 0.5f, juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                     juce::jmax (0.0f, (float) button.getHeight() - 1.0f) };
    // A button that is toggled on becomes a solid bar in main text colour; otherwise it is drawn
    // as a key, lit when highlighted.
    if (button.getToggleState())
    {
        g.setColour (paletteColour (Palette::mainText, 0xd9));
        g.fillRoundedRectangle (r, 3.0f);
    }
    else
    {
        drawKey (g, r, shouldDrawButtonAsHighlighted);
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto& p = palette();
    // The text takes the well colour on a toggled bar, main text when highlighted, and
    // contrastText() otherwise.
    auto colour = button.getToggleState()         ? p.colours[Palette::well]
                  : shouldDrawButtonAsHighlighted ? p.colours[Palette::mainText]
                                                  : contrastText();

    // isEnabled() is false when the button or any of its parents is disabled.
    if (! button.isEnabled())
    {
        const auto panel = p.colours[Palette::panel];
        // Disabled text is the secondary text made opaque and moved 35 % toward the panel colour.
        // If that blend falls below a 3 to 1 contrast with the panel, it is pushed back to 3 to 1.
        colour = p.colours[Palette::secondaryText].withAlpha ((juce::uint8) 0xff).interpolatedWith (panel, 0.35f);
        if (contrastRatio (colour, panel) < 3.0f)
            colour = ensureContrast (colour, panel, 3.0f);
    }

    g.setColour (colour);
    g.setFont (sansFont (14.0f));
    // Drawn on one line, squeezed to no less than 75 % of its width before it is cut.
    g.drawFittedText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                      1, 0.75f);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (palette().colours[Palette::well]);
    g.setColour (paletteColour (Palette::mainText, 0x4c));
    // A 1-pixel frame in translucent main text surrounds the menu.
    g.drawRect (0, 0, width, height, 1);
}

juce::Font LookAndFeel::getPopupMenuFont() { return sansFont (15.0f); }

int LookAndFeel::getPopupMenuBorderSize() { return 4; }

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = juce::jmax (0.0f, (float) width - 1.0f), h = juce::jmax (0.0f, (float) height - 1.0f);
    // The box is drawn as a key, lit while the pointer is over it or over any of its children.
    drawKey (g, { 0.5f, 0.5f, w, h }, box.isMouseOver (true));

    // The arrow is centred 9 from the right edge at mid height; the triangle is 6 wide and points
    // down.
    const auto ax = w + 0.5f - 9.0f, ay = h / 2.0f + 0.5f;
    juce::Path arrow;
    arrow.addTriangle (ax - 3.0f, ay - 1.5f, ax + 3.0f, ay - 1.5f, ax, ay + 2.0f);
    g.setColour (box.isEnabled() ? paletteColour (Palette::mainText, 0x99)
                                 : paletteColour (Palette::secondaryText, 0x66));
    g.fillPath (arrow);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return sansFont (14.0f); }

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Each setter below repaints the label only when its value changes.
    label.setBounds (4, 0, box.getWidth() - 16, box.getHeight());
    label.setFont (getComboBoxFont (box));
    label.setColour (juce::Label::textColourId, palette().colours[Palette::mainText]);
    label.setJustificationType (juce::Justification::centredLeft);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                    float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& p = palette();
    const auto left = (float) x, top = (float) y, w = (float) width, h = (float) height;

    if (isVerticalStyle (style))
    {
        const auto cx = left + w / 2.0f;
        g.setColour (p.colours[Palette::well]);
        // The track is 6 wide and the water 4 wide, both centred on cx.
        g.fillRoundedRectangle (cx - 3.0f, top, 6.0f, h, 3.0f);

        // The water level, from the thumb down to the bottom of the track.
        g.setColour (slider.isEnabled() ? paletteColour (Palette::water, 0xbf)
                                        : paletteColour (Palette::secondaryText, 0x66));
        // The height is top + h - sliderPos, so a thumb at the top fills the whole track and a
        // thumb at the bottom fills nothing.
        g.fillRoundedRectangle (cx - 2.0f, sliderPos, 4.0f, top + h - sliderPos, 2.0f);

        g.setColour (slider.isMouseOverOrDragging() ? p.colours[Palette::mainText]
                                                    : paletteColour (Palette::mainText, 0xd9));
        // The thumb is an 18 by 6 bar centred on sliderPos, drawn fully opaque while hovered or
        // dragged.
        g.fillRoundedRectangle (cx - 9.0f, sliderPos - 3.0f, 18.0f, 6.0f, 2.0f);
        return;
    }

    const auto cy = top + h / 2.0f;
    g.setColour (p.colours[Palette::edge]);
    g.fillRect (left, cy - 0.5f, w, 1.0f);

    // A range that starts below 0 (such as -1 .. 1) fills from its middle.
    const auto origin = slider.getMinimum() < 0.0 ? left + w / 2.0f : left;
    g.setColour (paletteColour (Palette::mainText, 0xcc));
    // Example: for -1 .. 1 on a 200-wide track from x 0, the origin is 100. A value of 0.5 puts
    // sliderPos near 150 and fills about 50 to the right of the middle; -0.5 fills from near 50 up
    // to 100.
    g.fillRect (juce::jmin (sliderPos, origin), cy - 1.5f, std::abs (sliderPos - origin), 3.0f);
    // The thumb is a mark 2 wide and 11 tall across the line.
    g.fillRect (sliderPos - 1.0f, cy - 5.5f, 2.0f, 11.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const auto& p = palette();
    // Inset by 2 on each side; jmax keeps the area non-negative for knobs under 4 pixels.
    const juce::Rectangle<float> area { (float) x + 2.0f, (float) y + 2.0f, juce::jmax (0.0f, (float) width - 4.0f),
                                        juce::jmax (0.0f, (float) height - 4.0f) };
    const auto centre = area.getCentre();
    const auto d = juce::jmin (area.getWidth(), area.getHeight());
    const auto outer = d / 2.0f;
    const auto span = endAngle - startAngle;
    const auto value = startAngle + position * span;
    const bool enabled = slider.isEnabled();

    // The ticks sit half a step in from each end, so none is lit at the start of the range.
    const int ticks = d > 44.0f ? 28 : 20;
    // Ordering the span with lo and hi lights the right ticks even when endAngle lies below
    // startAngle.
    const auto lo = juce::jmin (startAngle, value), hi = juce::jmax (startAngle, value);
    for (int i = 0; i < ticks; ++i)
    {
        // Example: 20 ticks over a span of 270 degrees are 13.5 degrees apart. The first sits 6.75
        // past startAngle and the last 6.75 before endAngle.
        const auto t = startAngle + ((float) i + 0.5f) * span / (float) ticks;
        // A disabled knob lights no tick. Unlit ticks are shorter (2.5 against 5) and thinner.
        if (enabled && t >= lo && t <= hi)
        {
            g.setColour (paletteColour (Palette::mainText, 0xcc));
            g.drawLine ({ onCircle (centre, outer - 1.0f, t), onCircle (centre, outer - 6.0f, t) }, 2.0f);
        }
        else
        {
            g.setColour (p.colours[Palette::edge].brighter (0.3f));
            g.drawLine ({ onCircle (centre, outer - 1.0f, t), onCircle (centre, outer - 3.5f, t) }, 1.0f);
        }
    }

    // A knob too small for a body inside its ticks draws none.
    const auto r = juce::jmax (0.0f, outer - 9.0f);
    const juce::Rectangle<float> body { centre.x - r, centre.y - r, 2.0f * r, 2.0f * r };
    g.setColour (p.colours[Palette::well]);
    g.fillEllipse (body);
    g.setColour (slider.isMouseOverOrDragging() ? paletteColour (Palette::mainText, 0x99)
                                                : p.colours[Palette::rule].brighter (0.2f));
    g.drawEllipse (body, 1.0f);

    // The pointer runs from a quarter to 0.92 of the body radius and is dimmed when disabled; with
    // r at 0 it shrinks to the centre.
    g.setColour (paletteColour (Palette::mainText, (juce::uint8) (enabled ? 0xf2 : 0x59)));
    g.drawLine ({ onCircle (centre, 0.25f * r, value), onCircle (centre, 0.92f * r, value) }, 1.6f);
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                    juce::Rectangle<int> parentArea)
{
    // Tips wrap at 300 wide, in the same face and size drawTooltip uses.
    const auto layout = layoutTip (tipText, 300.0f);
    const auto tw = (int) std::ceil (layout.getWidth()), th = (int) std::ceil (layout.getHeight());

    // Left of the pointer right of the middle, above it below the middle.
    const auto x = screenPos.x > parentArea.getCentreX() ? screenPos.x - tw - 34 : screenPos.x + 16;
    // Example: in an area 1000 wide, a pointer at x 700 puts a 200-wide tip's text at 700 - 200 -
    // 34 = 466; at x 300 it starts at 316.
    const auto y = screenPos.y > parentArea.getCentreY() ? screenPos.y - th - 24 : screenPos.y + 20;

    // Cut to the area's size, then moved inside it.
    const auto w = juce::jmin (tw + 22, parentArea.getWidth()), h = juce::jmin (th + 16, parentArea.getHeight());
    return { juce::jlimit (parentArea.getX(), parentArea.getRight() - w, x),
             juce::jlimit (parentArea.getY(), parentArea.getBottom() - h, y), w, h };
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (palette().colours[Palette::well]);
    g.fillRect (0, 0, width, height);
    g.setColour (paletteColour (Palette::mainText, 0x66));
    g.drawRect (0, 0, width, height, 1);
    // A 3-wide bar in the frame colour marks the left edge.
    g.fillRect (0, 0, 3, height);

    const auto w = (float) width, h = (float) height;
    // The text is laid out again at the box's inner width and drawn inside the box less its
    // padding.
    layoutTip (text, w - 22.0f).draw (g, { 11.0f, 8.0f, juce::jmax (0.0f, w - 22.0f), juce::jmax (0.0f, h - 16.0f) });
}
} // namespace zuno::brenola
