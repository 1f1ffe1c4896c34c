#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
} // namespace zuno::brenola::ui
