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
    std::function<void()> saveSession;
    XIOErrorHandler previousHandler = nullptr;

    int displayLost (Display*)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            if (saveSession)
                saveSession();
            _exit (0);
        }
        for (;;)
            juce::Thread::sleep (1000);
    }
} // namespace

DisplayLoss::DisplayLoss (std::function<void()> save)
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
DisplayLoss::DisplayLoss (std::function<void()>) {}
DisplayLoss::~DisplayLoss() = default;
void DisplayLoss::timerCallback() {}
#endif
} // namespace zuno::brenola
