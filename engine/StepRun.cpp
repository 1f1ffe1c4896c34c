#include "engine/StepRun.h"

namespace zuno::brenola
{
StepRun::Mark StepRun::openStep (const juce::UndoManager& undo)
{
    juce::Array<const juce::UndoableAction*> actions;
    undo.getActionsInCurrentTransaction (actions);
    if (actions.isEmpty())
        return {};
    return { actions.getFirst(), undo.getUndoDescription() };
}

bool StepRun::begin (const juce::UndoManager& undo, double& lastMs, double nowMs)
{
    const auto soon = nowMs - lastMs <= 1000.0;
    lastMs = nowMs;
    before = openStep (undo);
    joined = soon && own.first != nullptr && before == own;
    return ! joined;
}

void StepRun::end (const juce::UndoManager& undo)
{
    // A move that wrote nothing in a step of its own owns no step: the next move begins one.
    const auto after = openStep (undo);
    own = after.first != nullptr && (joined || after != before) ? after : Mark {};
}
} // namespace zuno::brenola
