#include "engine/Engine.h"

#include "nodes/FieldNode.h"
#include "nodes/Master.h"
#include "nodes/Outlet.h"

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

void Engine::lineUp()
{
    const auto lookahead = props::lookahead.read (rig);
    const auto rate = sampleRate.load();

    for (const auto& field : rig.getChildWithName (keys::FIELDS))
        if (auto* node = fieldNode (field[keys::uid].toString()))
        {
            auto ms = lookahead;
            if (field[keys::kind].toString() == hardwareKind)
                ms = juce::jmax (lookahead - props::fieldLate.read (field), 0.0);
            node->lateSamples = (int) std::llround (ms * 0.001 * rate);
        }

    for (const auto& [name, id] : outletNodes)
        if (auto* node = graph.getNodeForId (id))
            if (auto* outlet = dynamic_cast<Outlet*> (node->getProcessor()))
                outlet->delayMs = juce::jmax (lookahead - portLate (rig, name), 0.0);
}
} // namespace zuno::brenola
