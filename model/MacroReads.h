#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reads of the rig's macros that the macro row and the learn labels share.
namespace zuno::brenola
{
// Macros live in slots 1 to 8; any other slot, from a file or a learn target, is ignored.
bool isMacroSlot (int slot);

// The macro's name as stored (also when empty), or "MACRO <slot>" when the rig has no such macro.
juce::String macroName (const juce::ValueTree& rig, int slot);

// The MACRO of a slot, or an invalid tree.
juce::ValueTree macroIn (const juce::ValueTree& rig, int slot);

// The target id of every control the macro moves, in order.
juce::StringArray macroTargets (const juce::ValueTree& rig, int slot);
} // namespace zuno::brenola
