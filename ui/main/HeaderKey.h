#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola
{
// A key of the header that only the left button (or a touch) presses: a gesture that begins
// with the right button neither clicks it nor lights it. The keys that learn a controller on a
// right press are ui::Learnable instead.
template <typename Key> class HeaderKey : public Key
{
public:
    using Key::Key;

    void mouseDown (const juce::MouseEvent& e) override
    {
        ignoring = e.mods.isRightButtonDown();
        if (! ignoring)
            Key::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! ignoring)
            Key::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! ignoring)
            Key::mouseUp (e);
        ignoring = false;
    }

private:
    bool ignoring = false; // the gesture under way began with a right press
};
} // namespace zuno::brenola
