#pragma once

#include "engine/Announcer.h"
#include "engine/UndoSteps.h"
#include "nodes/Clock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <set>

namespace zuno::brenola
{
class Engine;

// Scenes, the engine's part: eight snapshots of the mix kept in the rig (every field's level, pan
// and on, every gate's amount and on, the master), stored, named, cleared, and called at once,
// on the next bar line or crossing over bars. A call moves only what its scene holds, and
// nothing the player moves while it crosses over or holds at its arrival; its arrival is one
// undo step of its own.
//
// Message thread only: the engine's timer moves a call on (tick).
class Scenes
{
public:
    explicit Scenes (Engine& engine);
    ~Scenes();

    // The mix now as a scene (no slot, no name).
    juce::ValueTree capture() const;

    // Slots 1 to 8; any other slot does nothing.
    void store (int slot);
    void name (int slot, const juce::String& newName);
    void clear (int slot);

    // The rig's arrival setting (how many bars a call crosses over; 0 the next bar line, below 0
    // at once), a setting of the rig and no undo step.
    void setArrival (double bars);

    // Calls a stored scene: with the rig's arrival setting, or crossing over this many bars.
    void call (int slot);
    void call (int slot, double bars);

    // The next or the previous stored scene after the one last arrived at, round the slots.
    void step (bool forward);

    // The slot being called (0 when no call runs), how far its move has come (0 to 1), and the
    // slot last stored or arrived at (0 before any).
    int arriving() const { return slot; }
    double progress() const { return moved; }
    int current() const { return last; }

    // The engine's timer: a call moves on (now is the time the timer read).
    void tick (double nowMs);

    // Says when arriving(), progress() or current() moved: at the call that moved them, or at
    // the engine's tick that did.
    Announcer changes;

    // A call under way is abandoned where it stands (a rig loaded, undone or redone).
    void drop();

    // A change of the rig the call did not make: the player's, which the call then leaves alone.
    void noteChange (const juce::ValueTree& node, const juce::Identifier& key);

    // The millisecond counter that times crossings over (the timer reads it; tests replace it).
    std::function<double()> now { &Clock::hiResMs };

private:
    friend struct ScenesInside; // the tests' look inside

    void apply (const juce::ValueTree& before, const juce::ValueTree& after, float t, UndoSteps::Scope* step);
    static juce::String targetOf (const juce::ValueTree& node, const juce::Identifier& key);
    bool crossing() const; // a call moves the mix now (not waiting for its bar line)
    juce::var valueBeforeCall (const juce::ValueTree& node, const juce::Identifier& key) const;
    void advance (double nowMs);
    void tell();
    int toldSlot = 0, toldLast = 0;
    double toldMoved = 0.0;

    Engine& engine;
    int slot = 0, last = 0;
    double start = 0.0, length = 0.0, waitPpq = -1.0, moved = 0.0;
    juce::ValueTree from, to;
    std::set<juce::String> taken; // what the player moved while the call ran: it stays theirs
    bool writing = false;         // the call itself writes

    JUCE_DECLARE_NON_COPYABLE (Scenes)
};
} // namespace zuno::brenola
