#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zuno::brenola
{
// The stored scene of a slot (the first SCENE whose `slot` matches), or an invalid tree.
juce::ValueTree findScene (const juce::ValueTree& rig, int slot);
} // namespace zuno::brenola
