#include "app/ShutdownSignals.h"

#include <atomic>
#include <csignal>

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    std::atomic<bool> requested { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

#if JUCE_LINUX || JUCE_BSD
    // The handler wakes the message loop through a pipe it watches: a byte written is all a
    // handler may safely do.
    int wake[2] { -1, -1 };
#endif

    void raiseShutdown (int)
    {
        requested.store (true);
#if JUCE_LINUX || JUCE_BSD
        if (wake[1] >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const auto written = write (wake[1], &byte, 1);
        }
#endif
    }

    using Handler = void (*) (int);
    Handler previousTerm = SIG_ERR;
#ifdef SIGHUP
    Handler previousHup = SIG_ERR;
#endif
} // namespace

ShutdownSignals::ShutdownSignals (std::function<void()> q) : quit (std::move (q))
{
    requested.store (false);
#if JUCE_LINUX || JUCE_BSD
    if (pipe (wake) == 0)
    {
        for (const auto fd : wake)
            fcntl (fd, F_SETFD, FD_CLOEXEC);
        fcntl (wake[1], F_SETFL, O_NONBLOCK); // a handler never blocks on a full pipe
        juce::LinuxEventLoop::registerFdCallback (wake[0], [this] (int fd) {
            char bytes[16];
            [[maybe_unused]] const auto got = read (fd, bytes, sizeof (bytes));
            timerCallback();
        });
    }
    else
    {
        wake[0] = wake[1] = -1;
    }
#endif
    previousTerm = std::signal (SIGTERM, raiseShutdown);
#ifdef SIGHUP
    previousHup = std::signal (SIGHUP, raiseShutdown);
#endif
#if JUCE_LINUX || JUCE_BSD
    if (wake[0] < 0)
#endif
        startTimer (100);
}

ShutdownSignals::~ShutdownSignals()
{
    stopTimer();
    if (previousTerm != SIG_ERR)
        std::signal (SIGTERM, previousTerm);
#ifdef SIGHUP
    if (previousHup != SIG_ERR)
        std::signal (SIGHUP, previousHup);
#endif
#if JUCE_LINUX || JUCE_BSD
    if (wake[0] >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (wake[0]);
        const auto writeEnd = std::exchange (wake[1], -1);
        close (writeEnd);
        close (std::exchange (wake[0], -1));
    }
#endif
}

bool ShutdownSignals::raised() { return requested.load(); }

void ShutdownSignals::timerCallback()
{
    if (requested.load() && quit)
    {
        stopTimer();
        auto ending = std::move (quit);
        quit = nullptr;
        ending();
    }
}
} // namespace zuno::brenola
