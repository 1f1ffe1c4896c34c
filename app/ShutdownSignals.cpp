#include "app/ShutdownSignals.h"

#include <atomic>
#include <csignal>

namespace zuno::brenola
{
namespace
{
    std::atomic<bool> requested { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    void raiseShutdown (int) { requested.store (true); }

    using Handler = void (*) (int);
    Handler previousTerm = SIG_ERR;
#ifdef SIGHUP
    Handler previousHup = SIG_ERR;
#endif
} // namespace

ShutdownSignals::ShutdownSignals (std::function<void()> q) : quit (std::move (q))
{
    requested.store (false);
    previousTerm = std::signal (SIGTERM, raiseShutdown);
#ifdef SIGHUP
    previousHup = std::signal (SIGHUP, raiseShutdown);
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
}

bool ShutdownSignals::raised() { return requested.load(); }

void ShutdownSignals::timerCallback()
{
    if (requested.load() && quit)
    {
        stopTimer();
        quit();
    }
}
} // namespace zuno::brenola
