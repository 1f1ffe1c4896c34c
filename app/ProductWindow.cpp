/*
 * Builds the window of a product editor and fits an editor of a given size to the user area of a
 * display. fit works in two stages: a resizable editor is first scaled down, keeping its
 * proportions but no smaller than its minimum, and whatever is still too large is shown through a
 * viewport that may be resized.
 */
#include "app/ProductWindow.h"

#include "ui/main/WindowScale.h"

ProductWindow::ProductWindow (const juce::String& title, juce::Colour background)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::allButtons, true)
{
}

ProductWindow::~ProductWindow() { onClose = nullptr; }

void ProductWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

ProductWindow::Fit ProductWindow::fit (juce::Rectangle<int> area, int width, int height, bool resizable,
                                       juce::Point<int> minimum, int thickness)
{
    using zuno::brenola::fitMarginAcross;
    using zuno::brenola::fitMarginDown;

    // With no known area the limits are the editor's own size, so nothing counts as too large and
    // the result is the size unchanged.
    auto limitW = width, limitH = height;
    if (area.getWidth() > 0 && area.getHeight() > 0)
    {
        limitW = juce::jmax (0, juce::jmin (width, area.getWidth() - fitMarginAcross));
        limitH = juce::jmax (0, juce::jmin (height, area.getHeight() - fitMarginDown));
    }

    Fit result;
    result.editorWidth = width;
    result.editorHeight = height;
    result.resizable = resizable;

    const auto tooLarge = [&] { return result.editorWidth > limitW || result.editorHeight > limitH; };
    if (! tooLarge())
        return result;

    if (resizable)
    {
        // The smaller ratio wins, so both sides fit: 1600 x 900 against limits of 1200 x 800 gives
        // 0.75 and 0.889, so 0.75, and 1200 x 675; jmax (1, ...) keeps a zero size from dividing.
        const auto factor = juce::jmin ((float) limitW / (float) juce::jmax (1, width),
                                        (float) limitH / (float) juce::jmax (1, height));
        result.editorWidth = juce::jmax (juce::roundToInt ((float) width * factor), minimum.x);
        result.editorHeight = juce::jmax (juce::roundToInt ((float) height * factor), minimum.y);
    }

    // Reached by an editor that cannot be resized, or by one whose minimum exceeds the limits;
    // with a minimum width of 1400, the view is 1200 wide and the window at most 1400 plus the
    // thickness.
    if (tooLarge())
    {
        result.viewport = true;
        result.viewWidth = juce::jmin (limitW, result.editorWidth);
        result.viewHeight = juce::jmin (limitH, result.editorHeight);
        result.resizable = true;
        result.maxWidth = result.editorWidth + thickness;
        result.maxHeight = result.editorHeight + thickness;
    }
    return result;
}

juce::Rectangle<int> ProductWindow::areaAtMouse()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}
