#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola::ui
{
// Whether a component is visible on a window of the desktop: it and every parent up to the
// window are visible. Unlike Component::isShowing() it does not ask the window system whether
// the window is minimised, which is a round trip to the X server each time; the views ask this
// on their ticks.
inline bool onShow (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        if (c->isOnDesktop())
            return true;
    }
    return false;
}

// Runs a view's timer only while the view is on show: stopped when it is not, and when it comes
// on show started after `catchUp` (the work of one tick, and whatever else a view that rested
// must do first) has run.
inline void tickOnlyOnShow (const juce::Component& view, juce::Timer& timer, int intervalMs,
                            const std::function<void()>& catchUp)
{
    if (! onShow (view))
        timer.stopTimer();
    else if (! timer.isTimerRunning())
    {
        catchUp();
        timer.startTimer (intervalMs);
    }
}
} // namespace zuno::brenola::ui
