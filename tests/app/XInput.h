#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

struct _XDisplay;

namespace zuno::brenola::test
{
// A connection of the test's own to an X display, through which it acts as a user's hands and
// looks at the windows there. The pointer and the keyboard go through the server's XTest
// extension, so the program under test meets the same events a mouse and a keyboard make; each
// costs a few microseconds where an xdotool call costs a process. Windows are X window ids (0:
// none); coordinates are the display's.
//
// X errors on this connection (a window that went between looking and acting) are ignored, not
// fatal: the windows belong to another program that changes them as it likes.
class XInput
{
public:
    explicit XInput (const juce::String& display);
    ~XInput();

    bool ready() const { return connection != nullptr; }
    juce::String problem() const { return why; } // why it is not ready

    // A top-level window that is showing, with its title ("menu" for a popup menu).
    struct Window
    {
        unsigned long id = 0;
        juce::String title;
        juce::Rectangle<int> bounds;
    };

    // The top-level windows showing now, lowest first.
    std::vector<Window> windows() const;

    // The top-level window showing at a point of the display (the topmost one there).
    unsigned long windowAt (juce::Point<int> point) const;

    // The pointer: moves, a button (1 left, 2 middle, 3 right, 4 and 5 the wheel) pressed or let go.
    void moveTo (juce::Point<int> point);
    void button (int button, bool down);

    // Keys named as X names them ("Return", "space", "a", "F5"), and combinations of them joined
    // by "+" with "ctrl", "shift" and "alt" ("ctrl+shift+z"): pressed in order, let go in reverse.
    void press (const juce::String& combination);

    // Letters, digits, spaces and the marks . - , typed one after another.
    void type (const juce::String& text);

    // Gives a window the keyboard, as a window manager would when it is clicked.
    void focus (unsigned long window);

    // Moves and resizes a window as the end of a user's drag does.
    void setBounds (unsigned long window, juce::Rectangle<int> bounds);

    // Lets go of every button and modifier this connection may have left down.
    void letGo();

    // Sends what is queued to the server now.
    void flush();

    // Whether the program that owns the window still paints it when asked: draws a small square
    // of a colour no window of the program uses into the window at a point no other window covers,
    // tells the owner (as the server does when a window is uncovered) that the square needs
    // painting, and waits until it is painted over. The owner is asked through its own connection,
    // behind every event sent to it before: a program whose message loop stands never answers.
    // It waits for timeoutMs, or for as long as `waitOn` (asked every 10 ms) says to.
    enum class Answer
    {
        painted,
        silent,  // the square stayed for the whole time
        notAsked // no free point of the window to ask at (covered, or not showing)
    };
    Answer repaints (unsigned long window, int timeoutMs, juce::Random& random);
    Answer repaints (unsigned long window, juce::Random& random, const std::function<bool()>& waitOn);

    // After a silent answer: sends the window an event it ignores and waits again for the square.
    // A program that then paints it at once runs, but had left the question unread until another
    // event came; one that still does not stands.
    Answer paintsWhenNudged (int timeoutMs);

private:
    _XDisplay* connection = nullptr;
    juce::String why;
    bool hasButtonDown[6] {};

    // The last question: the window, the square drawn into it and its colour.
    struct Asked
    {
        unsigned long window = 0;
        juce::Rectangle<int> square;
        juce::Colour colour;
    } asked;

    void keysym (const juce::String& name, bool down);
    juce::Rectangle<int> boundsOf (unsigned long window) const;
    juce::Array<juce::Colour> coloursOn (juce::Rectangle<int> area) const; // as the screen shows it
    Answer waitForPaint (const std::function<bool()>& waitOn) const;
    static std::function<bool()> forMs (int timeoutMs);

    JUCE_DECLARE_NON_COPYABLE (XInput)
};
} // namespace zuno::brenola::test
