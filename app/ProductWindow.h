#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The top-level window of one product's own editor (or of the generic editor over the product).
// It owns what it shows; the product itself belongs to the engine. The application keeps at most
// one per field and deletes it when the field's product goes, at shutdown, or shortly after its
// close button was pressed.
class ProductWindow : public juce::DocumentWindow
{
public:
    ProductWindow (const juce::String& title, juce::Colour background);
    ~ProductWindow() override;

    void closeButtonPressed() override;

    std::function<void()> onClose;

    // How an editor of a given size is fitted to the display area: scaled down when it may be
    // resized, else (or when its minimum is still too large) shown in a scrolling viewport.
    struct Fit
    {
        int editorWidth = 0, editorHeight = 0; // the editor's size in the window
        bool viewport = false;                 // shown through a viewport
        int viewWidth = 0, viewHeight = 0;     // the viewport's size
        bool resizable = false;                // the window may be resized by its edges
        int maxWidth = 0, maxHeight = 0;       // its largest size when it has a viewport
    };

    static constexpr int minViewWidth = 200;
    static constexpr int minViewHeight = 150;

    // area: the user area of the display the window goes to (empty: no display known).
    // minimum: the editor's smallest size from its constrainer ({0, 0} without one).
    static Fit fit (juce::Rectangle<int> area, int editorWidth, int editorHeight, bool editorResizable,
                    juce::Point<int> minimum, int scrollBarThickness);

    // The user area of the display that holds the mouse pointer, else of the one nearest to it,
    // else of the main display; empty when no display is known.
    static juce::Rectangle<int> areaAtMouse();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductWindow)
};
