#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola
{
// Keeps X events from waiting unseen. The framework reads the display's events when its
// connection has something to read; but while it paints it also pulls events off the connection
// itself to find the server's notes that a picture has arrived, and leaves the others (a key
// press, a click) queued inside Xlib. With nothing more to read on the connection, those wait
// until the next event comes in, and under a steady animation on a busy machine the next one is
// read the same way: SPACE to stop the transport was seen lost for good.
//
// Every 20 ms this looks whether Xlib holds events that nobody has taken, and if so hands them to
// the framework's reader of the connection at once, as if the connection had something to read.
// (A message of its own sent to the window to wake the reader is no cure: the next paint pulls
// it off the connection with the rest.) Without an X display (other platforms) it does nothing.
class X11EventPump : private juce::Timer
{
public:
    explicit X11EventPump (juce::Component& window);
    ~X11EventPump() override;

private:
    void timerCallback() override;

    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (X11EventPump)
};
} // namespace zuno::brenola
