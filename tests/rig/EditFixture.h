#pragma once

#include "engine/EngineFixture.h"
#include "model/EditHelpers.h"

namespace zuno::brenola::test
{
// An engine whose status lines are kept, with a look at its undo history.
class EditFixture : public EngineFixture
{
protected:
    EditFixture()
    {
        engine->onStatus = [this] (const juce::String& line) { statuses.add (line); };
    }

    juce::StringArray statuses;

    // Labels of the steps that can be undone, the latest first.
    juce::StringArray steps() const
    {
        juce::StringArray labels;
        for (const auto& name : engine->undo.getUndoDescriptions())
            labels.add (undoStepLabel (name));
        return labels;
    }
    juce::String lastStep() const { return steps()[0]; }
    int stepCount() const { return steps().size(); }

    Maker::Entry entry (const juce::String& name) { return FakeMaker::entryFor (*maker.spec (name)); }
    int gateCount() const { return engine->rig.getChildWithName (keys::GATES).getNumChildren(); }
};
} // namespace zuno::brenola::test
