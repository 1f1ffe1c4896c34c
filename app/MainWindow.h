#pragma once

#include "app/BrenolaApplication.h"

// The main window: it shows the main component (never owning it) at the user's scale of the
// 1180 x 720 design, from 0.5 to 1.75, kept within the display.
class BrenolaApplication::MainWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    // Its constrainer: tells the window's owner the scale once a resize by the user has ended.
    class Shape : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit Shape (MainWindow& owner);
        void resizeEnd() override;

    private:
        MainWindow& owner;
    };

    MainWindow (juce::Component& content, std::function<void()> onClose);
    ~MainWindow() override;

    void closeButtonPressed() override;

    // The window itself takes the keyboard when the system hands it over; it passes it on to the
    // content, whose keyboard commands would otherwise never hear a key.
    void focusGained (FocusChangeType) override;

    // A key that reaches the window itself (nothing inside it holds the keyboard, as after a
    // panel that held it has gone) goes to the content's keyboard commands.
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Resizes the content to the scale (clamped, fitted to the display), then centres the window
    // or keeps it where it is, inside the display.
    void setScale (float scale, bool recentre);

    std::function<void (float)> onScaleChanged;
    juce::Component& content;
    std::function<void()> onClose;
    Shape shape;

private:
    // X window managers resize a window without saying when the drag ends: there, the end is
    // when the size has rested for a moment. Resizes the window makes itself do not count.
    void timerCallback() override;
    bool resizingItself = false;
    static constexpr int restMs = 400;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};

namespace zuno::brenola
{
// With the environment variable ZUNO_WINDOW_CHECK set, prints one line with the window's native
// frame: title bar, buttons, edge resizing and its bounds on the screen.
void reportWindow (juce::DocumentWindow& window);
} // namespace zuno::brenola
