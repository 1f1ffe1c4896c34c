/*
 * Field edits: adding a catalog product or a hardware box as a new field, inserting a product
 * after another in the audio chain, and resetting, removing or marking a field as a return. Fields
 * live under FIELDS, and their connections are gates under GATES whose src and dst are endpoint
 * strings built by endpoints::field. Each edit opens its own UndoSteps::Scope. addAfter builds on
 * addProduct, digGate, fillInGate and setGateAmount, and addBox may call setPortOn.
 */
#include "engine/Engine.h"

// Adding a product from the catalog as a new field that sounds at once.
namespace zuno::brenola
{
juce::String Engine::addProduct (const Maker::Entry& entry)
{
    JUCE_ASSERT_MESSAGE_THREAD
    UndoSteps::Scope step (steps, "ADD " + shortName (entry.name));
    const auto field = makeField (entry.name, entry.format, entry.kind);
    const auto uid = field[keys::uid].toString();
    step.append (rig.getChildWithName (keys::FIELDS), field);

    const auto id = endpoints::field (uid);
    // MIDI products and products without audio outputs get no gate into the main out.
    if (entry.kind != midiProductKind && entry.outs > 0)
        digGate (GateKind::audio, id, mainOut);

    // Only one MIDI source is dug automatically: an instrument is fed from every MIDI input only
    // when no gate in the rig already starts there.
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

juce::String Engine::addAfter (const juce::String& uid, const Maker::Entry& entry)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto field = findField (rig, uid);
    if (! field.isValid())
        return {};
    const auto self = endpoints::field (uid);
    UndoSteps::Scope step (steps,
                           "ADD " + shortName (entry.name) + " AFTER " + shortName (field[keys::product].toString()));

    // The field's audio destinations are collected before anything is added, because the adds
    // below change GATES.
    juce::StringArray destinations;
    for (const auto& gate : rig.getChildWithName (keys::GATES))
        if (gate[keys::src].toString() == self && gate[keys::kind].toString() == audioKind)
            destinations.add (gate[keys::dst].toString());

    const auto added = addProduct (entry);
    const auto fresh = endpoints::field (added);
    // The main-out gate that addProduct just dug for the new field is filled in, since the field
    // will feed the old destinations instead.
    if (const auto out = findGateBetween (rig, GateKind::audio, fresh, mainOut); out.isValid())
        fillInGate (out[keys::uid].toString());

    // The new field is dug in before its destinations move to it, so that a destination this
    // field fed through a loop (back uphill) is fed through a loop again.
    digGate (GateKind::audio, self, fresh);
    // For example, with A feeding the main out and B, adding X after A leaves A into X, X into the
    // main out and X into B. A's direct gates are filled in.
    for (const auto& dst : destinations)
    {
        if (const auto old = findGateBetween (rig, GateKind::audio, self, dst); old.isValid())
            fillInGate (old[keys::uid].toString());
        digGate (GateKind::audio, fresh, dst);
    }
    // The link from the old field to the new one is set to the top of the gate amount's range.
    if (const auto link = findGateBetween (rig, GateKind::audio, self, fresh); link.isValid())
        setGateAmount (link[keys::uid].toString(), (float) props::gateAmount.hi);
    return added;
}

void Engine::resetField (const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Level back to 0 dB and on; nothing else.
    auto field = findField (rig, uid);
    if (! field.isValid())
        return;
    UndoSteps::Scope step (steps, "RESET " + shortName (field[keys::product].toString()));
    // Pan, return flag and everything else stay as they are.
    step.set (field, keys::level, props::fieldLevel.fallback);
    step.set (field, keys::on, true);
}

void Engine::removeField (const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The engine keeps the product's sound in the FIELD as it goes, so UNDO brings it back.
    auto field = findField (rig, uid);
    if (! field.isValid())
        return;
    UndoSteps::Scope step (steps, "REMOVE " + shortName (field[keys::product].toString()));
    const auto self = endpoints::field (uid);
    auto gates = rig.getChildWithName (keys::GATES);
    // Walks backwards because each removal shifts the children after it. The gates that go are
    // those leaving the field, entering it, or entering its side endpoint.
    for (auto i = gates.getNumChildren(); --i >= 0;)
    {
        const auto gate = gates.getChild (i);
        const auto dst = gate[keys::dst].toString();
        if (gate[keys::src].toString() == self || dst == self || dst == endpoints::side (uid))
            step.removeChild (gates, gate);
    }
    // The field goes last, in the same step as its gates.
    step.removeChild (field.getParent(), field);
}

void Engine::setReturn (const juce::String& uid, bool isReturn)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto field = findField (rig, uid);
    if (! field.isValid())
        return;
    UndoSteps::Scope step (steps, shortName (field[keys::product].toString())
                                      + (isReturn ? " IS A RETURN" : " IS NOT A RETURN"));
    step.set (field, keys::ret, isReturn);
}

juce::String Engine::addBox (const BoxSettings& box)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto name = box.name;
    UndoSteps::Scope step (steps, "ADD " + name + " (HARDWARE)");
    // A hardware field has no format. Its port, channel, pair and lateness are set without undo
    // before the append, so they arrive with the appended field in one step.
    auto field = makeField (name, {}, hardwareKind);
    field.setProperty (keys::hwPort, box.port, nullptr);
    field.setProperty (keys::hwChannel, box.channel, nullptr);
    field.setProperty (keys::hwPair, box.pair, nullptr);
    field.setProperty (keys::late, box.late, nullptr);
    const auto uid = field[keys::uid].toString();
    step.append (rig.getChildWithName (keys::FIELDS), field);

    digGate (GateKind::audio, endpoints::field (uid), mainOut);
    // A box naming an output port that is not on turns that port on.
    if (box.port.isNotEmpty() && ! portOn (rig, "out", box.port))
        setPortOn ("out", box.port, true);
    return uid;
}

void Engine::setBox (const juce::String& uid, const BoxSettings& box)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto field = findField (rig, uid);
    if (! field.isValid())
        return;
    UndoSteps::Scope step (steps, box.name + " (HARDWARE)");
    // Besides the hardware settings, setBox renames the field's product to the box name.
    step.set (field, keys::product, box.name);
    step.set (field, keys::hwPort, box.port);
    step.set (field, keys::hwChannel, box.channel);
    step.set (field, keys::hwPair, box.pair);
    step.set (field, keys::late, box.late);
}
} // namespace zuno::brenola
