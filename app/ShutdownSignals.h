#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zuno::brenola
{
// The system's requests to end the windowed run (SIGTERM, and SIGHUP where there is one) end
// it in order, as closing the main window does. The handler only raises a flag and wakes the
// message loop (through a pipe it watches; elsewhere a timer looks), which turns it into the quit
// request. The previous handlers come back afterwards.
class ShutdownSignals : private juce::Timer
{
public:
    explicit ShutdownSignals (std::function<void()> quit);
    ~ShutdownSignals() override;

    // Whether such a request has come in (it may be asked from any thread, also before the
    // message loop runs, for example between plug-in files while scanning).
    static bool raised();

private:
    void timerCallback() override;

    std::function<void()> quit;

    JUCE_DECLARE_NON_COPYABLE (ShutdownSignals)
};
} // namespace zuno::brenola
