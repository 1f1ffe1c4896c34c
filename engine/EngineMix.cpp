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
// way back brings the sound of a product, lined up at L, where it arrives: the product it returns
// into meets it there and holds nothing back itself, so the loop carries only its one block round.
//
// While the rig plays on at the same lookahead, a product's inputs never come to meet earlier
// than they did: a gate taken away leaves the delays where they are, and only the first path to
// meet a product later moves its delay to the gates before it. The delays go to the audio thread
// as one plan (LineUpBoard), so that those that move together move in the same block: the gates
// first, the product once the sound it held has left it.
void Engine::lineUp()
{
    const auto lookahead = props::lookahead.read (rig);
    const auto rate = sampleRate.load();
    const auto samples = [rate] (double ms) { return (int) std::llround (ms * 0.001 * rate); };

    // The plan for the audio thread; it moves the delays from what the nodes will hold when it
    // is taken.
    bool replaces = false;
    auto& draft = lineUpBoard.draft (replaces);
    if (! replaces)
        linedBase = std::move (linedUp);
    const auto& base = linedBase;

    struct Field
    {
        FieldNode* node;
        bool box;
        double late; // a box's
    };
    std::map<NodeID, Field> fields;
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
        if (auto* node = fieldNode (field[keys::uid].toString()))
        {
            const auto box = field[keys::kind].toString() == hardwareKind;
            fields[fieldNodes.at (field[keys::uid].toString()).node] = { node, box,
                                                                         box ? props::fieldLate.read (field) : 0.0 };
        }

    // The same timing as the plan before, while the rig plays: the delays then move without a
    // sound heard twice or lost (a box's lateness changed moves its sound whatever is done).
    auto sameTiming =
        ! std::exchange (lineUpAfresh, false) && playsLive() && base.lookahead == lookahead && base.rate == rate;
    for (const auto& [id, f] : fields)
        if (f.box)
            if (const auto last = base.nodes.find (id.uid); last != base.nodes.end())
                sameTiming = sameTiming && last->second.delay == samples (juce::jmax (lookahead - f.late, 0.0));
    static const std::map<NodeID, double> none;
    const auto& meetBefore = sameTiming ? base.meets : none;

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
                    in = juce::jmax (in, lookahead);
                else
                    in = juce::jmax (
                        in, behind (dynamic_cast<Compuerta*> (processor) != nullptr ? sourceOf (source) : source));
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
    // Where a product's inputs meet: the latest of them, up to L, and no earlier than before.
    auto meet = [&] (NodeID id) {
        auto at = juce::jmin (latest (id), lookahead);
        if (const auto kept = meetBefore.find (id); kept != meetBefore.end())
            at = juce::jmax (at, kept->second);
        return at;
    };

    // Each delaying node's delay and how far behind the river its sound then runs, in samples.
    std::map<juce::uint32, Engine::Lined> plan;
    std::map<NodeID, double> meets;
    for (const auto& [id, f] : fields)
    {
        const auto held = f.box ? juce::jmax (lookahead - f.late, 0.0)
                                : juce::jmax (lookahead - juce::jmax (meet (id), latest (id)), 0.0);
        f.node->lateSamples = samples (held);
        plan[id.uid] = { samples (held), samples (behind (id)) };
        if (! f.box)
            meets[id] = meet (id);
    }

    // A gate or a loop that comes where the inputs of a product now meet later comes in once the
    // sound its product held at the old timing has passed: the rise, after the plan is taken.
    const auto rise = [&] (NodeID product) {
        const auto now = meets.find (product);
        const auto before = meetBefore.find (product);
        return now != meets.end() && before != meetBefore.end() ? juce::jmax (now->second - before->second, 0.0) : 0.0;
    };
    std::map<NodeID, double> comesAt;

    // Each audio gate holds its water back to where the paths it meets are lined up: L at an
    // outlet, where they meet at a product; a gate that meets nothing, nothing.
    std::map<Compuerta*, std::pair<double, double>> gates; // held back, and behind the river then
    for (const auto& [destination, list] : sources)
    {
        const auto toOutlet = destination == masterNode || destination == outNode;
        const auto at = meets.find (destination);
        const auto meetsThere = toOutlet || at != meets.end();
        for (const auto source : list)
        {
            auto* processor = processorOf (source);
            if (auto* gate = dynamic_cast<Compuerta*> (processor))
            {
                const auto from = behind (sourceOf (source));
                const auto held = meetsThere ? juce::jmax ((toOutlet ? lookahead : at->second) - from, 0.0) : 0.0;
                gates[gate] = { held, from + held };
            }
            if (dynamic_cast<Compuerta*> (processor) != nullptr || dynamic_cast<LoopOut*> (processor) != nullptr)
                comesAt[source] = rise (destination);
        }
    }
    for (auto* node : graph.getNodes())
        if (auto* gate = dynamic_cast<Compuerta*> (node->getProcessor()))
        {
            const auto it = gates.find (gate);
            const auto held = it != gates.end() ? samples (it->second.first) : 0;
            gate->lateSamples = held;
            plan[node->nodeID.uid] = { held, it != gates.end() ? samples (it->second.second) : 0 };
        }
        else if (dynamic_cast<LoopOut*> (node->getProcessor()) != nullptr)
        {
            plan[node->nodeID.uid] = {};
        }

    // Every delaying node finds its plan by its node id (a node made by this rebuild is not
    // playing yet: it is told here).
    for (auto* node : graph.getNodes())
    {
        LineUpPlace* place = nullptr;
        if (auto* field = dynamic_cast<FieldNode*> (node->getProcessor()))
            place = &field->lineUpPlace;
        else if (auto* gate = dynamic_cast<Compuerta*> (node->getProcessor()))
            place = &gate->lineUpPlace;
        else if (auto* loopOut = dynamic_cast<LoopOut*> (node->getProcessor()))
            place = &loopOut->lineUpPlace;
        if (place != nullptr && place->node == 0)
        {
            place->board = &lineUpBoard;
            place->node = node->nodeID.uid;
        }
    }

    for (const auto& [name, id] : outletNodes)
        if (auto* node = graph.getNodeForId (id))
            if (auto* outlet = dynamic_cast<Outlet*> (node->getProcessor()))
                outlet->delayMs = juce::jmax (lookahead - portLate (rig, name), 0.0);

    // A delay that jumps does so once the sound it gave at the old timing has left it; one that
    // crossfades to a longer delay, once its ring holds it.
    draft.move = sameTiming ? LineUpBoard::Move::jump : LineUpBoard::Move::crossfade;
    const auto was = base.lookahead < 0.0 ? samples (lookahead) : (int) std::llround (base.lookahead * 0.001 * rate);
    draft.lookahead = samples (lookahead);
    draft.lookaheadFrom = was;
    draft.lookaheadAt = juce::jmax (draft.lookahead - was, 0);
    auto last = 0;
    for (const auto& [node, lined] : plan)
    {
        auto at = 0;
        if (const auto before = base.nodes.find (node); before == base.nodes.end())
            at = samples (comesAt[NodeID { node }]); // (a node that comes: when it comes in)
        else if (before->second.delay != lined.delay)
            at = sameTiming ? before->second.behind : juce::jmax (lined.delay - before->second.delay, 0);
        if (! draft.add (node, lined.delay, at))
            break;
        last = juce::jmax (last, at);
    }
    draft.lasts = last + samples (20.0) + 1;
    lineUpBoard.publish();
    linedUp = { std::move (plan), std::move (meets), lookahead, rate };
}
} // namespace zuno::brenola
