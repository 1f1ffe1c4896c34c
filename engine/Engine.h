#pragma once

#include "model/GateShape.h"
#include "nodes/Clock.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include "engine/RandomRig.h"
#include "engine/Scenes.h"
#include "engine/Takes.h"
#include "engine/UndoSteps.h"
#include "model/Maker.h"
#include "model/RigModel.h"
#include "nodes/LearnedTable.h"
#include "nodes/PortHub.h"
#include "nodes/TakeWriter.h"

#include <array>
#include <map>
#include <set>

namespace zuno::brenola
{
class FieldNode;
class RiverIn;

// A hardware box's settings: its name, MIDI output port and channel, input pair and lateness.
struct BoxSettings
{
    juce::String name, port;
    int channel = 0, pair = 1;
    double late = 0.0;
};

// Where one end of an audio gate lies in the graph.
struct ChannelSpan
{
    juce::AudioProcessorGraph::NodeID node;
    int first = 0;
    int count = 0;
};

// One connection of the wiring plan; the gate it serves (empty for boxes and the master).
struct PlannedConnection
{
    juce::AudioProcessorGraph::Connection connection;
    juce::String gate;
};

// The one audio processor the application plays: it owns the rig tree and its history, runs
// the rig as a processing graph, keeps the rig's time and hands MIDI from the input threads
// over to the message thread.
class Engine : public juce::AudioProcessor,
               public juce::ValueTree::Listener,
               public juce::AsyncUpdater,
               public juce::Timer
{
public:
    using NodeID = juce::AudioProcessorGraph::NodeID;

    Engine (Maker& maker, PortHub& ports);
    ~Engine() override;

    //==============================================================================================
    // Members other parts of the program read or write.
    juce::File rigFile;
    std::function<void (const juce::String&)> onStatus;
    std::function<void (const juce::String&)> onProductGone;

    Maker& maker;
    PortHub& ports;
    juce::UndoManager undo { 30000, 50 };
    UndoSteps steps { undo }; // every undoable change of the rig is written through it
    juce::ValueTree rig;
    Clock clock;
    juce::AudioProcessorGraph graph;
    NodeID inNode, outNode;
    const NodeID masterNode { 3 };

    struct FieldEntry
    {
        NodeID node;
        juce::String signature;
        juce::String format;
    };
    std::map<juce::String, FieldEntry> fieldNodes;
    std::map<juce::String, juce::String> fieldProblems;

    struct GateEntry
    {
        NodeID node;
        juce::String kind; // "audio", "loop" or the GATE's own kind
        NodeID second;     // the loop's in node
        juce::String src, dst;
    };
    std::map<juce::String, GateEntry> gateNodes;
    std::map<juce::String, juce::String> gateProblems;

    std::map<juce::String, NodeID> riverInNodes, outletNodes;

    juce::CriticalSection lock;
    std::map<juce::String, RiverIn*> routes;
    juce::String followPort;

    LearnedTable learned;

    struct CcRecord
    {
        int channel = 0, controller = 0, value = 0;
    };
    juce::AbstractFifo ccFifo { 512 };
    std::array<CcRecord, 512> ccRecords {};

    juce::String learnTarget;
    std::function<void (int)> nextKey;
    std::atomic<int> nextKeyNote { -1 };

    RandomRig random { *this }; // RANDOM and RESET, and the sound before the first roll

    std::atomic<bool> running { false };
    std::atomic<double> sampleRate { 44100.0 };
    int blockSize = 512;
    double lastMapCcMs = 0.0;

    int mappingMacro = 0;
    std::atomic<bool> applyingMacro { false }; // read by the parameter watchers on any thread
    std::atomic<int> touchedParam { -1 };
    juce::String touchedProduct;
    juce::CriticalSection paramLock;

    std::atomic<int> blockCount { 0 };

    std::atomic<int> pendingProgram { -1 };

    //==============================================================================================
    // The rig as a whole.
    void loadRig (const juce::ValueTree& newRig, const juce::String& stepName);
    void captureStates();
    FieldNode* fieldNode (const juce::String& uid) const;
    void prepareForRender();
    void makeIoNodes();

    // The graph.
    void rebuild();
    void wireGates();
    bool checkAudioGate (const Endpoint& end, bool isSource, ChannelSpan& span, juce::String& problem) const;
    bool checkMidiGate (const Endpoint& end, bool isSource, NodeID& node, juce::String& problem) const;
    juce::String fieldStatus (const juce::String& uid) const;
    void applyMix();
    void lineUp();
    juce::String endpointLabel (const juce::String& id) const;

    // The ends a field offers to gates: its product's while it runs, else those of its kind (an
    // effect gives and takes audio, a MIDI product gives and takes MIDI, an instrument or a box
    // gives audio and takes MIDI). A hardware box never takes audio: its sound comes back on the
    // interface's inputs.
    struct Sockets
    {
        bool givesAudio = false, takesAudio = false, sideChain = false, givesMidi = false, takesMidi = false;
    };
    Sockets socketsOf (const juce::ValueTree& field) const;

    // MIDI hand-over. The next note-on from any input goes once to the callback, on the message
    // thread; a later call replaces a callback still waiting, and a key caught for it is forgotten.
    void awaitNextKey (std::function<void (int)> callback);
    void timerCallback() override;

    // Hooks that the rig operations fill in.
    void handleCc (int channel, int cc, int value);
    void refreshLearned();
    void mapTarget (const juce::String& target, float position = -1.0f); // -1: where it stands

    //==============================================================================================
    // Rig edits: mix and tempo, gates, products, MIDI gate settings, ports, clock and lookahead.
    // Each gesture is one named undo step; see rig/*Edits.cpp.
    // An edit is one step, or part of the gesture held for it (UndoSteps::Gesture::hold).
    void setTempo (double bpm);
    void setMasterLevel (float level);
    void setFieldOn (const juce::String& uid, bool on);
    void setFieldLevel (const juce::String& uid, float level);
    void setFieldPan (const juce::String& uid, float pan);
    void setFieldMute (const juce::String& uid, bool mute);
    void setFieldSolo (const juce::String& uid, bool solo);

    juce::String digGate (GateKind kind, const juce::String& src, const juce::String& dst);
    bool wouldRunUphill (const juce::String& src, const juce::String& dst) const;
    void setGateOpen (const juce::String& uid, bool on);
    void setGateAmount (const juce::String& uid, float amount);
    void fillInGate (const juce::String& uid);
    void setSend (const juce::String& fieldUid, const juce::String& returnUid, float amount);
    juce::String gateStatus (const juce::String& uid) const;

    juce::String addProduct (const Maker::Entry& entry);
    void resetField (const juce::String& uid);  // level 0 dB and on: "RESET <name>"
    void removeField (const juce::String& uid); // with every gate from or into it: "REMOVE <name>"
    void setReturn (const juce::String& uid, bool isReturn);

    // A hardware box: added (with its gate to the main out, its MIDI output turned on), or set.
    juce::String addBox (const BoxSettings& box);
    void setBox (const juce::String& uid, const BoxSettings& box);

    void nameRig (const juce::String& name);      // "NAME <name>"
    void adoptRigName (const juce::String& name); // an unnamed rig's first name, no undo step

    void setGateChannelTranspose (const juce::String& uid, int channel, int transpose);
    void setGateShape (const juce::String& uid, const GateShape& shape, const juce::String& stepName);

    void setPortOn (const juce::String& dir, const juce::String& name, bool on);
    void followClock (const juce::String& port);
    void setPortClock (const juce::String& name, bool clockOut);
    void setLookahead (double ms);
    void setPortLate (const juce::String& name, double ms);

private:
    bool mayDig (GateKind kind, const juce::String& src, const juce::String& dst, bool& loop);
    juce::String appendGate (GateKind kind, const juce::String& src, const juce::String& dst, bool loop);

public:
    //==============================================================================================
    // Rig file: the rig written to and read from a file; see rig/RigFiles.cpp (the host state too).
    bool writeRigFile (const juce::File& file);
    bool readRigFile (const juce::File& file, juce::String& error);

    //==============================================================================================
    // Scenes: snapshots of the mix, called at once, on the next bar or crossing over bars.
    Scenes scenes { *this };

    //==============================================================================================
    // Takes: bar-aligned recordings of the main out and of every strip.
    Takes takes { *this };

    //==============================================================================================
    // MIDI learn, the channel-13 controller map and macros; see rig/Learn.cpp,
    // rig/ControllerMap.cpp and rig/Macros.cpp.
    void forgetLearn (const juce::String& target);
    juce::String learnLabel (const juce::String& target) const;
    void handleMapCc (int cc, int value, int previous);

    struct ParamWatch; // rig/ParamWatch.h
    juce::ValueTree findMacro (int slot, bool create);
    float targetValue (const juce::String& target) const;
    juce::String mapLabel (const juce::String& target) const;
    void applyMacro (int slot, float position);
    void unmap (int slot, const juce::String& target);
    void setMacroEnd (int slot, bool high);
    void setMapping (int slot);
    void nameMacro (int slot, const juce::String& name);
    void clearMacro (int slot); // takes every control off it
    std::vector<std::shared_ptr<ParamWatch>> watches;
    juce::String movedControl; // the first control moved during map learn; the timer maps it

private:
    UndoSteps::Gesture learnRun { steps }, mapRun { steps }; // runs of learned and of map moves
    void mapWhileLearning (const juce::String& target, float positionAfterMove);
    void completeLearn (int channel, int cc);
    void driveLink (const juce::String& target, bool rising, int value);

public:
    //==============================================================================================
    // juce::AudioProcessor
    const juce::String getName() const override { return "ZUNO BRENOLA"; }
    void prepareToPlay (double rate, int block) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

private:
    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void handleAsyncUpdate() override { rebuild(); }

    void handleMidi (const juce::String& port, const juce::MidiMessage& message);
    void renderChunk (juce::AudioBuffer<float>& chunk);
    void retireField (const juce::String& uid);
    void restoreState (const juce::String& uid, const juce::ValueTree& field);
    void stopMapLearn();
    void pushGate (const juce::ValueTree& gate, const GateEntry& entry);
    void retireMidiGate (const GateEntry& entry);
    void removeGateNodes (const GateEntry& entry);
    void dropRetiredGates();
    void closeFollowedNotes();

    // Every change of the graph's nodes or connections goes through here, so that a rebuild
    // that changed nothing builds no new render sequence.
    juce::AudioProcessorGraph& edit()
    {
        graphEdited = true;
        return graph;
    }
    bool graphEdited = false;
    void commitGraph();
    void removePortNodes (std::map<juce::String, NodeID>& nodes, const std::set<juce::String>& wanted);

    bool alive = true;       // cleared under `lock` by the destructor
    bool capturing = false;  // the engine itself writes product states into the tree
    juce::MidiBuffer noMidi; // the (always empty) MIDI of each chunk

    // MIDI gates taken out of the wiring with notes possibly sounding: closed, still connected
    // to where their notes went, and removed once a few blocks have carried their note-offs.
    struct RetiredGate
    {
        NodeID node;
        juce::AudioProcessorGraph::Connection keep; // to where its notes went
        int atBlock = 0;
    };
    std::vector<RetiredGate> retiredGates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Engine)
};
} // namespace zuno::brenola
