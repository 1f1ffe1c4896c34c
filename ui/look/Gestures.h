#pragma once

#include "engine/UndoSteps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola::ui
{
// A slider's drags as undo gestures: begun at the press (on the control target it moves, which
// a scene arriving then leaves alone) and ended at the release. The edits made while the gesture
// is held (`const auto hold = gesture.hold();` before the edit) go into one step.
inline void dragsAreGestures (juce::Slider& slider, UndoSteps::Gesture& gesture,
                              std::function<juce::String()> target = {})
{
    slider.onDragStart = [&gesture, target = std::move (target)] {
        gesture.begin (target ? target() : juce::String());
    };
    slider.onDragEnd = [&gesture] { gesture.end(); };
}
} // namespace zuno::brenola::ui
