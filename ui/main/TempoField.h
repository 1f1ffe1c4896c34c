#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola
{
// The header's tempo: dragged up or down (SHIFT: finely), turned with the wheel, reset to 120 by
// a double-click, learned with the right button. A drag is one gesture, from its first change to
// the release: its changes come between onGestureStart and onGestureEnd.
class TempoField : public juce::Component, public juce::SettableTooltipClient
{
public:
    TempoField();

    std::function<void (double bpm)> onChange;
    std::function<void()> onGestureStart, onGestureEnd;
    std::function<void()> onLearn;

    double value = 120.0;
    double dragStart = 120.0;
    bool dragging = false;
    bool moved = false; // the drag under way has already changed the value

    static constexpr double lowest = 30.0, highest = 300.0;
    static constexpr double step = 0.25, fineStep = 0.02; // BPM a pixel

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    // The number is gold while the field is disabled (the rig follows an outside clock).
    void enablementChanged() override { repaint(); }

    // Ends a drag as the release does. Another rig came in: the drag belongs to the rig it began
    // on, so the hand still on the field moves nothing more until it presses again.
    void letGo();

private:
    void set (double bpm);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoField)
};
} // namespace zuno::brenola
