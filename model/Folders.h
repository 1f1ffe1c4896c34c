#pragma once

#include <juce_core/juce_core.h>

namespace zuno::brenola
{
// The program's folder in the user's music folder ("Hylex" / "ZUNO BRENOLA"), and in it the
// user's rigs ("Rigs") and one folder per take ("Takes"). None is created here.
juce::File userFolder();
juce::File rigsFolder();
juce::File takesFolder();
} // namespace zuno::brenola
