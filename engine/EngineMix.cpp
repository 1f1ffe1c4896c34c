#include "engine/Engine.h"

#include "nodes/Compuerta.h"
#include "nodes/FieldNode.h"
#include "nodes/LoopOut.h"
#include "nodes/Master.h"
#include "nodes/Outlet.h"

#include <algorithm>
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

// Every path from the river to the outlets runs the lookahead L behind once, so each sound is
// heard once, at L. A product's sound is held back by what remains of L once its inputs are
// counted (the river's carry nothing, a product's carry its own line-up), so a chain delays at
// its head only; a box's sound, which comes back `late` after its MIDI left, is held back by what
// remains of L after that. Where paths of different delays meet (at a product, its side chain
// or an outlet), the gates of the earlier ones hold them back to the latest, up to L: a box later
// than the lookahead cannot be lined up and holds back nothing. The river's straight paths to
// the outlets are held back by L too. Every audio connection counts, whatever its gate's setting
// and whether its product is on, so what sounds never depends on which gates are open. A loop's
// way back carries its one block and no line-up, and counts for nothing where it arrives.
void Engine::lineUp()
{
    const auto lookahead = props::lookahead.read (rig);
    const auto rate = sampleRate.load();
    const auto samples = [rate] (double ms) { return (int) std::llround (ms * 0.001 * rate); };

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

    // Where each node's audio comes from, each source once. A loop gate's way back starts at its
    // own node, which takes nothing in the graph: a circle carries no line-up round.
    std::map<NodeID, std::vector<NodeID>> sources;
    for (const auto& c : graph.getConnections())
        if (! c.source.isMIDI())
        {
            auto& list = sources[c.destination.nodeID];
            if (std::find (list.begin(), list.end(), c.source.nodeID) == list.end())
                list.push_back (c.source.nodeID);
        }
    const auto processorOf = [this] (NodeID id) -> juce::AudioProcessor* {
        auto* node = graph.getNodeForId (id);
        return node != nullptr ? node->getProcessor() : nullptr;
    };
    const auto sourceOf = [&sources] (NodeID gate) {
        const auto it = sources.find (gate);
        return it != sources.end() && ! it->second.empty() ? it->second.front() : NodeID();
    };

    // How many ms behind the river a node's output runs, and the latest of what arrives at it
    // before any gate holds it back.
    std::map<NodeID, double> carried;
    std::function<double (NodeID)> behind;
    auto latest = [&] (NodeID id) {
        auto in = 0.0;
        if (const auto it = sources.find (id); it != sources.end())
            for (const auto source : it->second)
            {
                auto* processor = processorOf (source);
                if (dynamic_cast<LoopOut*> (processor) != nullptr)
                    continue;
                in = juce::jmax (in,
                                 behind (dynamic_cast<Compuerta*> (processor) != nullptr ? sourceOf (source) : source));
            }
        return in;
    };
    behind = [&] (NodeID id) {
        if (const auto known = carried.find (id); known != carried.end())
            return known->second;
        carried[id] = 0.0; // (the graph holds no circle; were there one, it would count as nothing)
        auto out = 0.0;
        if (const auto f = fields.find (id); f != fields.end())
            out = juce::jmax (lookahead, f->second.box ? f->second.late : latest (id));
        else if (id.uid != 0 && id != inNode)
            out = latest (id);
        carried[id] = out;
        return out;
    };

    for (const auto& [id, f] : fields)
        f.node->lateSamples = samples (juce::jmax (lookahead - (f.box ? f.late : latest (id)), 0.0));

    // Each audio gate holds its water back to where the paths it meets are lined up: L at an
    // outlet, the latest arrival (up to L) at a product; a gate that meets nothing, nothing.
    std::map<Compuerta*, int> held;
    for (const auto& [destination, list] : sources)
    {
        const auto toOutlet = destination == masterNode || destination == outNode;
        const auto f = fields.find (destination);
        const auto meets = toOutlet || (f != fields.end() && ! f->second.box);
        const auto meet = ! meets ? 0.0 : toOutlet ? lookahead : juce::jmin (latest (destination), lookahead);
        for (const auto source : list)
            if (auto* gate = dynamic_cast<Compuerta*> (processorOf (source)))
                held[gate] = meets ? samples (juce::jmax (meet - behind (sourceOf (source)), 0.0)) : 0;
    }
    for (auto* node : graph.getNodes())
        if (auto* gate = dynamic_cast<Compuerta*> (node->getProcessor()))
            gate->lateSamples = held[gate];

    // A take holds the sound of its bars: the sound of a bar line comes out L after it.
    takes.behind = samples (lookahead);

    for (const auto& [name, id] : outletNodes)
        if (auto* node = graph.getNodeForId (id))
            if (auto* outlet = dynamic_cast<Outlet*> (node->getProcessor()))
                outlet->delayMs = juce::jmax (lookahead - portLate (rig, name), 0.0);
}
} // namespace zuno::brenola
