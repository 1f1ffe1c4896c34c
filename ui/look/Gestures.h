#pragma once

#include "engine/UndoSteps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola::ui
{
// A slider's drags as undo gestures: begun at the press (on the control target it moves, which
// a scene arriving then leaves alone) and ended at the release. The edits made while the gesture
// is held (`if (const auto hold = gesture.hold()) engine.set...`) go into one step; a drag held
// while another rig came in writes nothing more until it is released.
//
// The framework also wraps a wheel turn, a double-click reset, a typed value and a value set by
// an accessibility client in a drag of their own; none of them is a press that is held (no
// thumb is dragged), so each of them stays a step of its own, also while other hands move.
inline void dragsAreGestures (juce::Slider& slider, UndoSteps::Gesture& gesture,
                              std::function<juce::String()> target = {})
{
    slider.onDragStart = [&slider, &gesture, target = std::move (target)] {
        if (slider.getThumbBeingDragged() >= 0)
            gesture.begin (target ? target() : juce::String());
    };
    slider.onDragEnd = [&gesture] { gesture.end(); };
}
} // namespace zuno::brenola::ui
