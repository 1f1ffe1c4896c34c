#include "app/ShutdownSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    std::atomic<bool> requested { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    bool caught = false; // on the main thread only

#if JUCE_LINUX || JUCE_BSD
    // The handler wakes the message loop through a pipe it watches: a byte written is all a
    // handler may safely do. The pipe stays for the whole process, as the handler does.
    int wake[2] { -1, -1 };
#endif

    void raiseShutdown (int)
    {
        requested.store (true);
#if JUCE_LINUX || JUCE_BSD
        if (wake[1] >= 0)
        {
            const auto saved = errno; // the code the signal came in on may be about to read it
            const char byte = 1;
            [[maybe_unused]] const auto written = write (wake[1], &byte, 1);
            errno = saved;
        }
#endif
    }

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // The handler for one request, unless the signal is ignored: the program was started so.
    // A system call the signal comes in on goes on afterwards (SA_RESTART), as it would have
    // without the signal; both requests wait while the handler runs.
    void handle (int signal)
    {
        struct sigaction now
        {};
        if (sigaction (signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
            return;
        struct sigaction asked
        {};
        asked.sa_handler = raiseShutdown;
        sigemptyset (&asked.sa_mask);
        sigaddset (&asked.sa_mask, SIGTERM);
        sigaddset (&asked.sa_mask, SIGHUP);
        asked.sa_flags = SA_RESTART;
        sigaction (signal, &asked, nullptr);
    }
#endif
} // namespace

void ShutdownSignals::catchRequests()
{
    if (std::exchange (caught, true))
        return;
#if JUCE_LINUX || JUCE_BSD
    if (pipe (wake) == 0)
    {
        for (const auto fd : wake)
            fcntl (fd, F_SETFD, FD_CLOEXEC);
        fcntl (wake[1], F_SETFL, O_NONBLOCK); // a handler never blocks on a full pipe
    }
    else
    {
        wake[0] = wake[1] = -1;
    }
#endif
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    handle (SIGTERM);
    handle (SIGHUP);
#else
    std::signal (SIGTERM, raiseShutdown);
#endif
}

ShutdownSignals::ShutdownSignals (std::function<void()> q) : quit (std::move (q))
{
    catchRequests();
#if JUCE_LINUX || JUCE_BSD
    if (wake[0] >= 0)
    {
        // A request that came in before has left its byte in the pipe: the loop sees it at once.
        juce::LinuxEventLoop::registerFdCallback (wake[0], [this] (int fd) {
            char bytes[16];
            [[maybe_unused]] const auto got = read (fd, bytes, sizeof (bytes));
            timerCallback();
        });
        return;
    }
#endif
    startTimer (100);
}

ShutdownSignals::~ShutdownSignals()
{
    stopTimer();
#if JUCE_LINUX || JUCE_BSD
    if (wake[0] >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (wake[0]);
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
