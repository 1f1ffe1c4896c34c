#pragma once

#include "engine/Announcer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace zuno::brenola
{
class Engine;

// Macros, the engine's part: eight knobs that each move many levels, pans, sends and product
// parameters at once, between the two ends set for each, and map learn, which makes the control
// the player moves next a macro's target.
//
// Threads: the parameter watchers of map learn note a product's moved knob on any thread (the
// product's audio thread too) without allocating; everything else is the message thread's.
class Macros
{
public:
    explicit Macros (Engine& engine);
    ~Macros();

    // A macro of the rig (slot 1 to 8), made with its default name when asked to create it.
    juce::ValueTree find (int slot, bool create);

    // A target's position now (0 to 1), and its name as the macro row says it.
    float positionOf (const juce::String& target) const;
    juce::String label (const juce::String& target) const;

    // The player's edits, each one undo step (or a part of the gesture held for it).
    void apply (int slot, float position);
    void unmap (int slot, const juce::String& target);
    void setEnd (int slot, bool high); // the end at 0 or at 100 as every target stands now
    void name (int slot, const juce::String& newName);
    void clear (int slot); // takes every control off it

    // Map learn: the next control moved (a level, a pan, a send, the master or a product's knob)
    // is mapped to the slot; 0, or any other slot, ends it.
    void startMapping (int slot);
    void stopMapping();
    int mapping() const { return mappingSlot; }

    // Maps a target to the macro learning now, its low end where the control stands (or at
    // position); map learn then ends. Made in an edit, the mapping is part of the edit's step;
    // made in a gesture, a step of its own before the gesture's. The label names a control the
    // rig does not hold yet (a send's gate about to be dug).
    void map (const juce::String& target, float position = -1.0f, const juce::String& targetLabel = {});

    // A control about to move to this position: mapped first if a macro is learning.
    void noteMove (const juce::String& target, float positionAfterMove, const juce::String& targetLabel = {});

    // A control the rig saw move (the tree's change, not one the macro made): the timer maps it.
    void noteMoved (const juce::String& target);

    // Whether the macro itself is moving its targets now (its own moves are not learned).
    bool applying() const { return applyingNow.load(); }

    // The engine's timer: a control moved during map learn is mapped here.
    void tick();

    // Says when mapping() moved.
    Announcer changes;

private:
    friend struct MacrosInside; // the tests' look inside
    class ParamWatch;

    Engine& engine;
    int mappingSlot = 0, toldSlot = 0;
    void tell();
    std::atomic<bool> applyingNow { false }; // read by the parameter watchers on any thread
    std::atomic<int> touchedParam { -1 };
    juce::String touchedProduct; // under paramLock
    juce::CriticalSection paramLock;
    std::vector<std::shared_ptr<ParamWatch>> watches;
    juce::String movedControl; // the first control moved during map learn

    JUCE_DECLARE_NON_COPYABLE (Macros)
};
} // namespace zuno::brenola
