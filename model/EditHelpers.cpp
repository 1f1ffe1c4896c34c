#include "model/EditHelpers.h"

#include "model/RigModel.h"

#include <cmath>

namespace zuno::brenola
{
bool fieldOn (const juce::ValueTree& field) { return props::fieldOn.readFlag (field); }

bool wouldChange (const juce::ValueTree& node, const juce::Identifier& key, const juce::var& value)
{
    const auto* stored = node.getPropertyPointer (key);
    if (stored != nullptr && *stored == value)
        return false;

    // A property of the rig's schema compares as the program reads it; a text written is a
    // change of its own.
    const auto* property = findProperty (node.getType(), key);
    const auto isNumber = value.isDouble() || value.isInt() || value.isInt64() || value.isBool();
    if (property == nullptr || ! isNumber)
        return stored == nullptr || *stored != value;
    if (property->kind == Property::Kind::flag)
        return (bool) value != property->readFlag (node);
    const auto x = (double) value;
    const auto next = std::isfinite (x) ? property->clamp (x) : property->fallback;
    const auto now = property->read (node);
    // The mix moves in single precision (the knobs, the controllers, a scene's snapshot): a value
    // that is the same float as the stored one is no move, so a stored "0.3" stays as it was.
    if (property->kind == Property::Kind::number)
        return (float) next != (float) now;
    return next != now;
}

juce::StringArray returnFields (const juce::ValueTree& rig)
{
    juce::StringArray uids;
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
        if (props::fieldReturn.readFlag (field))
            uids.add (field[keys::uid].toString());
    return uids;
}

GateShape gateShape (const juce::ValueTree& rig, const juce::String& gateUid)
{
    return GateShape::fromGate (findGate (rig, gateUid));
}

juce::ValueTree findOrAddPort (juce::ValueTree ports, const juce::String& dir, const juce::String& name,
                               juce::UndoManager* undo)
{
    if (const auto found = findPortIn (ports, dir, name); found.isValid())
        return found;
    if (! ports.isValid())
        return {};
    auto port = makePort (dir, name);
    ports.appendChild (port, undo);
    return port;
}
} // namespace zuno::brenola
