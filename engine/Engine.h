#pragma once

#include "model/GateShape.h"
#include "nodes/Clock.h"
#include <juce_audio_formats/juce_audio_formats.h>
#include "engine/ControllerInput.h"
#include "engine/HeldInputs.h"
#include "engine/Macros.h"
#include "engine/PortWatch.h"
#include "engine/RandomRig.h"
#include "engine/Scenes.h"
#include "engine/Takes.h"
#include "engine/UndoSteps.h"
#include "model/Maker.h"
#include "model/RigModel.h"
#include "nodes/LearnedTable.h"
#include "nodes/LineUpBoard.h"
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

// The sockets a field offers: the audio and MIDI it gives and takes, and a side-chain input.
struct FieldSockets
{
    bool givesAudio = false, takesAudio = false, sideChain = false, givesMidi = false, takesMidi = false;
};

// The rig on show as something the user opened on it keeps it: the same for as long as that rig is
// there, and again when an undo or a redo brings it back; any other rig that comes in (loaded, or a
// load undone or redone), a copy of it loaded again too, is not.
class RigOnShow
{
public:
    RigOnShow() = default;
    bool operator== (const RigOnShow& other) const { return fields == other.fields; }
    bool operator!= (const RigOnShow& other) const { return ! operator== (other); }

private:
    friend class Engine;
    explicit RigOnShow (juce::ValueTree rigFields) : fields (std::move (rigFields)) {}
    juce::ValueTree fields; // the rig's FIELDS: every rig that comes in brings its own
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
    // What the rest of the program reads and writes. The message thread's, unless said otherwise:
    // the clock's atomics and sampleRate may be read on any thread.
    // The file the rig on show came from or was last saved as (none: a factory rig, a new one).
    // A load sets it in the load's step: undoing the load brings back the file of the rig it
    // brings back.
    juce::File rigFile;
    std::function<void (const juce::String&)> onStatus;
    std::function<void (const juce::String&)> onProductGone;

    Maker& maker;
    PortHub& ports;
    juce::UndoManager undo { 30000, 50 };
    UndoSteps steps { undo }; // every undoable change of the rig is written through it
    juce::ValueTree rig;
    Clock clock;
    LineUpBoard lineUpBoard; // the line-up's hand-over to the audio thread (it outlives the graph's nodes)
    juce::AudioProcessorGraph graph;
    NodeID inNode, outNode;
    const NodeID masterNode { 3 };

    struct FieldEntry
    {
        NodeID node;
        juce::String signature;
        juce::String format;
        bool portListed = false; // a box: its MIDI port was listed when its node was made
    };
    std::map<juce::String, FieldEntry> fieldNodes;
    std::map<juce::String, juce::String> fieldProblems;

    struct GateEntry
    {
        NodeID node;
        juce::String kind; // "audio", "loop" or the GATE's own kind
        NodeID second;     // the loop's in node
        juce::String src, dst;
        NodeID from; // a MIDI gate's source node as last wired; none while it has none
    };
    std::map<juce::String, GateEntry> gateNodes;
    std::map<juce::String, juce::String> gateProblems;

    std::map<juce::String, NodeID> riverInNodes, outletNodes;

    RandomRig random { *this }; // RANDOM and RESET, and the sound before the first roll

    // The system's MIDI ports, read in this one place: what shows or checks a port reads them here.
    PortWatch portLists { ports };

    // Said on the message thread: the graph was built again (the fields' and the gates' problems
    // may have changed with it), and the transport started, stopped, moved while stopped or
    // began or ceased to wait for the audio to play.
    Announcer graphBuilt, transport;

    // Whatever the user opens on the rig on show (a menu, a dialog, a call-out, a wait for the
    // next key or the next move, a held drag, RANDOM's ORIGINAL) acts only on that rig. When
    // another rig comes in (a load, or a load undone or redone, however far a history step goes),
    // the engine ends what it holds of them, before anything of the new rig is there to act on: a
    // learn or a map learn that waits, the next key awaited, a scene call, the ORIGINAL, every
    // gesture held, the products' windows. Then it says so here, and the views end theirs (menus
    // close, held presses let go). What answers later (a menu's choice, a dialog's button) keeps
    // rigOnShow() from when it opened, and acts only while that is still the rig on show.
    RigOnShow rigOnShow() const { return RigOnShow (rig.getChildWithName (keys::FIELDS)); }
    Announcer rigCameIn;

    std::atomic<double> sampleRate { 44100.0 };
    int blockSize = 512;

    // Whether audio blocks run: from a prepare to the next release (the device stopped or went).
    // While they do not, none can start before the message thread prepares the engine again.
    bool audioRuns() const { return running.load(); }

    // The most input and the most output channels the engine plays: 16 pairs each.
    static constexpr int maxChannels = 32;

    //==============================================================================================
    // The rig as a whole.
    // One step: the rig and the file it came from (none for a rig of no file).
    void loadRig (const juce::ValueTree& newRig, const juce::String& stepName, const juce::File& file = {});
    void captureStates();
    FieldNode* fieldNode (const juce::String& uid) const;
    void prepareForRender();

    // The graph.
    void rebuild();
    juce::String fieldStatus (const juce::String& uid) const;
    FieldSockets socketsOf (const juce::String& uid) const; // from the product, else from its kind
    juce::String endpointLabel (const juce::String& id) const;

    void timerCallback() override;

    //==============================================================================================
    // Rig edits: mix and tempo, gates, products, MIDI gate settings, ports, clock and lookahead.
    // Each is one named undo step (see engine/*Edits.cpp).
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
    // A product added after a field, into its chain: what the field fed is fed by the new one,
    // and the field feeds the new one in full ("ADD <new> AFTER <name>").
    juce::String addAfter (const juce::String& uid, const Maker::Entry& entry);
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
    juce::ValueTree newGate (GateKind kind, const juce::String& src, const juce::String& dst, bool loop) const;
    juce::String appendGate (const juce::ValueTree& gate, bool loop);

public:
    //==============================================================================================
    // Rig file: the rig written to and read from a file, the products' states in it too. A write
    // that fails leaves the file as it was and says why in `reason` (RigFile::tooBig, or the disk's).
    bool writeRigFile (const juce::File& file, juce::String* reason = nullptr);
    bool readRigFile (const juce::File& file, juce::String& error);

    //==============================================================================================
    // Scenes: snapshots of the mix, called at once, on the next bar or crossing over bars.
    Scenes scenes { *this };

    //==============================================================================================
    // Takes: bar-aligned recordings of the main out and of every strip.
    Takes takes { *this };

    //==============================================================================================
    // Controller input: MIDI learn, the channel-13 controller map, the next key, program changes.
    ControllerInput controllers { *this };

    //==============================================================================================
    // Macros and map learn.
    Macros macros { *this };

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
    friend class ControllerInput; // takes MIDI in under `lock`

    // The MIDI input threads hand their messages over under `lock`: the routes to the river's
    // inputs, the port whose clock is followed, and whether the audio runs.
    juce::CriticalSection lock;
    std::map<juce::String, RiverIn*> routes;
    HeldInputs heldInputs; // what each routed port holds in the rig
    juce::String followPort;
    juce::String followedSource;           // followPort while the port lists show it, else empty
    Announcer::Listening portListsChanged; // the followed port may have gone or come back
    std::atomic<bool> running { false };
    std::atomic<int> blockCount { 0 }; // the audio thread's count of blocks played

    void makeIoNodes();
    void wireGates();
    bool checkAudioGate (const Endpoint& end, bool isSource, ChannelSpan& span, juce::String& problem) const;
    bool checkMidiGate (const Endpoint& end, bool isSource, NodeID& node, juce::String& problem) const;
    void applyMix();
    void lineUp();

    // What the line-up last handed over: each delaying node's delay and how far behind the river
    // its sound then ran (samples), at which lookahead and rate; and where each product's inputs
    // meet while the rig plays on at that timing.
    struct Lined
    {
        int delay = 0, behind = 0;
    };
    struct LinedUp
    {
        std::map<juce::uint32, Lined> nodes;
        std::map<NodeID, double> meets; // where each product's inputs meet (ms)
        double lookahead = -1.0, rate = 0.0;
    };
    LinedUp linedUp;          // after the newest plan handed over
    LinedUp linedBase;        // before it: what the nodes hold once every plan before it is taken
    bool lineUpAfresh = true; // the next line-up moves nothing of the last (the engine was prepared)

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void handleAsyncUpdate() override { rebuild(); }

    void anotherRigComes(); // the one place where what was open on the rig that goes ends

    void handleMidi (const juce::String& port, const juce::MidiMessage& message);
    void letGoOfController (int channel, int controller);
    void refreshFollow();
    void renderChunk (juce::AudioBuffer<float>& chunk);
    void retireField (const juce::String& uid);
    void restoreState (const juce::String& uid, const juce::ValueTree& field);
    void pushGate (const juce::ValueTree& gate, const GateEntry& entry);
    void retireMidiGate (const GateEntry& entry);
    void removeGateNodes (const GateEntry& entry);
    void dropRetiredGates();
    bool playsLive() const; // blocks run: what comes fades in, what goes fades out
    void fadeOut (NodeID node, NodeID second = {});
    void letGoOfSource (const juce::String& uid, NodeID gateNode);

    // Every change of the graph's nodes or connections goes through here and is made with
    // UpdateKind::async: it builds no render sequence of its own. commitGraph then builds one for
    // all the changes made since the last (none when nothing changed), at once, and takes back the
    // build the graph would otherwise run again for them on the next turn of the message loop.
    // While the engine is prepared, that one build is the graph's own prepareToPlay.
    juce::AudioProcessorGraph& edit() { return graph; }
    void commitGraph();
    bool preparingGraph = false;       // the next commit prepares the graph for sampleRate and blockSize
    juce::AsyncUpdater& graphUpdate(); // the graph's own update, pending after a change made later
    // The nodes of ports not wanted go, and those of ports plugged back (to be made afresh).
    void removePortNodes (std::map<juce::String, NodeID>& nodes, const std::set<juce::String>& wanted,
                          const juce::StringArray& replugged);

    bool toldPlaying = false; // the transport as last announced
    bool toldWaits = false;   // and whether a PLAY waited for the audio
    double toldBeats = 0.0;   // the position at the last tick
    bool alive = true;        // cleared under `lock` by the destructor
    bool capturing = false;   // the engine itself writes product states into the tree
    juce::MidiBuffer noMidi;  // the (always empty) MIDI of each chunk

    // A chunk of a block longer than prepared, copied in and out: sized in prepareToPlay for the
    // most channels and the prepared block, so that no chunk allocates.
    juce::AudioBuffer<float> chunkBuffer;

    // MIDI gates taken out of the wiring with notes possibly sounding: closed, still connected
    // to where their notes went, and removed once a few blocks have carried their note-offs.
    // A gate that stays but lost its source (named by `uid`) keeps only that way for those
    // blocks, while it lets go of what it holds.
    struct RetiredGate
    {
        NodeID node;
        juce::AudioProcessorGraph::Connection keep; // to where its notes went
        int atBlock = 0;
        juce::String uid; // empty for a gate whose node goes
    };
    std::vector<RetiredGate> retiredGates;

    // Audio nodes taken out while the rig plays (a field, an audio gate, a loop's two ends): each
    // fades to silence on its own ramp, still wired as it was, and goes once it says it has gone
    // (at once when the audio stops).
    struct FadingNode
    {
        NodeID node, second;
        std::vector<juce::AudioProcessorGraph::Connection> wires;
    };
    std::vector<FadingNode> fadingNodes;

    // The sinks of boxes whose port went or came back, kept for the blocks that may still send to
    // them, with the block count when they were taken out.
    std::vector<std::pair<std::unique_ptr<Outlet::Sink>, int>> retiredSinks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Engine)
};
} // namespace zuno::brenola
