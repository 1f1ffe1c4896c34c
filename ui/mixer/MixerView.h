#pragma once

#include "engine/Engine.h"
#include "ui/main/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// A strip for every product, the returns, the macros and the master. (Not built yet: an empty page.)
class MixerView : public juce::Component
{
public:
    MixerView (Engine& engine, Say say, OpenProduct openProduct);

    Engine& engine;

    Say say;
    OpenProduct openProduct;

    void rebuild() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
} // namespace zuno::brenola::ui
