#include "engine/CompoundStep.h"
#include "engine/Engine.h"

// Adding a product from the catalog as a new field that sounds at once.
namespace zuno::brenola
{
juce::String Engine::addProduct (const Maker::Entry& entry)
{
    const CompoundStep step (stepDepth, undo, "ADD " + shortName (entry.name));

    const auto uid = newUid();
    juce::ValueTree field (keys::FIELD);
    field.setProperty (keys::uid, uid, nullptr);
    field.setProperty (keys::product, entry.name, nullptr);
    field.setProperty (keys::format, entry.format, nullptr);
    field.setProperty (keys::kind, entry.kind, nullptr);
    field.setProperty (keys::on, true, nullptr);
    field.setProperty (keys::level, 1.0, nullptr);
    rig.getChildWithName (keys::FIELDS).appendChild (field, &undo);

    const auto id = "field:" + uid;
    if (entry.kind != midiProductKind && entry.outs > 0)
        digGate (GateKind::audio, id, mainOut);

    if (entry.kind == instrumentKind && entry.takesMidi)
    {
        bool fed = false;
        for (const auto& gate : rig.getChildWithName (keys::GATES))
            fed = fed || gate[keys::src].toString() == everyMidiIn;
        if (! fed)
            digGate (GateKind::midi, everyMidiIn, id);
    }
    return uid;
}
} // namespace zuno::brenola
