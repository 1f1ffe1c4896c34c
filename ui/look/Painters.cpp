/*
 * Paints the small widgets that every view shares. Each painter reads the current palette or its
 * helpers at every call and keeps no state of its own, so after a skin change the next repaint
 * shows the new colours. drawBadge relies on splitBadge to decide whether a numbered tag box comes
 * before the title. The meter maps a linear peak level onto a fixed span of 66 dB.
 */
#include "ui/look/Painters.h"

#include "ui/look/Palette.h"

namespace zuno::brenola
{
void drawKey (juce::Graphics& g, juce::Rectangle<float> bounds, bool lit)
{
    const auto& p = palette();
    // A lit key's face is the key face colour made 6 % brighter; an unlit key sinks into the well
    // colour.
    g.setColour (lit ? p.colours[Palette::keyFace].brighter (0.06f) : p.colours[Palette::well]);
    g.fillRoundedRectangle (bounds, 3.0f);
    g.setColour (lit ? paletteColour (Palette::mainText, 0x73) : p.colours[Palette::rule]);
    g.drawRoundedRectangle (bounds, 3.0f, 1.0f);
}

BadgeText splitBadge (const juce::String& text)
{
    const auto space = text.indexOfChar (' ');
    const auto tag = space < 0 ? text : text.substring (0, space);
    // Only a first word made entirely of digits becomes the tag: "12 MIXER" gives tag "12" and
    // title "MIXER", "7" gives tag "7" and an empty title, and "MIXER 2" gives no tag and the
    // title "MIXER 2".
    if (! tag.containsOnly ("0123456789"))
        return { {}, text };
    return { tag, space < 0 ? juce::String() : text.substring (space + 1).trim() };
}

void drawBadge (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, bool lit)
{
    const auto& p = palette();
    g.setColour (paletteColour (Palette::panel, 0xdb));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (lit ? p.colours[Palette::rule] : paletteColour (Palette::rule, 0x80));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f); // reduced() stops at an empty size
    if (text.isEmpty())
        return;

    const auto [tag, title] = splitBadge (text);
    // The text starts 12 px in from the left and 10 px down from the top. The 20 px tag box and a
    // 6 px gap push the title 26 px to the right.
    auto x = bounds.getX() + 12.0f;
    const auto y = bounds.getY() + 10.0f;

    if (tag.isNotEmpty())
    {
        const juce::Rectangle<float> box { x, y, 20.0f, 13.0f };
        g.setColour (lit ? paletteColour (Palette::mainText, 0xd1) : paletteColour (Palette::secondaryText, 0x99));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (p.colours[Palette::well]);
        g.setFont (monoFont (10.0f, 0.04f));
        g.drawText (tag, box, juce::Justification::centred, true);
        x += 26.0f;
    }

    g.setColour (lit ? paletteColour (Palette::mainText, 0xd9) : contrastText());
    g.setFont (displayFont (10.5f));
    // The title is clipped to a fixed 300 px width rather than to the badge's bounds.
    g.drawText (title, juce::Rectangle<float> { x, y - 1.0f, 300.0f, 15.0f }, juce::Justification::centredLeft, true);
}

void drawOnOffLamp (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool pointerOver)
{
    // The disc is inset by 2 px on each side, but never by more than half the width or height, so
    // a tiny lamp shrinks to nothing instead of turning inside out.
    const auto disc =
        bounds.reduced (juce::jmin (2.0f, bounds.getWidth() / 2.0f), juce::jmin (2.0f, bounds.getHeight() / 2.0f));
    const auto& p = palette();
    g.setColour (p.colours[on ? Palette::water : Palette::well]);
    g.fillEllipse (disc);
    g.setColour (p.colours[pointerOver ? Palette::mainText : Palette::rule]);
    g.drawEllipse (disc, 1.0f);
}

void drawMeter (juce::Graphics& g, juce::Rectangle<float> area, float level)
{
    const auto& p = palette();
    g.setColour (p.colours[Palette::well]);
    g.fillRect (area);

    const auto h = area.getHeight();
    // The level is converted to dB and floored at -60: a level of 0 or below, or anything quieter
    // than 0.001, sits at the bottom.
    const auto d = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), -60.0f) : -60.0f;
    // The 0 dB line lies 60 of the 66 dB up from the bottom. With h = 132, h0 = 120; a level of
    // 1.0 (0 dB) gives hl = 120; a level of 2.0 (about +6.02 dB, clipped to 6) gives hl = 132, and
    // the top 12 px turn alarm coloured.
    const auto h0 = h * 60.0f / 66.0f;
    const auto hl = d < -60.0f ? 0.0f : (juce::jmin (d, 6.0f) + 60.0f) * h / 66.0f;
    const auto bottom = area.getBottom();

    const auto water = juce::jmin (h0, hl);
    g.setColour (p.colours[Palette::water]);
    g.fillRect (area.getX(), bottom - water, area.getWidth(), water);
    if (hl > h0)
    {
        g.setColour (p.colours[Palette::alarm]);
        g.fillRect (area.getX(), bottom - hl, area.getWidth(), hl - h0);
    }

    g.setColour (p.colours[Palette::rule]);
    // Truncating to an int keeps the 1 px mark on a whole pixel row.
    g.fillRect (area.getX() - 2.0f, (float) (int) (bottom - h0), area.getWidth() + 4.0f, 1.0f);
}
} // namespace zuno::brenola
