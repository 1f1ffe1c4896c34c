#pragma once

#include "engine/Engine.h"
#include "ui/main/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// The eight scenes. (Not built yet: an empty bar.)
class SceneBar : public juce::Component
{
public:
    SceneBar (Engine& engine, Say say);

    Engine& engine;

    Say say;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneBar)
};
} // namespace zuno::brenola::ui
