#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola
{
// The SKIN key: a circle half filled, no text.
class SkinKey : public juce::Button
{
public:
    SkinKey();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SkinKey)
};
} // namespace zuno::brenola
