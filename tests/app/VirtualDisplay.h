#pragma once

#include "cli/ProgramRun.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace zuno::brenola::test
{
// An X server of the test's own (Xvfb) on the first free display number from :90 on, so that
// windows can be opened, looked at and closed without a real screen. It goes with the object:
// asked to end by its process id, and killed when it does not.
class VirtualDisplay
{
public:
    VirtualDisplay (int width = 1920, int height = 1080);
    ~VirtualDisplay();

    bool running() const { return number >= 0; }
    juce::String problem() const { return why; } // why it did not start
    juce::String name() const { return ":" + juce::String (number); }

    // A picture of an area of the screen (the whole screen when the area is empty), read straight
    // from the server: cheap enough to poll. An invalid image when the display is not there. The
    // second form takes any display by its name.
    juce::Image grab (juce::Rectangle<int> area = {}) const;
    static juce::Image grab (const juce::String& display, juce::Rectangle<int> area = {});

    // Saves a picture of the whole screen as a PNG file and gives it back; an invalid image when
    // that failed. The second form takes any display by its name.
    juce::Image screenshot (const juce::File& png) const;
    static juce::Image screenshot (const juce::String& display, const juce::File& png);

    // Runs a command (xdotool, for instance) on this display and gives its standard output.
    juce::String run (const juce::StringArray& command) const;

    // Whether an area of a picture holds more than one colour.
    static bool hasDrawing (const juce::Image& image, juce::Rectangle<int> area);

private:
    std::unique_ptr<ProgramRun> server;
    int number = -1;
    juce::String why;

    JUCE_DECLARE_NON_COPYABLE (VirtualDisplay)
};

// A display of this test program's own for what opens windows in the process (a view on show,
// the file chooser, a main window): started once, before the framework first looks for one, and
// kept until the process ends (the framework holds its connection to the last). As the
// program's own X error handler does, X errors do not end the process: a dialog's window asks
// for properties a display without a window manager does not know.
const VirtualDisplay& ownDisplay();

// Whether that display is there and the framework sees it.
bool onOwnDisplay();
} // namespace zuno::brenola::test
