#pragma once

#include "engine/Engine.h"
#include "ui/main/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// The rig seen from above. (Not built yet: an empty page.)
class DitchView : public juce::Component
{
public:
    DitchView (Engine& engine, Say say, OpenProduct openProduct);

    Engine& engine;

    Say say;
    OpenProduct openProduct;

    void rebuild() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DitchView)
};
} // namespace zuno::brenola::ui
