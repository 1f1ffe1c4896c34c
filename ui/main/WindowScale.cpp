/*
 * Fits the scaled main window to a display: it finds the display a component belongs to, brings a
 * wanted scale into range and down to what that display's usable area holds, pulls window bounds
 * back onto that area, and reads the scale back from a content size.
 */
#include "ui/main/WindowScale.h"

#include <cmath>

namespace zuno::brenola
{
juce::Rectangle<int> displayAreaFor (const juce::Component& component)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    // Screen bounds are asked about only for a showing component; otherwise the display under the
    // pointer is tried next.
    if (component.isShowing())
        display = displays.getDisplayForRect (component.getScreenBounds());
    if (display == nullptr)
        display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

float fitScale (float scale, juce::Rectangle<int> area)
{
    if (! std::isfinite (scale))
        scale = 1.0f;
    scale = juce::jlimit (minScale, maxScale, scale);
    if (area.getWidth() > 0 && area.getHeight() > 0)
    {
        // On a 1280 by 800 area: (1280 - 16) / 1180 = 1.07 across and (800 - 64) / 720 = 1.02
        // down, so a wanted 1.5 becomes 1.02; on a very small area the fit drops under 0.5 and 0.5
        // wins.
        const auto fit = juce::jmin ((float) (area.getWidth() - fitMarginAcross) / (float) designWidth,
                                     (float) (area.getHeight() - fitMarginDown) / (float) designHeight);
        scale = juce::jmax (juce::jmin (fit, scale), minScale);
    }
    return scale;
}

juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return window;
    const auto w = window.getWidth(), h = window.getHeight();
    const auto across = area.getWidth();
    const auto down = juce::jmax (0, area.getHeight() - titleBand);
    const auto top = area.getY() + titleBand;
    return { juce::jlimit (area.getX(), area.getX() + juce::jmax (across - w, 0), window.getX()),
             juce::jlimit (top, top + juce::jmax (down - h, 0), window.getY()), juce::jmin (w, across),
             juce::jmin (h, down) };
}

float scaleOfSize (int width, int height)
{
    return juce::jmin ((float) width / (float) designWidth, (float) height / (float) designHeight);
}
} // namespace zuno::brenola
