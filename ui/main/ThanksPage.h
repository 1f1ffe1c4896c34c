#pragma once

#include "ui/main/ThanksNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zuno::thanks
{
// The thank-you page, shown over the whole design surface: THANK YOU, a line with the program's
// name and the people it thanks in centred rows that fade in one after another while a soft light
// drifts across. Its fonts shrink until everything fits above the footer, and only when it still
// does not fit does it scroll. Any click, Space, Return or Escape closes it. It paints with its
// own colours, the same in both skins.
class Page : public juce::Component, public juce::Timer
{
public:
    explicit Page (const juce::String& productName, std::vector<Row> rows = thanksRows());
    ~Page() override;

    // One laid-out text: its box in page coordinates before scrolling, how it is painted (1 a
    // large name, 2 a line of smaller text, 3 a heading between two short lines, 4 a name in a
    // row, the only kind the pointer lights) and its place in the fade-in.
    struct Item
    {
        juce::String text;
        juce::Font font;
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        int kind = 0;
        float order = 0.0f;

        // Its text laid out once in its box (a page is painted many times a second, the layout
        // only changes with its size), and a heading's text width for its two lines.
        juce::GlyphArrangement glyphs;
        float textWidth = 0.0f;
    };

    std::function<void()> onClose;
    const juce::String title;
    std::vector<Item> items;
    float scroll = 0.0f;        // how far the page is scrolled up
    float elapsed = 0.0f;       // seconds since it was last shown
    float contentHeight = 0.0f; // of the laid-out content
    int hovered = -1;           // the name under the pointer, an index in items
    const std::vector<Row> rows;

    // The base height of the names in the last layout (17 down to 11).
    float nameHeight = 17.0f;

    // Shows the page over the parent, from the top, and takes the keyboard focus.
    void showOver (juce::Component& parent);

    // A scroll position held between the top and the point where the content's end sits 30
    // pixels above the page's bottom.
    float clampScroll (float value) const;

    // What the footer reads.
    juce::String footerText() const;

    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;
    void visibilityChanged() override;

private:
    void close();
    void scrollTo (float value);
    void layOut (float base);

    // The background with the light drawn on it, for a size and a screen scale, and where the
    // light's left edge lies in it, in screen pixels.
    juce::Image backdrop;
    int lightEdge = 0;
    juce::Rectangle<int> layers;
    float layerScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
} // namespace zuno::thanks
