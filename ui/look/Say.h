#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace zuno::brenola::ui
{
// What the main component hands to every view, menu and panel: a way to show a status line
// (possibly empty, so every caller tests it first) and a way to open a product's window.
using Say = std::function<void (const juce::String& line)>;
using OpenProduct = std::function<void (const juce::String& fieldUid)>;

// Shows the line when there is somebody to show it.
inline void tell (const Say& say, const juce::String& line)
{
    if (say)
        say (line);
}
} // namespace zuno::brenola::ui
