#include "engine/UndoSteps.h"

#include "model/EditHelpers.h"
#include "model/RigModel.h"

namespace zuno::brenola
{
namespace
{
    // Property changes written into a step. A run of them is one action that holds each property
    // once, with its value before the run and after it: moves taking turns on many controls
    // cost the history one entry per control, however long they go on.
    class PropertyMoves : public juce::UndoableAction
    {
    public:
        // A move to `after`, or (hasAfter false) the property's removal.
        PropertyMoves (juce::ValueTree node, const juce::Identifier& key, const juce::var& before, bool hadBefore,
                       const juce::var& after, bool hasAfter = true)
        {
            moves.push_back ({ std::move (node), key, before, after, hadBefore, hasAfter });
            units = sizeOf (1);
        }

        // A redo sets what the step set and removes what it removed, whatever was written outside
        // the history since the undo.
        bool perform() override
        {
            for (auto& m : moves)
            {
                if (m.hasAfter)
                    m.node.setProperty (m.key, m.after, nullptr);
                else
                    m.node.removeProperty (m.key, nullptr);
            }
            return true;
        }

        bool undo() override
        {
            for (auto m = moves.rbegin(); m != moves.rend(); ++m)
            {
                if (m->hadBefore)
                    m->node.setProperty (m->key, m->before, nullptr);
                else
                    m->node.removeProperty (m->key, nullptr);
            }
            return true;
        }

        // The size it was counted at when the manager took it in (moves handed on since are not
        // taken off the count: the manager takes the size off before it deletes this action).
        int getSizeInUnits() override { return units; }

        // The manager joins the next run of changes to this one and deletes this one: its moves
        // go over to the joined action instead of being copied.
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
        {
            auto* more = dynamic_cast<PropertyMoves*> (next);
            if (more == nullptr)
                return nullptr;
            auto* joined = new PropertyMoves (std::move (moves));
            for (auto& m : more->moves)
            {
                const auto same = std::find_if (joined->moves.begin(), joined->moves.end(),
                                                [&] (const Move& x) { return x.key == m.key && x.node == m.node; });
                if (same != joined->moves.end())
                {
                    same->after = m.after;
                    same->hasAfter = m.hasAfter;
                }
                else
                    joined->moves.push_back (m);
            }
            joined->units = sizeOf (joined->moves.size());
            return joined;
        }

    private:
        struct Move
        {
            juce::ValueTree node;
            juce::Identifier key;
            juce::var before, after;
            bool hadBefore = false, hasAfter = true;
        };
        explicit PropertyMoves (std::vector<Move>&& taken) : moves (std::move (taken)) {}
        static int sizeOf (size_t count) { return (int) (sizeof (PropertyMoves) + count * sizeof (Move)); }

        std::vector<Move> moves;
        int units = 0;
    };
} // namespace

UndoSteps::UndoSteps (juce::UndoManager& u) : undo (u) {}
UndoSteps::~UndoSteps() = default;

juce::String UndoSteps::openStep() const
{
    // While a new step is about to begin (after beginNewTransaction, an undo or a redo) no step
    // is open: the manager counts no action in it.
    if (undo.getNumActionsInCurrentTransaction() == 0)
        return {};
    return undo.getUndoDescription();
}

bool UndoSteps::spellWrites (const juce::String& step, const Owner* gesture) const
{
    // Only gestures held (begun, not yet ended) share their steps: a key or a wheel turn on a
    // control makes a step of its own.
    const auto isLive = [&] (const Owner* g) { return std::find (live.begin(), live.end(), g) != live.end(); };
    return step.isNotEmpty() && isLive (gesture)
           && std::any_of (live.begin(), live.end(), [&] (const Owner* g) { return g != gesture && g->own == step; });
}

bool UndoSteps::gestureWrites() const { return writing != nullptr && writing->isGesture; }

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

void UndoSteps::cutGestures()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto gestures = live; // each end takes itself off the list
    for (const auto* owner : gestures)
    {
        auto* gesture = static_cast<Gesture*> (const_cast<Owner*> (owner));
        gesture->end();
        gesture->cut = true;
    }
}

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
        // It goes on in the step it wrote into last, or in the step of a gesture held at the same
        // time (the spell they overlap is one step). Otherwise a step begins: named by the owner
        // when it names its steps itself, else by the edit that begins it (a run of controller
        // moves goes over many controls).
        const auto open = steps.openStep();
        const auto goesOn = open.isNotEmpty() && (open == own || steps.spellWrites (open, this));
        if (! goesOn)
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
    JUCE_ASSERT_MESSAGE_THREAD
    if (node.isValid() && wouldChange (node, key, value))
        move (node, key, value, true);
}

void UndoSteps::Scope::put (juce::ValueTree node, const juce::Identifier& key, const juce::var& value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* now = node.getPropertyPointer (key);
    if (node.isValid() && (now == nullptr || ! now->equalsWithSameType (value)))
        move (node, key, value, true);
}

void UndoSteps::Scope::move (juce::ValueTree& node, const juce::Identifier& key, const juce::var& value, bool hasAfter)
{
    auto* step = manager();
    const auto* now = node.getPropertyPointer (key);
    auto before = steps.valueBeforeStep ? steps.valueBeforeStep (node, key) : juce::var();
    const auto hadBefore = ! before.isVoid() || now != nullptr;
    if (before.isVoid() && now != nullptr)
        before = *now;
    step->perform (new PropertyMoves (node, key, before, hadBefore, value, hasAfter));
}

void UndoSteps::Scope::record (juce::ValueTree node, const juce::Identifier& key, const juce::var& before)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto* now = node.getPropertyPointer (key);
    if (! node.isValid() || now == nullptr || *now == before)
        return;
    manager()->perform (new PropertyMoves (node, key, before, ! before.isVoid(), *now));
}

void UndoSteps::Scope::remove (juce::ValueTree node, const juce::Identifier& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (node.isValid() && node.hasProperty (key))
        move (node, key, {}, false);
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
UndoSteps::Gesture::Gesture (UndoSteps& s) : Owner (s) { isGesture = true; }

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
    const Owner* self = this;
    steps.live.push_back (self);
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
    cut = false; // released, or begun again (cutGestures marks it after ending it)
    if (target.isNotEmpty())
    {
        const auto it = steps.held.find (target);
        if (it != steps.held.end() && --it->second <= 0)
            steps.held.erase (it);
    }
    target = {};
    on = false;
    const Owner* self = this;
    steps.live.erase (std::remove (steps.live.begin(), steps.live.end(), self), steps.live.end());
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
