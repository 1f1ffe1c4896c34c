// The framework's own X11 declarations (its display and its Xlib entry points) are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/X11EventPump.h"

namespace zuno::brenola
{
X11EventPump::X11EventPump (juce::Component& w) : window (w)
{
#if JUCE_LINUX || JUCE_BSD
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        wakeAtom = juce::X11Symbols::getInstance()->xInternAtom (display, "ZUNO_BRENOLA_WAKE", False);
        startTimer (20);
    }
#endif
}

X11EventPump::~X11EventPump() { stopTimer(); }

void X11EventPump::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x->xEventsQueued (display, QueuedAfterReading) == 0)
        return;

    // A message the framework does not know, which it reads and drops, after the queued ones.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) peer->getNativeHandle();
    wake.xclient.message_type = (Atom) wakeAtom;
    wake.xclient.format = 32;
    x->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x->xFlush (display);
#endif
}
} // namespace zuno::brenola
