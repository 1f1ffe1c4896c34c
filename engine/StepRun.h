#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zuno::brenola
{
// A run of controller moves and the undo step it writes into. A move begins a new step when
// more than 1000 ms have passed since the run's previous move, or when the step that is open
// now is not one the run opened itself: another edit (the mouse, a scene arriving, an undo or
// a redo) began a step since. So a run only ever joins a step that its own first move opened.
class StepRun
{
public:
    // Before a move made at nowMs: whether it begins a new step. lastMs is the run's clock;
    // it becomes nowMs.
    bool begin (const juce::UndoManager& undo, double& lastMs, double nowMs);

    // After the move: notes the step it wrote into, if any.
    void end (const juce::UndoManager& undo);

private:
    // The step open for writing: its first action and its name (none when a new step is about
    // to begin, as after an undo).
    struct Mark
    {
        const void* first = nullptr;
        juce::String name;
        bool operator== (const Mark& other) const { return first == other.first && name == other.name; }
        bool operator!= (const Mark& other) const { return ! operator== (other); }
    };
    static Mark openStep (const juce::UndoManager& undo);

    Mark own, before;
    bool joined = false;
};
} // namespace zuno::brenola
