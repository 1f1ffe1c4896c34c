#pragma once

#include "engine/Announcer.h"

#include <juce_data_structures/juce_data_structures.h>

namespace zuno::brenola
{
class Engine;

// RANDOM and RESET, the engine's part: the rig rolled by an amount and put back to the start, part
// by part, each as one undo step, and the sound before the first roll kept, so that ORIGINAL and
// BACK TO RANDOM can swap between it and the last roll. A rig loaded forgets both.
//
// Message thread only.
class RandomRig
{
public:
    explicit RandomRig (Engine& engine);

    // The parts a roll or a reset takes, as the docks name them.
    static inline const juce::String levels { "LEVELS" }, sends { "SENDS" }, routes { "ROUTES" }, gates { "GATES" },
        wiring { "WIRING" }, clock { "CLOCK" }, fields { "FIELDS" };

    // How bold an amount (0 to 100 %) is: SUBTLE, MILD, BOLD or WILD.
    static juce::String amountWord (double percent);

    // Rolls the parts given (LEVELS, SENDS, ROUTES) by the amount 0..1, drawing from the
    // generator; keeps the rig from before the first roll and the rig after this one. Returns
    // the dock's message.
    juce::String roll (const juce::StringArray& parts, float amount, juce::Random& random);

    // Puts the parts given (FIELDS, LEVELS, WIRING, GATES, CLOCK, in that order whatever the
    // order given) back to the start. Returns the dock's message.
    juce::String reset (const juce::StringArray& parts);

    // Swaps between the sound before the first roll and the last roll (levels, on switches and
    // gate amounts of the fields and gates still there). Nothing without a roll.
    void swap();

    bool hasOriginal() const { return original.isValid(); }
    bool showingOriginal() const { return showing; }
    const juce::ValueTree& originalRig() const { return original; }
    const juce::ValueTree& rolledRig() const { return rolled; }

    // A new rig came in: no roll to swap with.
    void forget();

    // Says when hasOriginal() or showingOriginal() moved.
    Announcer changes;

private:
    Engine& engine;
    juce::ValueTree original, rolled; // invalid before the first roll
    bool showing = false;             // the ORIGINAL sound is showing
    bool toldOriginal = false, toldShowing = false;
    void tell();

    JUCE_DECLARE_NON_COPYABLE (RandomRig)
};
} // namespace zuno::brenola
