// The framework's own X11 declarations (its display and its Xlib entry points) are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/X11EventPump.h"

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace zuno::brenola
{
X11EventPump::X11EventPump (juce::Component& w) : window (w)
{
#if JUCE_LINUX || JUCE_BSD
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        startTimer (20);
#endif
}

X11EventPump::~X11EventPump() { stopTimer(); }

void X11EventPump::timerCallback()
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (window.getPeer() == nullptr || display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0, connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = x->xEventsQueued (display, QueuedAlready);
        connection = x->xConnectionNumber (display);
    }
    // The framework's own reader takes everything queued, on this, the message thread.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
#endif
}
} // namespace zuno::brenola
