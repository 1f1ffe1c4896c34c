#include "engine/UndoSteps.h"

#include "model/RigModel.h"

namespace zuno::brenola
{
UndoSteps::UndoSteps (juce::UndoManager& u) : undo (u) {}
UndoSteps::~UndoSteps() = default;

UndoSteps::Mark UndoSteps::openStep() const
{
    // While a new step is about to begin (after beginNewTransaction, an undo or a redo) no step
    // is open: the manager counts no action in it.
    if (undo.getNumActionsInCurrentTransaction() == 0)
        return {};
    juce::Array<const juce::UndoableAction*> actions;
    undo.getActionsInCurrentTransaction (actions);
    return { actions.getFirst(), undo.getUndoDescription() };
}

juce::String UndoSteps::undoOne()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! undo.canUndo())
        return {};
    const auto name = undo.getUndoDescription();
    return undo.undo() ? undoStepLabel (name) : juce::String();
}

juce::String UndoSteps::redoOne()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! undo.canRedo())
        return {};
    const auto name = undo.getRedoDescription();
    return undo.redo() ? undoStepLabel (name) : juce::String();
}

juce::StringArray UndoSteps::undoNames() const { return undo.getUndoDescriptions(); }
juce::StringArray UndoSteps::redoNames() const { return undo.getRedoDescriptions(); }

int UndoSteps::goTo (const juce::String& stepName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto back = undoNames();
    const auto forward = redoNames();
    int steps = 0;
    if (stepName.isEmpty())
        steps = -back.size();
    else if (const auto i = back.indexOf (stepName); i >= 0)
        steps = -i;
    else if (const auto j = forward.indexOf (stepName); j >= 0)
        steps = j + 1;

    for (int k = 0; k < -steps; ++k)
        undo.undo();
    for (int k = 0; k < steps; ++k)
        undo.redo();
    return steps;
}

bool UndoSteps::isHeld (const juce::String& target) const { return held.count (target) > 0; }

//==================================================================================================
void UndoSteps::Owner::startWriting()
{
    if (steps.writing != nullptr)
        return;
    steps.writing = this;
    writer = true;
    begun = false;
}

void UndoSteps::Owner::stopWriting()
{
    if (! writer)
        return;
    // The step it wrote into, as it stands now: the next writing joins it only if nothing else
    // opened a step meanwhile. A step begun here that took no change is no step.
    if (begun)
        own = steps.openStep();
    begun = false;
    writer = false;
    firstEdit = {};
    steps.writing = nullptr;
}

juce::UndoManager* UndoSteps::Owner::write (const juce::String& editLabel)
{
    if (! begun)
    {
        // A step begins: named by the owner when it names its steps itself, else by the edit that
        // begins it (a run of controller moves goes over many controls).
        if (own.first == nullptr || steps.openStep() != own)
            steps.undo.beginNewTransaction (undoStepName (fixedLabel               ? label
                                                          : firstEdit.isNotEmpty() ? firstEdit
                                                                                   : editLabel));
        begun = true;
    }
    return &steps.undo;
}

//==================================================================================================
UndoSteps::Scope::Scope (UndoSteps& s, const juce::String& stepLabel, bool isApart) : Owner (s), apart (isApart)
{
    JUCE_ASSERT_MESSAGE_THREAD
    label = stepLabel;
    fixedLabel = true;
    if (apart && steps.writing != nullptr)
    {
        // The owner writing now goes on in a step of its own after this one.
        previous = std::exchange (steps.writing, nullptr);
        if (previous->begun)
            previous->own = steps.openStep();
        previous->begun = false;
    }
    else if (steps.writing != nullptr && steps.writing->firstEdit.isEmpty())
    {
        // The edit made for the owner writing now: it names a step that owner begins.
        steps.writing->firstEdit = label;
    }
    startWriting();
}

UndoSteps::Scope::~Scope()
{
    stopWriting();
    if (apart)
        steps.writing = previous;
}

juce::UndoManager* UndoSteps::Scope::manager()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* owner = steps.writing != nullptr ? steps.writing : this;
    return owner->write (label);
}

void UndoSteps::Scope::set (juce::ValueTree node, const juce::Identifier& key, const juce::var& value)
{
    if (! node.isValid())
        return;
    if (const auto* now = node.getPropertyPointer (key); now != nullptr && *now == value)
        return;
    node.setProperty (key, value, manager());
}

void UndoSteps::Scope::remove (juce::ValueTree node, const juce::Identifier& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (node.isValid() && node.hasProperty (key))
        node.removeProperty (key, manager());
}

void UndoSteps::Scope::append (juce::ValueTree parent, const juce::ValueTree& child) { insert (parent, child, -1); }

void UndoSteps::Scope::insert (juce::ValueTree parent, const juce::ValueTree& child, int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent.isValid() && child.isValid())
        parent.addChild (child, index, manager());
}

void UndoSteps::Scope::removeChild (juce::ValueTree parent, const juce::ValueTree& child)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent.isValid() && child.isValid() && parent.indexOf (child) >= 0)
        parent.removeChild (child, manager());
}

//==================================================================================================
UndoSteps::Gesture::Gesture (UndoSteps& s) : Owner (s) {}

UndoSteps::Gesture::~Gesture()
{
    end();
    if (steps.writing == this)
        steps.writing = nullptr;
    *alive = false;
}

void UndoSteps::Gesture::begin (const juce::String& movedTarget, const juce::String& stepLabel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    end();
    on = true;
    own = {};
    label = stepLabel;
    fixedLabel = stepLabel.isNotEmpty();
    target = movedTarget;
    if (target.isNotEmpty())
        ++steps.held[target];
}

void UndoSteps::Gesture::end()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (target.isNotEmpty())
    {
        const auto it = steps.held.find (target);
        if (it != steps.held.end() && --it->second <= 0)
            steps.held.erase (it);
    }
    target = {};
    on = false;
    own = {};
    label = {};
    fixedLabel = false;
}

UndoSteps::Gesture::Hold UndoSteps::Gesture::hold() { return Hold (this); }

UndoSteps::Gesture::Hold::Hold (Gesture* g) : gesture (g), alive (g->alive) { gesture->startWriting(); }

UndoSteps::Gesture::Hold::Hold (Hold&& other) noexcept
    : gesture (std::exchange (other.gesture, nullptr)), alive (std::move (other.alive))
{
}

UndoSteps::Gesture::Hold::~Hold()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (gesture == nullptr || alive == nullptr || ! *alive)
        return;
    gesture->stopWriting();
    if (! gesture->on)
    {
        // Not begun: each change was a step of its own.
        gesture->own = {};
    }
}
} // namespace zuno::brenola
