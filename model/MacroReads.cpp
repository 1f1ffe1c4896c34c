/*
 * Finds a rig's macro by slot by scanning the MACROS list for a MACRO child with that slot. The
 * name and target reads build on that search, so a bad slot or a missing macro gives a default
 * name or an empty list.
 */
#include "model/MacroReads.h"

#include "model/RigKeys.h"
#include "model/RigSchema.h"

namespace zuno::brenola
{
bool isMacroSlot (int slot) { return props::macroSlot.holds (slot); }

juce::ValueTree macroIn (const juce::ValueTree& rig, int slot)
{
    if (! isMacroSlot (slot))
        return {};
    for (const auto& macro : rig.getChildWithName (keys::MACROS))
        if (macro.getType() == keys::MACRO && (int) macro[keys::slot] == slot)
            return macro;
    return {};
}

juce::String macroName (const juce::ValueTree& rig, int slot)
{
    const auto macro = macroIn (rig, slot);
    return macro.isValid() ? macro[keys::name].toString() : "MACRO " + juce::String (slot);
}

juce::StringArray macroTargets (const juce::ValueTree& rig, int slot)
{
    juce::StringArray targets;
    // An invalid tree has no children, so a missing macro gives no targets.
    for (const auto& map : macroIn (rig, slot))
        targets.add (map[keys::target].toString());
    return targets;
}
} // namespace zuno::brenola
