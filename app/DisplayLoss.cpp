// The framework's own X11 declarations (its display) are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/DisplayLoss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
// Called on the message thread only, and set and cleared there.
std::function<void()> whenLost;

// What Xlib does last once a connection is lost, after the handler below: nothing. The
// connection stays marked as lost, and whatever uses it carries on until it closes it.
void carryOn (Display*, void*) {}

// Xlib's handler for a lost connection, for every thread and every connection of the process.
int displayLost (Display* display)
{
    // Xlib has locked the connection for the exit it meant to make, for good: given back, so that
    // whoever closes the connection later (the framework at the end, or a product's copy of it as
    // the product unloads, on another thread than the one that met the loss) can still lock it.
    XUnlockDisplay (display);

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
extern "C" __attribute__ ((visibility ("default"))) void _XDefaultIOErrorExit (Display*, void*); // as Xlib declares it
extern "C" void _XDefaultIOErrorExit (Display* display, void* data) { carryOn (display, data); }
#endif

namespace zuno::brenola
{
#if JUCE_LINUX || JUCE_BSD
DisplayLoss::DisplayLoss (std::function<void()> lost)
{
    whenLost = std::move (lost);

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
#else
DisplayLoss::DisplayLoss (std::function<void()>) {}
DisplayLoss::~DisplayLoss() = default;
#endif
} // namespace zuno::brenola
