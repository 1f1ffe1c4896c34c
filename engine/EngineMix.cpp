#include "engine/Engine.h"

#include "engine/FieldNode.h"
#include "engine/Master.h"
#include "engine/Outlet.h"

namespace zuno::brenola
{
void Engine::applyMix()
{
    const auto fields = rig.getChildWithName (keys::FIELDS);
    bool anySolo = false;
    for (const auto& field : fields)
        anySolo = anySolo || (bool) field[keys::solo];

    for (const auto& field : fields)
        if (auto* node = fieldNode (field[keys::uid].toString()))
        {
            node->muted =
                (bool) field[keys::mute] || (anySolo && ! (bool) field[keys::solo] && ! (bool) field[keys::ret]);
            node->pan = (float) readNumber (field, keys::pan, 0.0, -1.0, 1.0);
        }

    if (auto* node = graph.getNodeForId (masterNode))
        if (auto* master = dynamic_cast<Master*> (node->getProcessor()))
            master->level = (float) readNumber (rig, keys::masterLevel, 1.0, 0.0, 1.25);
}

void Engine::lineUp()
{
    const auto lookahead = readNumber (rig, keys::lookahead, 0.0, 0.0, 200.0);
    const auto rate = sampleRate.load();

    for (const auto& field : rig.getChildWithName (keys::FIELDS))
        if (auto* node = fieldNode (field[keys::uid].toString()))
        {
            auto ms = lookahead;
            if (field[keys::kind].toString() == hardwareKind)
                ms = juce::jmax (lookahead - readNumber (field, keys::late, 0.0, 0.0, 250.0), 0.0);
            node->lateSamples = (int) std::llround (ms * 0.001 * rate);
        }

    for (const auto& [name, id] : outletNodes)
        if (auto* node = graph.getNodeForId (id))
            if (auto* outlet = dynamic_cast<Outlet*> (node->getProcessor()))
                outlet->delayMs = juce::jmax (lookahead - portLate (rig, name), 0.0);
}
} // namespace zuno::brenola
