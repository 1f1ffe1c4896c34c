#include "engine/Engine.h"

#include "model/StateText.h"
#include "nodes/Compuerta.h"
#include "nodes/FieldNode.h"
#include "nodes/HardwareNode.h"
#include "nodes/LoopIn.h"
#include "nodes/LoopOut.h"
#include "nodes/MidiGate.h"
#include "nodes/Outlet.h"
#include "nodes/RiverIn.h"

#include <set>

namespace zuno::brenola
{
namespace
{
    constexpr auto later = juce::AudioProcessorGraph::UpdateKind::async;
    using Connection = juce::AudioProcessorGraph::Connection;
    constexpr int midiChannel = juce::AudioProcessorGraph::midiChannelIndex;
} // namespace

// Every edit of the graph during a rebuild is deferred; one synchronous update at the very end
// builds a single render sequence in which every new node already has its settings.
void Engine::rebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // 1. The port lists as they are now; the followed port; the tempo, unless an outside clock
    // is driving it right now.
    portLists.read();
    refreshFollow();
    if (rig[keys::follow].toString().isEmpty() || clock.clockBeats.load() < 0.0)
        clock.setRigTempo (props::tempo.read (rig));
    // A port unplugged and plugged back since the last rebuild is another device under the same
    // name: what was opened on it goes as if the port had gone, and comes again afresh.
    const auto repluggedIns = portLists.takeRepluggedInputs();
    const auto repluggedOuts = portLists.takeRepluggedOutputs();

    // 2. Fields.
    std::set<juce::String> seen;
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
    {
        if (! field.hasType (keys::FIELD))
            continue;
        const auto uid = field[keys::uid].toString();
        seen.insert (uid);
        const auto signature = fieldSignature (field);

        const auto isBox = field[keys::kind].toString() == hardwareKind;
        const auto boxPort = isBox ? field[keys::hwPort].toString() : juce::String();
        const auto boxPortListed = boxPort.isNotEmpty() && portLists.outputs().contains (boxPort);

        const auto kept = fieldNodes.find (uid);
        if (kept != fieldNodes.end() && kept->second.signature != signature)
        {
            retireField (uid);
        }
        else if (kept != fieldNodes.end() && isBox
                 && (kept->second.portListed != boxPortListed || (boxPortListed && repluggedOuts.contains (boxPort))))
        {
            // The box's port went or came back: it is opened again (or sent to no more), and
            // the box keeps its node.
            kept->second.portListed = boxPortListed;
            if (auto* node = fieldNode (uid))
                if (auto* hardware = dynamic_cast<HardwareNode*> (node->instance.get()))
                    retiredSinks.push_back (
                        { hardware->replaceSink (boxPortListed ? ports.open (boxPort) : nullptr), blockCount.load() });
        }

        if (fieldNodes.count (uid) == 0)
        {
            if (isBox)
            {
                auto box = std::make_unique<HardwareNode> (shortName (field[keys::product].toString()),
                                                           boxPort.isNotEmpty() ? ports.open (boxPort) : nullptr,
                                                           props::hwChannel.readInt (field));
                auto node = std::make_unique<FieldNode> (std::move (box));
                node->passage.fromSilence = playsLive();
                if (auto added = edit().addNode (std::move (node), {}, later))
                    fieldNodes[uid] = { added->nodeID, signature, hardwareKind, boxPortListed };
            }
            else if (fieldProblems.count (uid) == 0)
            {
                Maker::Entry entry;
                juce::String error;
                if (! maker.find (field[keys::product].toString(), field[keys::format].toString(), entry))
                {
                    fieldProblems[uid] = "NOT ON THIS COMPUTER";
                }
                else if (auto instance = maker.make (entry, sampleRate, blockSize, error))
                {
                    const auto stateText = field[keys::state].toString();
                    juce::MemoryBlock state;
                    if (stateText.isNotEmpty() && field[keys::stateFormat].toString() == entry.format
                        && StateText::decode (stateText, state))
                        instance->setStateInformation (state.getData(), (int) state.getSize());

                    auto node = std::make_unique<FieldNode> (
                        std::move (instance), [&made = maker] (std::unique_ptr<juce::AudioProcessor> product) {
                            made.end (std::move (product));
                        });
                    node->passage.fromSilence = playsLive();
                    if (auto added = edit().addNode (std::move (node), {}, later))
                        fieldNodes[uid] = { added->nodeID, signature, entry.format, false };
                    else
                        fieldProblems[uid] = "IT WOULD NOT OPEN";
                }
                else
                {
                    fieldProblems[uid] = error.isNotEmpty() ? error.toUpperCase() : juce::String ("IT WOULD NOT OPEN");
                }
            }
        }

        if (auto* node = fieldNode (uid))
        {
            node->switchOn (props::fieldOn.readFlag (field));
            node->level = (float) props::fieldLevel.read (field);
        }
    }

    // 3 and 4. Fields that left.
    std::vector<juce::String> gone;
    for (const auto& [uid, entry] : fieldNodes)
        if (seen.count (uid) == 0)
            gone.push_back (uid);
    for (const auto& uid : gone)
        retireField (uid);
    for (auto it = fieldProblems.begin(); it != fieldProblems.end();)
        it = seen.count (it->first) == 0 ? fieldProblems.erase (it) : std::next (it);

    // 5. Inputs that are on, and "all".
    std::set<juce::String> wanted { "all" };
    juce::StringArray listenTo;
    for (const auto& name : portLists.inputs())
        if (portOn (rig, "in", name))
        {
            wanted.insert (name);
            listenTo.addIfNotAlreadyThere (name);
        }

    // 6 to 8. River nodes. Incoming MIDI is never dropped: only the routes of nodes that go are
    // taken away before they leave, and new ones are added once their nodes are in the graph.
    {
        const juce::ScopedLock sl (lock);
        followPort = rig[keys::follow].toString();
        // A port that stops reaching the rig no longer reaches EVERY MIDI IN either: what it
        // holds there is taken back for it. (Its own river node goes, and its gates let go.)
        const auto every = routes.find ("all");
        for (auto it = routes.begin(); it != routes.end();)
        {
            if (wanted.count (it->first) > 0 && ! repluggedIns.contains (it->first))
            {
                ++it;
                continue;
            }
            if (auto* held = heldInputs.find (it->first); held != nullptr && every != routes.end())
                held->release ([river = every->second] (const juce::MidiMessage& m) { river->addMessageToQueue (m); });
            it = routes.erase (it);
        }
    }
    removePortNodes (riverInNodes, wanted, repluggedIns);
    for (const auto& name : wanted)
        if (riverInNodes.count (name) == 0)
            if (auto added = edit().addNode (std::make_unique<RiverIn> (name, controllers.learned), {}, later))
                riverInNodes[name] = added->nodeID;

    // 10. Outputs that are on.
    std::set<juce::String> wantedOut;
    for (const auto& name : portLists.outputs())
        if (portOn (rig, "out", name))
            wantedOut.insert (name);
    removePortNodes (outletNodes, wantedOut, repluggedOuts);
    for (const auto& name : wantedOut)
    {
        if (outletNodes.count (name) == 0)
            if (auto added = edit().addNode (std::make_unique<Outlet> (name, clock, ports.open (name)), {}, later))
                outletNodes[name] = added->nodeID;
        if (auto* node = graph.getNodeForId (outletNodes[name]))
            if (auto* outlet = dynamic_cast<Outlet*> (node->getProcessor()))
                outlet->clockOut = portClock (rig, name);
    }

    // 11. Gates, learned controllers, mix and line-up; then one render sequence for it all.
    wireGates();
    controllers.refresh();
    applyMix();
    lineUp();
    commitGraph();

    // The new routes go in only now that every river node is in the render sequence.
    {
        const juce::ScopedLock sl (lock);
        for (const auto& [name, id] : riverInNodes)
            if (auto* node = graph.getNodeForId (id))
                if (auto* river = dynamic_cast<RiverIn*> (node->getProcessor()))
                    routes[name] = river;
        juce::StringArray routed;
        for (const auto& [name, river] : routes)
            if (name != "all")
                routed.add (name);
        heldInputs.keepOnly (routed);
    }

    // 9. Listen to every input that is on, and to the followed one.
    if (followPort.isNotEmpty())
        listenTo.addIfNotAlreadyThere (followPort);
    ports.listen (listenTo);
    graphBuilt.announce();
}

void Engine::removePortNodes (std::map<juce::String, NodeID>& nodes, const std::set<juce::String>& wanted,
                              const juce::StringArray& replugged)
{
    for (auto it = nodes.begin(); it != nodes.end();)
    {
        if (wanted.count (it->first) == 0 || replugged.contains (it->first))
        {
            edit().removeNode (it->second, later);
            it = nodes.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

void Engine::commitGraph()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::exchange (preparingGraph, false))
    {
        graph.prepareToPlay (sampleRate.load(), blockSize); // prepares the new nodes and builds
        graphUpdate().cancelPendingUpdate();
    }
    else
    {
        graphUpdate().handleUpdateNowIfNeeded(); // builds when something changed
    }
}

void Engine::retireField (const juce::String& uid)
{
    const auto it = fieldNodes.find (uid);
    if (it == fieldNodes.end())
        return;
    if (macros.mapping() > 0)
        macros.stopMapping();
    if (onProductGone)
        onProductGone (uid);
    fadeOut (it->second.node);
    fieldNodes.erase (it);
}

bool Engine::playsLive() const { return running.load() && blockCount.load() > 0; }

namespace
{
    Passage* passageOf (juce::AudioProcessorGraph::Node* node)
    {
        auto* processor = node != nullptr ? node->getProcessor() : nullptr;
        if (auto* field = dynamic_cast<FieldNode*> (processor))
            return &field->passage;
        if (auto* gate = dynamic_cast<Compuerta*> (processor))
            return &gate->passage;
        if (auto* loopOut = dynamic_cast<LoopOut*> (processor))
            return &loopOut->passage;
        return nullptr;
    }
} // namespace

// A node that leaves while the rig plays fades out first, with every way in and out for audio it
// had (what it gave as MIDI ends with it, as the MIDI gates see to); one that never had a block
// to play in, or with no audio running, goes at once.
void Engine::fadeOut (NodeID node, NodeID second)
{
    auto* passage = passageOf (graph.getNodeForId (node));
    if (passage == nullptr || ! playsLive())
    {
        edit().removeNode (node, later);
        if (second.uid != 0)
            edit().removeNode (second, later);
        return;
    }

    passage->leaving = true;
    FadingNode fading { node, second, {} };
    for (const auto& c : graph.getConnections())
    {
        const auto touches = [&c] (NodeID id) {
            return id.uid != 0 && (c.source.nodeID == id || c.destination.nodeID == id);
        };
        if (c.source.channelIndex != midiChannel && (touches (node) || touches (second)))
            fading.wires.push_back (c);
    }
    fadingNodes.push_back (std::move (fading));
}

//==================================================================================================
void Engine::pushGate (const juce::ValueTree& gate, const GateEntry& entry)
{
    auto* node = graph.getNodeForId (entry.node);
    if (node == nullptr)
        return;
    auto* processor = node->getProcessor();
    const auto on = props::gateOn.readFlag (gate);
    const auto amount = (float) props::gateAmount.read (gate);

    if (auto* c = dynamic_cast<Compuerta*> (processor))
    {
        c->on = on;
        c->amount = amount;
    }
    else if (auto* loopOut = dynamic_cast<LoopOut*> (processor))
    {
        loopOut->on = on;
        loopOut->amount = amount;
    }
    else if (auto* midiGate = dynamic_cast<MidiGate*> (processor))
    {
        midiGate->configure (gate);
    }
}

void Engine::retireMidiGate (const GateEntry& entry)
{
    auto* node = graph.getNodeForId (entry.node);
    auto* gate = node != nullptr ? dynamic_cast<MidiGate*> (node->getProcessor()) : nullptr;

    // Where its notes went: its one outgoing connection, if it had one.
    Connection keep { { entry.node, midiChannel }, { NodeID(), midiChannel } };
    for (const auto& c : graph.getConnections())
        if (c.source.nodeID == entry.node)
            keep = c;

    // A gate that never had a block to play in holds nothing: it goes at once.
    if (gate == nullptr || keep.destination.nodeID.uid == 0 || blockCount.load() == 0)
    {
        edit().removeNode (entry.node, later);
        return;
    }

    // Closed, it ends the notes it started in its next block, at the old destination (with the
    // audio away, in the first block after it is back).
    gate->on = false;
    retiredGates.push_back ({ entry.node, keep, blockCount.load(), {} });
}

// A MIDI gate whose source went (a port switched off or gone, a field removed or replaced)
// lets go of what it holds at its destination; while it has no source it would have no way
// there, so it keeps its old one for the blocks that carry its note-offs.
void Engine::letGoOfSource (const juce::String& uid, NodeID gateNode)
{
    auto* node = graph.getNodeForId (gateNode);
    auto* gate = node != nullptr ? dynamic_cast<MidiGate*> (node->getProcessor()) : nullptr;
    if (gate == nullptr)
        return;
    gate->letGo();
    for (const auto& c : graph.getConnections())
        if (c.source.nodeID == gateNode)
            retiredGates.push_back ({ gateNode, c, blockCount.load(), uid });
}

// A gate's node leaves the graph; a MIDI gate first ends the notes it sent, an audio gate (or a
// loop) first closes to silence.
void Engine::removeGateNodes (const GateEntry& entry)
{
    if (entry.kind != audioKind && entry.kind != "loop")
    {
        retireMidiGate (entry);
        if (entry.second.uid != 0)
            edit().removeNode (entry.second, later);
    }
    else
    {
        fadeOut (entry.node, entry.second);
    }
}

void Engine::dropRetiredGates()
{
    for (auto it = retiredSinks.begin(); it != retiredSinks.end();)
        it = ! running.load() || blockCount.load() - it->second >= 2 ? retiredSinks.erase (it) : std::next (it);

    // A retired gate waits for two blocks of the audio, however long the audio is away.
    for (auto it = retiredGates.begin(); it != retiredGates.end();)
    {
        if (running.load() && blockCount.load() - it->atBlock >= 2)
        {
            if (it->uid.isEmpty())
                edit().removeNode (it->node, later);
            else if (gateProblems.count (it->uid) > 0 && graph.isConnected (it->keep))
                edit().removeConnection (it->keep, later); // a gate still without its source
            it = retiredGates.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // What faded out goes once it has gone silent, or at once when the audio stops.
    for (auto it = fadingNodes.begin(); it != fadingNodes.end();)
    {
        auto* passage = passageOf (graph.getNodeForId (it->node));
        if (running.load() && passage != nullptr && ! passage->gone.load())
        {
            ++it;
            continue;
        }
        for (const auto id : { it->node, it->second })
            if (id.uid != 0 && graph.getNodeForId (id) != nullptr)
                edit().removeNode (id, later);
        it = fadingNodes.erase (it);
    }
}

void Engine::wireGates()
{
    gateProblems.clear();
    dropRetiredGates();

    std::vector<PlannedConnection> plan;
    std::set<juce::String> seen;

    auto left = [] (const ChannelSpan& s) { return s.first; };
    auto right = [] (const ChannelSpan& s) { return s.count == 2 ? s.first + 1 : s.first; };

    for (const auto& gate : rig.getChildWithName (keys::GATES))
    {
        if (! gate.hasType (keys::GATE))
            continue;
        const auto uid = gate[keys::uid].toString();
        seen.insert (uid);
        const auto kindText = gate[keys::kind].toString();
        const auto nodeKind =
            kindText == audioKind && props::gateLoop.readFlag (gate) ? juce::String ("loop") : kindText;
        const auto src = gate[keys::src].toString();
        const auto dst = gate[keys::dst].toString();
        const bool audio = nodeKind == audioKind || nodeKind == "loop";

        auto it = gateNodes.find (uid);
        if (it != gateNodes.end())
        {
            const bool retarget = ! audio && (it->second.src != src || it->second.dst != dst);
            if (it->second.kind != nodeKind || retarget)
            {
                removeGateNodes (it->second);
                gateNodes.erase (it);
            }
        }

        if (gateNodes.count (uid) == 0)
        {
            if (nodeKind == audioKind)
            {
                auto made = std::make_unique<Compuerta>();
                made->passage.fromSilence = playsLive(); // a gate that comes while the rig plays opens from silence
                if (auto added = edit().addNode (std::move (made), {}, later))
                    gateNodes[uid] = { added->nodeID, nodeKind, {}, src, dst, {} };
            }
            else if (nodeKind == "loop")
            {
                auto water = std::make_shared<LoopWater> (&blockCount);
                auto out = edit().addNode (std::make_unique<LoopOut> (water), {}, later);
                auto in = out != nullptr ? edit().addNode (std::make_unique<LoopIn> (water), {}, later) : nullptr;
                if (out != nullptr && in != nullptr)
                    gateNodes[uid] = { out->nodeID, nodeKind, in->nodeID, src, dst, {} };
                else if (out != nullptr)
                    edit().removeNode (out->nodeID, later);
            }
            else if (auto added = edit().addNode (std::make_unique<MidiGate>(), {}, later))
            {
                gateNodes[uid] = { added->nodeID, nodeKind, {}, src, dst, {} };
            }
        }

        it = gateNodes.find (uid);
        if (it == gateNodes.end())
            continue;
        it->second.src = src;
        it->second.dst = dst;
        pushGate (gate, it->second);

        const auto from = parseEndpoint (src);
        const auto to = parseEndpoint (dst);
        juce::String problem;
        const auto g = it->second.node;

        if (audio)
        {
            ChannelSpan s, d;
            if (! checkAudioGate (from, true, s, problem) || ! checkAudioGate (to, false, d, problem))
            {
                gateProblems[uid] = problem;
                continue;
            }
            const auto in = nodeKind == "loop" ? it->second.second : g;
            plan.push_back ({ { { s.node, left (s) }, { in, 0 } }, uid });
            plan.push_back ({ { { g, 0 }, { d.node, left (d) } }, uid });
            plan.push_back ({ { { s.node, right (s) }, { in, 1 } }, uid });
            plan.push_back ({ { { g, 1 }, { d.node, right (d) } }, uid });
        }
        else
        {
            NodeID s, d;
            const auto sourceOk = checkMidiGate (from, true, s, problem);
            const auto wiredFrom = std::exchange (it->second.from, sourceOk ? s : NodeID());
            if (wiredFrom.uid != 0 && wiredFrom != it->second.from)
                letGoOfSource (uid, g);
            if (! sourceOk || ! checkMidiGate (to, false, d, problem))
            {
                gateProblems[uid] = problem;
                continue;
            }
            plan.push_back ({ { { s, midiChannel }, { g, midiChannel } }, uid });
            plan.push_back ({ { { g, midiChannel }, { d, midiChannel } }, uid });
        }
    }

    // Gates that left.
    for (auto it = gateNodes.begin(); it != gateNodes.end();)
    {
        if (seen.count (it->first) == 0)
        {
            removeGateNodes (it->second);
            it = gateNodes.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Boxes hear their interface input pair.
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
    {
        if (field[keys::kind].toString() != hardwareKind)
            continue;
        const auto entry = fieldNodes.find (field[keys::uid].toString());
        if (entry == fieldNodes.end())
            continue;
        ChannelSpan s;
        juce::String problem;
        if (checkAudioGate (parseEndpoint (endpoints::in (props::hwPair.readInt (field))), true, s, problem))
        {
            plan.push_back ({ { { s.node, left (s) }, { entry->second.node, 0 } }, {} });
            plan.push_back ({ { { s.node, right (s) }, { entry->second.node, 1 } }, {} });
        }
    }

    // The master feeds the interface's first pair.
    const auto outs = getTotalNumOutputChannels();
    if (outs > 0)
    {
        plan.push_back ({ { { masterNode, 0 }, { outNode, 0 } }, {} });
        plan.push_back ({ { { masterNode, 1 }, { outNode, outs > 1 ? 1 : 0 } }, {} });
    }

    // Retired MIDI gates keep their way to where their notes went, and what fades out every way
    // it had that still leads somewhere.
    for (const auto& r : retiredGates)
        plan.push_back ({ r.keep, {} });
    for (const auto& fading : fadingNodes)
        for (const auto& c : fading.wires)
            if (graph.getNodeForId (c.source.nodeID) != nullptr && graph.getNodeForId (c.destination.nodeID) != nullptr)
                plan.push_back ({ c, {} });

    // Reconcile: only the differences reach the graph.
    std::set<Connection> wantedSet;
    for (const auto& p : plan)
        wantedSet.insert (p.connection);
    for (const auto& c : graph.getConnections())
        if (wantedSet.count (c) == 0)
            edit().removeConnection (c, later);
    for (const auto& p : plan)
    {
        if (graph.isConnected (p.connection))
            continue;
        if (! edit().addConnection (p.connection, later) && p.gate.isNotEmpty())
            gateProblems[p.gate] = "A LOOP: THE WATER WOULD RUN BACK UPHILL";
    }
}
} // namespace zuno::brenola
