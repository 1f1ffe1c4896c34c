/*
 * Draws the SKIN key as a 14-pixel circle outline centred in the button, brighter while
 * highlighted, with one half filled.
 */
#include "ui/main/SkinKey.h"

#include "ui/look/Palette.h"

namespace zuno::brenola
{
SkinKey::SkinKey() : juce::Button ("skin") { setWantsKeyboardFocus (false); }

void SkinKey::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    g.setColour (palette().colours[highlighted ? Palette::mainText : Palette::secondaryText]);
    const auto circle = juce::Rectangle<float> (14.0f, 14.0f).withCentre (getLocalBounds().toFloat().getCentre());
    g.drawEllipse (circle, 1.3f);
    juce::Path half;
    // JUCE angles run clockwise from twelve o'clock, so 0 to pi fills the right half as a solid
    // pie.
    half.addPieSegment (circle, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath (half);
}
} // namespace zuno::brenola
