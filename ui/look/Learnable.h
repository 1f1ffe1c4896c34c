#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola::ui
{
// A button or slider that can also be learned: a gesture made with the right button opens the
// control's MIDI learn menu (`onLearn`) and never reaches the control, so it neither clicks,
// toggles nor moves it. Every other gesture is the control's own.
//
// Whether a gesture is the right button's is decided by its press: the framework reports the
// last release of a two-button chord with the other button's state, so testing each event on
// its own would swallow the release of a left drag and leave the drag unfinished.
template <typename T> class Learnable : public T
{
public:
    using T::T;

    std::function<void()> onLearn;

    void mouseDown (const juce::MouseEvent& e) override
    {
        learning = e.mods.isRightButtonDown();
        if (! learning)
            return T::mouseDown (e);
        if (onLearn)
            onLearn();
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! learning)
            T::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! learning)
            T::mouseUp (e);
        learning = false;
    }

private:
    bool learning = false; // the gesture under way began with a right press
};
} // namespace zuno::brenola::ui
