#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zuno::brenola
{
// When the X display goes away under the running window (the X server ends, a remote display
// drops, the desktop's session ends), the run ends as any other: `lost` is called on the message
// thread (it asks for the end, which then saves the session in order) and the program ends
// itself, with its own exit code.
//
// Xlib's own way is to end the process (exit (1)) from whichever thread meets the loss first,
// and each loaded product meets it on a thread of its own, with a connection of its own, at the
// same moment. So the program's handler stays Xlib's handler for the whole process, also once this
// guard is gone, and a lost connection never ends the process: Xlib marks it lost and every later
// call on it fails at once, however many requests are made on it, for the program's connection
// and the products' alike, until they are closed once (also a product's connection lost while it
// is being opened, as a rig loads the product). Nor does a write to a connection whose other end
// has gone: SIGPIPE is ignored from here on. Without an X display (other platforms) the guard
// does nothing.
class DisplayLoss
{
public:
    explicit DisplayLoss (std::function<void()> lost);
    ~DisplayLoss();

    // Whether a connection to the display has been lost since the process started (it may be
    // asked from any thread, for example between plug-in files while scanning: a product's
    // connection may meet the loss before the program's own does).
    static bool happened();

private:
    JUCE_DECLARE_NON_COPYABLE (DisplayLoss)
};
} // namespace zuno::brenola
