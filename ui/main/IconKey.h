#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// A small square key of the header that shows a drawn icon instead of a text. Its tooltip is
// also its name.
class IconKey : public juce::Button
{
public:
    enum Icon
    {
        die = 0,
        undoArrow,
        redoArrow,
        clock,
        knobAtZero,
        socket
    };

    IconKey (const juce::String& tip, int iconNumber);

    const int icon;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    // The icon alone, in a 14 x 14 box at the origin.
    static void drawIcon (juce::Graphics&, int icon);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconKey)
};
} // namespace zuno::brenola::ui
