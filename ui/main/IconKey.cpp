/*
 * Draws the header's icon keys: a Button whose paintButton picks a palette colour for its state,
 * fills a rounded backdrop while pressed or toggled on, and then draws one of six vector icons
 * centred in the key. The static drawIcon draws every icon in a 14 x 14 box at the origin, so
 * paintButton only translates the graphics before calling it. The anonymous helpers supply points
 * on an ellipse, dots, lines and the arc-and-head arrow that undo and redo share.
 */
#include "ui/main/IconKey.h"

#include "ui/look/Palette.h"

#include <cmath>

namespace zuno::brenola::ui
{
namespace
{
    // A point at an angle (radians, clockwise from 12 o'clock) on an ellipse.
    juce::Point<float> around (juce::Point<float> centre, float rx, float ry, float angle)
    {
        // Angle 0 is the top point: sin gives x and minus cos gives y because screen y grows
        // downward, so at pi/2 the point is (cx + rx, cy).
        return { centre.x + rx * std::sin (angle), centre.y - ry * std::cos (angle) };
    }

    void dot (juce::Graphics& g, float cx, float cy, float diameter)
    {
        // Centred at (cx, cy): the bounding box starts half a diameter up and to the left.
        g.fillEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
    }

    void line (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
    {
        g.drawLine (x1, y1, x2, y2, thickness);
    }

    // The undo (s = 1) or redo (s = -1) arrow: an arc and a head at its end.
    void arrow (juce::Graphics& g, float from, float to, float s)
    {
        const juce::Point<float> centre { 7.0f, 8.5f };
        juce::Path arc;
        // JUCE's arc angles are measured clockwise from 12 o'clock, the same way as around, so the
        // point e below lands on the arc's end.
        arc.addCentredArc (centre.x, centre.y, 5.5f, 5.0f, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const auto e = around (centre, 5.5f, 5.0f, to);
        juce::Path head;
        // s flips the x offsets of the triangle, so the redo head is the undo head mirrored left
        // to right.
        head.addTriangle (e.x - 3.2f * s, e.y - 2.6f, e.x + 1.2f * s, e.y + 1.4f, e.x - 3.4f * s, e.y + 2.4f);
        g.fillPath (head);
    }
} // namespace

IconKey::IconKey (const juce::String& tip, int iconNumber) : juce::Button (tip), icon (iconNumber)
{
    // The tip text is both the Button's name and its tooltip; refusing focus leaves keyboard focus
    // where it was when the key is clicked.
    setTooltip (tip);
    setWantsKeyboardFocus (false);
}

void IconKey::drawIcon (juce::Graphics& g, int icon)
{
    // Icon numbers outside the enum fall to default and draw nothing.
    switch (icon)
    {
        case die:
            g.drawRoundedRectangle (0.0f, 0.0f, 14.0f, 14.0f, 2.5f, 1.3f);
            // Four corner pips at 3.92 and 10.08 plus one in the centre, inside the 14 x 14
            // outline.
            for (const auto& [x, y] :
                 { std::pair { 3.92f, 3.92f }, std::pair { 10.08f, 3.92f }, std::pair { 7.0f, 7.0f },
                   std::pair { 3.92f, 10.08f }, std::pair { 10.08f, 10.08f } })
                dot (g, x, y, 2.4f);
            break;
        // Undo runs from 1.2 rad back to -1.9 rad; redo is its mirror, from -1.2 to 1.9, with s =
        // -1.
        case undoArrow: arrow (g, 1.2f, -1.9f, 1.0f); break;
        case redoArrow: arrow (g, -1.2f, 1.9f, -1.0f); break;
        case clock:
            g.drawEllipse (0.0f, 0.0f, 14.0f, 14.0f, 1.3f);
            line (g, 7.0f, 7.0f, 7.0f, 3.0f, 1.3f);
            line (g, 7.0f, 7.0f, 10.5f, 8.5f, 1.3f);
            break;
        case knobAtZero:
            g.drawEllipse (2.0f, 2.0f, 10.0f, 10.0f, 1.3f);
            line (g, 7.0f, 7.0f, 4.298f, 9.950f, 1.4f);
            dot (g, 2.002f, 12.457f, 2.2f);
            break;
        case socket:
            g.drawEllipse (0.0f, 0.0f, 14.0f, 14.0f, 1.3f);
            // Five pins on a circle of radius 4, from 54 degrees in steps of 63.
            for (const auto& [x, y] :
                 { std::pair { 3.234f, -2.354f }, std::pair { 3.565f, 1.814f }, std::pair { 0.0f, 4.0f },
                   std::pair { -3.565f, 1.814f }, std::pair { -3.234f, -2.354f } })
                dot (g, 7.0f + x, 7.0f + y, 2.2f);
            // A small block 2.6 px wide, centred on x = 7, over the top of the ring.
            g.fillRect (5.7f, 0.6f, 2.6f, 2.0f);
            break;
        default: break;
    }
}

void IconKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& p = palette();
    const auto on = getToggleState();

    juce::Colour colour;
    // Disabled wins over toggled: a disabled key is secondary text at alpha 0x59 even while on.
    if (! isEnabled())
        colour = p.colours[Palette::secondaryText].withAlpha ((juce::uint8) 0x59);
    else if (on)
        colour = p.colours[Palette::water];
    else
        colour = p.colours[highlighted ? Palette::mainText : Palette::secondaryText];

    if (down || on)
    {
        const auto box = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
        g.setColour (p.colours[Palette::water].withAlpha ((juce::uint8) (p.displayFont ? 0x24 : 0x33)));
        // With displayFont set the corners have radius 3; otherwise the radius is half the height,
        // which rounds the backdrop into a pill.
        g.fillRoundedRectangle (box, p.displayFont ? 3.0f : (float) getHeight() / 2.0f);
    }

    g.setColour (colour);
    const juce::Graphics::ScopedSaveState state (g);
    // Centres the 14 x 14 icon: a 28 x 28 key moves it by 7 in both directions. The saved state
    // drops the transform when the function returns.
    g.addTransform (
        juce::AffineTransform::translation ((float) (getWidth() - 14) / 2.0f, (float) (getHeight() - 14) / 2.0f));
    drawIcon (g, icon);
}
} // namespace zuno::brenola::ui
