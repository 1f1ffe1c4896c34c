#pragma once

#include <juce_core/juce_core.h>

namespace zuno::brenola
{
// The folder that holds one folder per take: "Takes" beside "Rigs" in the user's music folder
// (not created here).
juce::File takesFolder();
} // namespace zuno::brenola
