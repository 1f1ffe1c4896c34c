#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zuno::brenola
{
// When the X display goes away under the running window (the X server ends, a remote display
// drops), Xlib ends the process from its I/O error handler, which would otherwise lose the
// session. This guard's handler runs `save` on the message thread and ends the process at once
// (exit code 1 when `save` gives false),
// without running any code that still needs the display. A handler that another thread hits
// first (each loaded product talks to the display on a thread of its own) parks that thread:
// the message thread meets the same error moments later.
//
// Loaded products install handlers of their own, which would replace this one, so a timer puts
// it back every half second. Without an X display (other platforms) the guard does nothing.
class DisplayLoss : private juce::Timer
{
public:
    explicit DisplayLoss (std::function<bool()> save);
    ~DisplayLoss() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (DisplayLoss)
};
} // namespace zuno::brenola
