#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zuno::brenola
{
// Who writes into the rig's undo history. Every undoable change of the rig is written by the
// owner of a step: a scope (the changes of one call: an edit, a roll, a scene's arrival) or a
// gesture (a drag, a held knob, a typed field, a run of controller moves), and goes into that
// owner's own step, never into another's. When anything else opened a step since an owner last
// wrote (another edit, a scene arriving, an undo or a redo), the owner goes on in a new step of
// its own name. A step begins with its first change, so one that changes nothing leaves nothing
// behind, its name included. A scope opened while another owner writes joins that owner: an
// edit made of edits is one step, and an edit made while a gesture is held for it is the
// gesture's.
//
// Gestures held at the same time (two hands on two controls, a hand and a controller's run)
// share one step for the spell they overlap, named by the one that wrote first: the history
// keeps one step for it however often the hands take turns, not a step per turn. Within a step
// each property is kept once, with its value before the step and after it.
//
// Message thread only.
class UndoSteps
{
public:
    explicit UndoSteps (juce::UndoManager& undo);
    ~UndoSteps();

    juce::UndoManager& manager() { return undo; }

    class Scope;
    class Gesture;

    // UNDO and REDO of one step: the label of the step taken, empty when there was none.
    juce::String undoOne();
    juce::String redoOne();

    // The rig's history, newest first, as full step names: what UNDO would undo, and what REDO
    // would redo. A step's full name tells it from every other step.
    juce::StringArray undoNames() const;
    juce::StringArray redoNames() const;

    // Goes back or forward, one step at a time, until the step of this full name is the present
    // one ({} for the state before the oldest kept step); how many steps it went (negative: back),
    // 0 when it is there already or the history no longer holds that step.
    int goTo (const juce::String& stepName);

    // Whether a gesture holds this control target now ("field:<uid>:level", "master", ...).
    bool isHeld (const juce::String& target) const;

    // Whether the owner writing now is a gesture (a held control or a run of controller moves).
    bool gestureWrites() const;

    // Another rig came in: every gesture held ends now, cut short, and writes nothing more until
    // it is released (see Gesture::Hold).
    void cutGestures();

    // Asked before a scope changes a property: the value an undo of the step should put back
    // there, when it is not the value the property holds now (a scene crossing over moved it
    // without a step, and the player takes it over). Void: the value it holds.
    std::function<juce::var (const juce::ValueTree& node, const juce::Identifier& key)> valueBeforeStep;

private:
    class Owner;

    // The step open for writing, by its full name, which no other step shares (empty while a new
    // step is about to begin, as after an undo).
    juce::String openStep() const;
    bool spellWrites (const juce::String& step, const Owner* gesture) const;

    juce::UndoManager& undo;
    Owner* writing = nullptr; // the outermost owner writing now
    std::map<juce::String, int> held;
    std::vector<const Owner*> live; // the gestures begun and not yet ended

    JUCE_DECLARE_NON_COPYABLE (UndoSteps)
};

// What a scope and a gesture share: a label and the step it last wrote into.
class UndoSteps::Owner
{
public:
    explicit Owner (UndoSteps& owned) : steps (owned) {}

protected:
    friend class UndoSteps;
    friend class Scope;

    void startWriting(); // becomes the owner writing now, unless another one is
    void stopWriting();  // notes the step it wrote into
    juce::UndoManager* write (const juce::String& editLabel);

    UndoSteps& steps;
    juce::String label;
    bool fixedLabel = false; // its steps take its own label, not the label of the edit that begins one
    bool isGesture = false;
    juce::String firstEdit; // the label of the first edit made while it writes now
    juce::String own;       // the full name of the step it last wrote into
    bool writer = false;    // this is the outermost owner of the writing now
    bool begun = false;     // its step is open for this writing
};

// The changes of one call, as one step named by its label (or joining the owner writing now).
// The edits write through it; each write that would change nothing writes nothing.
class UndoSteps::Scope : private UndoSteps::Owner
{
public:
    // `apart`: a step of its own even while another owner writes (a mapping made at a gesture's
    // first move comes before the gesture's own step).
    Scope (UndoSteps& steps, const juce::String& label, bool apart = false);
    ~Scope();

    // A property set: nothing when the value reads as the property reads now (an absent one
    // reads as its default).
    void set (juce::ValueTree node, const juce::Identifier& key, const juce::var& value);
    // A property set to exactly this value (a rig loaded): nothing only when it holds this very
    // value already.
    void put (juce::ValueTree node, const juce::Identifier& key, const juce::var& value);
    void remove (juce::ValueTree node, const juce::Identifier& key);
    // A change made before without a step (a crossing over's), taken into this one: undoing the
    // step puts `before` back.
    void record (juce::ValueTree node, const juce::Identifier& key, const juce::var& before);
    void append (juce::ValueTree parent, const juce::ValueTree& child);
    void insert (juce::ValueTree parent, const juce::ValueTree& child, int index);
    void removeChild (juce::ValueTree parent, const juce::ValueTree& child);

    // The undo manager for a change made through it otherwise (the step begins here).
    juce::UndoManager* manager();

private:
    void move (juce::ValueTree& node, const juce::Identifier& key, const juce::var& value, bool hasAfter);

    Owner* previous = nullptr; // the owner that wrote before an apart scope
    bool apart;

    JUCE_DECLARE_NON_COPYABLE (Scope)
};

// A gesture: begun at the press of a control and ended at its release. The edits made while it
// is held (hold()) go into its step, one step however long it lasts, unless something else opens
// a step meanwhile; a step of the gesture is named by the edit that begins it, unless the gesture
// names its steps itself. Held without being begun (a key or a wheel turn on a control), each
// change is a step of its own.
class UndoSteps::Gesture : private UndoSteps::Owner
{
public:
    explicit Gesture (UndoSteps& steps);
    ~Gesture();

    // The press: the control target it moves, if any (a scene arriving leaves it where it is),
    // and the step's label when the gesture names it itself.
    void begin (const juce::String& target = {}, const juce::String& stepLabel = {});
    void end();
    bool isOn() const { return on; }

    class Hold
    {
    public:
        explicit Hold (Gesture* gesture);
        Hold (Hold&& other) noexcept;
        ~Hold();

        // Whether the edit made under it may be written: not while the gesture is cut short
        // (another rig came in while it was held) and not yet released. The hand goes on moving
        // the control, but what it moves is no longer there:
        // `if (const auto hold = gesture.hold()) engine.set...`.
        explicit operator bool() const { return gesture == nullptr || alive == nullptr || ! *alive || ! gesture->cut; }

    private:
        Gesture* gesture;
        std::shared_ptr<bool> alive; // false once the gesture is gone
        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

    // While the hold lives, the edits write into the gesture's step.
    [[nodiscard]] Hold hold();

private:
    friend class Hold;
    friend class UndoSteps;
    juce::String target;
    bool on = false;
    bool cut = false; // ended by another rig coming in, and not released since
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (Gesture)
};
} // namespace zuno::brenola
