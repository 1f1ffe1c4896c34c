#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zuno::brenola
{
// The system's requests to end the windowed run (SIGTERM, and SIGHUP where there is one) end
// it in order, as closing the main window does.
//
// They are caught from the first moment of a windowed start (catchRequests, first thing in main)
// to the last moment of the process: a request that comes in while the program starts is kept
// until the start can end in order, and one that comes in while it ends is part of that end. The
// handler only raises a flag and wakes the message loop (through a pipe it watches; elsewhere a
// timer looks), which a ShutdownSignals turns into the quit request, also for a request that
// came in before it was made.
//
// A SIGHUP that was ignored when the program started (as nohup starts it) stays ignored: the
// program then outlives its terminal, as whoever started it asked.
class ShutdownSignals : private juce::Timer
{
public:
    explicit ShutdownSignals (std::function<void()> quit);
    ~ShutdownSignals() override;

    // Catches the requests from now on, for the rest of the process (once: a later call does
    // nothing). The constructor calls it too.
    static void catchRequests();

    // Whether such a request has come in (it may be asked from any thread, also before the
    // message loop runs, for example between plug-in files while scanning).
    static bool raised();

private:
    void timerCallback() override;

    std::function<void()> quit;

    JUCE_DECLARE_NON_COPYABLE (ShutdownSignals)
};
} // namespace zuno::brenola
