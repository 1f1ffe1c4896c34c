// The framework's own X11 declarations (its display) are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/DisplayLoss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <csignal>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
// The connection's output buffer, which a lost connection must keep usable (see carryOn).
#include <X11/Xlibint.h>
#undef min
#undef max
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
// Called on the message thread only, and set and cleared there.
std::function<void()> whenLost;

// Whether any connection of the process has been lost, on whichever thread it was met.
std::atomic<bool> anyLost { false };
static_assert (std::atomic<bool>::is_always_lock_free);

// What Xlib does last once a connection is lost, after the handler below: nothing more than
// leave the connection usable as a lost one. It stays marked as lost: every request made on it
// from then on is put in its output buffer and thrown away there, every reply waited for fails at
// once, and whatever uses it carries on until it closes it.
//
// Xlib does so only while it holds the connection's socket. A loss met while the socket was
// handed over (to a reply read below Xlib, as opening a connection does to learn the largest
// request) leaves the output buffer at no size at all, and Xlib then gives its next request no
// room: "request .. would exceed buffer size", and the caller writes through a null pointer (a
// product's copy of the framework creating its graphics context, halfway through opening its
// own connection). So the buffer gets back the room every connection is opened with at the
// least; the requests put there are thrown away as any others on a lost connection.
void carryOn (Display* display, void*)
{
    if (display != nullptr && display->bufmax == display->buffer && display->bufptr == display->buffer)
        display->bufmax = display->buffer + BUFSIZE;
}

// Xlib's handler for a lost connection, for every thread and every connection of the process.
int displayLost (Display* display)
{
    // Xlib has locked the connection for the exit it meant to make, for good: given back, so that
    // whoever closes the connection later (the framework at the end, or a product's copy of it as
    // the product unloads, on another thread than the one that met the loss) can still lock it.
    XUnlockDisplay (display);
    anyLost.store (true);

    // A product's thread only meets its own connection's loss; the message thread meets the
    // program's, and ends the run.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto lost = std::exchange (whenLost, nullptr))
            lost();
    return 0;
}
} // namespace

// Xlib's own last step for a lost connection, which it gives every connection as it opens it,
// ends the process (exit (1)) from whichever thread met the loss: from each loaded product's
// thread at once, with the program half way through its own end. The products open their
// connections inside their own copies of the framework, out of the program's reach, so this
// takes the place of Xlib's step for every connection of the process: the program itself comes
// first when the name is looked up.
// (Declared by Xlib's own header, above.)
extern "C" __attribute__ ((visibility ("default"))) void _XDefaultIOErrorExit (Display* display, void* data)
{
    carryOn (display, data);
}
#endif

namespace zuno::brenola
{
#if JUCE_LINUX || JUCE_BSD
DisplayLoss::DisplayLoss (std::function<void()> lost)
{
    whenLost = std::move (lost);

    // Writing to a connection whose other end has gone raises SIGPIPE, whose default ends the
    // process at once, on whichever thread wrote: the program's or a product's, as the display
    // goes. Ignored for good, as the handler below stays: a write that fails says so instead.
    std::signal (SIGPIPE, SIG_IGN);

    // The framework installs its handler (which returns, for Xlib to end the process) as it opens
    // the display, and puts Xlib's own back once it has closed it. A loaded product's copy of the
    // framework installs none: it does so only as the program itself, and a product is not.
    XSetIOErrorHandler (displayLost);
    // The program's own connection is given the last step by name too, as Xlib offers it.
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = system->getDisplay())
            XSetIOErrorExitHandler (display, carryOn, nullptr);
}

// The handler stays: a loss met after this (as the window closes, as the framework closes the
// display) must not end the process either. It just no longer ends the run.
DisplayLoss::~DisplayLoss() { whenLost = nullptr; }

bool DisplayLoss::happened() { return anyLost.load(); }
#else
DisplayLoss::DisplayLoss (std::function<void()>) {}
DisplayLoss::~DisplayLoss() = default;
bool DisplayLoss::happened() { return false; }
#endif
} // namespace zuno::brenola
