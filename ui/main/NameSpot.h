#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::thanks
{
// An invisible spot that opens the thank-you page: a release of any button but the right one,
// inside the spot, calls onClick.
class NameSpot : public juce::Component, public juce::SettableTooltipClient
{
public:
    NameSpot();

    std::function<void()> onClick;

    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameSpot)
};
} // namespace zuno::thanks
