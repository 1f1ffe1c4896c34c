#pragma once

#include "engine/Announcer.h"

#include "engine/UndoSteps.h"
#include "model/ControlTarget.h"
#include "nodes/LearnedTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace zuno::brenola
{
class Engine;

// One learned controller as a menu shows it: the control and the channel and controller bound to it.
struct LearnedLink
{
    juce::String target;
    int channel = 0, cc = 0;

    static LearnedLink of (const juce::ValueTree& link);
    bool operator== (const LearnedLink& other) const
    {
        return target == other.target && channel == other.channel && cc == other.cc;
    }
};

// Controller input, the engine's part: MIDI learn (a controller bound to a control of the rig),
// the channel-13 controller map, the next key a gate waits for, program changes that call
// scenes, and the queue that carries controller moves from the MIDI threads to the rig.
//
// Threads: take() runs on the MIDI input threads (under the engine's lock); learned is read by
// the river inputs on the audio thread; everything else is the message thread's.
class ControllerInput
{
public:
    explicit ControllerInput (Engine& engine);

    //==============================================================================================
    // MIDI input threads: a message in, kept for the message thread (a note for the next-key
    // waiter, a program change, a controller move). No allocation, no lock of its own.
    void take (const juce::MidiMessage& message);

    // Which controllers are learned (or belong to the controller map): their moves are held back
    // from the products. Read on any thread.
    LearnedTable learned;

    //==============================================================================================
    // Message thread.

    // The control the next controller moved is bound to (empty: no learn waits). A control the
    // rig does not hold (a field or gate that has gone) is not learned: false, and nothing waits
    // for it.
    bool learn (const juce::String& target);
    void cancelLearn()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        learnTarget = {};
        tell();
    }
    const juce::String& learning() const { return learnTarget; }

    // Whether the rig holds the control a target names: a field's or a gate's control while its
    // field or gate is there; PLAY, REC, the tempo, the master, the macros and the scenes (and an
    // id of no known form, which drives nothing) always.
    bool holds (const juce::String& target) const;

    // The rig changed under a learn that waits: another rig came in (a load, or a load undone or
    // redone), which ends it and the next key waited for, or something left the rig, which ends
    // the learn when that was its control (and is remembered for naming it, see label()).
    void rigReplaced();
    void somethingLeft (const juce::ValueTree& child);

    // Unbinds every controller of a control.
    void forget (const juce::String& target);
    // The rig's links, in rig order; whether it holds one; and one unbound (every copy of it),
    // whatever else its control or its controller is bound to.
    std::vector<LearnedLink> links() const;
    bool holdsLink (const LearnedLink& link) const;
    void forget (const LearnedLink& link);
    // A control's name as the status line and the menus say it; a field's or a gate's that has
    // left the rig is named as it was when it left ("?" for one this program never saw there).
    juce::String label (const juce::String& target) const;
    // A field's short name, so named too.
    juce::String fieldName (const juce::String& uid) const;
    // A gate's control so named, from its ends (also for a gate about to be dug).
    juce::String gateLabel (const juce::String& src, const juce::String& dst, ControlTarget::Control control) const;
    // The learned table again from the rig's links.
    void refresh();

    // A controller move, as from a port: completes a learn, drives what is bound to it, or plays
    // the controller map.
    void handle (int channel, int cc, int value);

    // The next note-on from any input goes once to the callback; a later call replaces a callback
    // still waiting, and a key caught for it is forgotten.
    void awaitNextKey (std::function<void (int)> callback);

    // The engine's timer, before the scenes move on: the latest program change calls its scene.
    void takeProgramChange();

    // The engine's timer, after the scenes moved on: the next key and the queued controller moves.
    void tick();

    // Says when learning() moved.
    Announcer changes;

private:
    friend struct ControllerInputInside; // the tests' look inside

    void completeLearn (int channel, int cc);
    void tell();
    juce::String told;
    void drive (const juce::String& target, bool rising, int value);
    void playMap (int cc, int value, int previous);

    Engine& engine;
    juce::String learnTarget;

    struct CcRecord
    {
        int channel = 0, controller = 0, value = 0;
    };
    juce::AbstractFifo ccFifo { 512 };
    std::array<CcRecord, 512> ccRecords {};
    std::atomic<int> pendingProgram { -1 };

    // The fields and gates that left the rig, by uid, as they were then.
    std::map<juce::String, juce::ValueTree> left;
    juce::ValueTree asItWas (const juce::ValueTree& now, const juce::String& uid) const;

    std::function<void (int)> nextKey; // under the engine's lock
    std::atomic<int> nextKeyNote { -1 };

    // Runs of learned moves and of controller-map moves, each a gesture of its own.
    UndoSteps::Gesture learnRun, mapRun;
    double lastMapCcMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ControllerInput)
};
} // namespace zuno::brenola
