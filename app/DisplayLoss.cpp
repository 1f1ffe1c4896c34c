#include "app/DisplayLoss.h"

#if JUCE_LINUX || JUCE_BSD
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    std::function<bool()> saveSession;
    XIOErrorHandler previousHandler = nullptr;

    int displayLost (Display*)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            const auto saved = ! saveSession || saveSession();
            _exit (saved ? 0 : 1);
        }
        for (;;)
            juce::Thread::sleep (1000);
    }
} // namespace

DisplayLoss::DisplayLoss (std::function<bool()> save)
{
    saveSession = std::move (save);
    previousHandler = XSetIOErrorHandler (displayLost);
    startTimer (500);
}

DisplayLoss::~DisplayLoss()
{
    stopTimer();
    XSetIOErrorHandler (previousHandler);
    saveSession = nullptr;
}

void DisplayLoss::timerCallback() { XSetIOErrorHandler (displayLost); }
#else
DisplayLoss::DisplayLoss (std::function<bool()>) {}
DisplayLoss::~DisplayLoss() = default;
void DisplayLoss::timerCallback() {}
#endif
} // namespace zuno::brenola
