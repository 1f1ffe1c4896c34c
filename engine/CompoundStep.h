#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zuno::brenola
{
// One gesture that calls several rig operations and must undo as one step. While any
// compound step is open, the engine's step depth is above 0 and operations open no step
// of their own, so everything they write joins the step the outermost one opened.
class CompoundStep
{
public:
    CompoundStep (int& depth, juce::UndoManager& undo, const juce::String& label);
    ~CompoundStep();

    // What a single operation does before it writes: open its own step unless a compound
    // step is under way.
    static void beginUnlessNested (int depth, juce::UndoManager& undo, const juce::String& label);

private:
    int& depth;

    JUCE_DECLARE_NON_COPYABLE (CompoundStep)
};
} // namespace zuno::brenola
