/*
 * Counts nested compound steps through a shared depth: only the outermost one opens an undo step,
 * and single operations call beginUnlessNested to open one just when no compound step is open.
 */
#include "engine/CompoundStep.h"
#include "model/RigModel.h"

namespace zuno::brenola
{
CompoundStep::CompoundStep (int& d, juce::UndoManager& undo, const juce::String& label) : depth (d)
{
    const auto outer = depth;
    depth = outer + 1;
    // Example: depth 0 becomes 1 and a step opens; an inner step takes 1 to 2 and opens nothing.
    if (outer == 0)
        beginUndoStep (undo, label);
}

// Clamped so the shared depth never drops below zero.
CompoundStep::~CompoundStep() { depth = juce::jmax (0, depth - 1); }

void CompoundStep::beginUnlessNested (int depth, juce::UndoManager& undo, const juce::String& label)
{
    if (depth == 0)
        beginUndoStep (undo, label);
}
} // namespace zuno::brenola
