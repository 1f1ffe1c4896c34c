#pragma once

#include "engine/Engine.h"
#include "ui/main/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// Every possible gate at once. (Not built yet: an empty page.)
class GatesView : public juce::Component
{
public:
    GatesView (Engine& engine, Say say);

    Engine& engine;

    Say say;

    void rebuild() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatesView)
};
} // namespace zuno::brenola::ui
