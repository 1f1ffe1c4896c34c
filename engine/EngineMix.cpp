#include "engine/Engine.h"

#include "nodes/FieldNode.h"
#include "nodes/Master.h"
#include "nodes/Outlet.h"

#include <functional>
#include <map>

namespace zuno::brenola
{
void Engine::applyMix()
{
    const auto fields = rig.getChildWithName (keys::FIELDS);
    bool anySolo = false;
    for (const auto& field : fields)
        anySolo = anySolo || props::fieldSolo.readFlag (field);

    for (const auto& field : fields)
        if (auto* node = fieldNode (field[keys::uid].toString()))
        {
            node->muted = props::fieldMute.readFlag (field)
                          || (anySolo && ! props::fieldSolo.readFlag (field) && ! props::fieldReturn.readFlag (field));
            node->pan = (float) props::fieldPan.read (field);
        }

    if (auto* node = graph.getNodeForId (masterNode))
        if (auto* master = dynamic_cast<Master*> (node->getProcessor()))
            master->level = (float) props::masterLevel.read (rig);
}

// Every path from the river to the outlets runs the lookahead behind once. A product's sound is
// held back by what remains of L once its inputs are counted (the river's carry nothing, another
// field's carry its own line-up), so a chain delays at its head only; a box's sound, which comes
// back `late` after its MIDI left, is held back by what remains of L after that. Where paths of
// different delays meet, the node is lined up with the latest: its other inputs come through
// as early as they came in, as they would have straight to the outlets, rather than moving
// the later sound further behind.
void Engine::lineUp()
{
    const auto lookahead = props::lookahead.read (rig);
    const auto rate = sampleRate.load();

    struct Lined
    {
        FieldNode* node;
        bool box;
        double late; // a box's
    };
    std::map<NodeID, Lined> fields;
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
        if (auto* node = fieldNode (field[keys::uid].toString()))
        {
            const auto box = field[keys::kind].toString() == hardwareKind;
            fields[fieldNodes.at (field[keys::uid].toString()).node] = { node, box,
                                                                         box ? props::fieldLate.read (field) : 0.0 };
        }

    // Where each node's audio comes from. A loop gate's way back starts at its own node, which
    // takes nothing in the graph: a circle carries no line-up round.
    std::map<NodeID, std::vector<NodeID>> sources;
    for (const auto& c : graph.getConnections())
        if (! c.source.isMIDI())
            sources[c.destination.nodeID].push_back (c.source.nodeID);

    // How many ms behind the transport a node's output runs, and what its inputs carry.
    std::map<NodeID, double> carried;
    std::function<double (NodeID)> behind;
    auto arriving = [&sources, &behind] (NodeID id) {
        auto in = 0.0;
        if (const auto it = sources.find (id); it != sources.end())
            for (const auto source : it->second)
                in = juce::jmax (in, behind (source));
        return in;
    };
    behind = [&] (NodeID id) {
        if (const auto known = carried.find (id); known != carried.end())
            return known->second;
        carried[id] = 0.0; // (the graph holds no circle; were there one, it would count as nothing)
        auto out = 0.0;
        if (const auto f = fields.find (id); f != fields.end())
            out = juce::jmax (lookahead, f->second.box ? f->second.late : arriving (id));
        else
            out = arriving (id);
        carried[id] = out;
        return out;
    };

    for (const auto& [id, f] : fields)
    {
        const auto ms = juce::jmax (lookahead - (f.box ? f.late : arriving (id)), 0.0);
        f.node->lateSamples = (int) std::llround (ms * 0.001 * rate);
    }

    for (const auto& [name, id] : outletNodes)
        if (auto* node = graph.getNodeForId (id))
            if (auto* outlet = dynamic_cast<Outlet*> (node->getProcessor()))
                outlet->delayMs = juce::jmax (lookahead - portLate (rig, name), 0.0);
}
} // namespace zuno::brenola
