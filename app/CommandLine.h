#pragma once

#include <juce_core/juce_core.h>

namespace zuno::brenola
{
// Whether the arguments ask for a run without a window: one of them is exactly "--list",
// "--render" or "--export". The arguments are those the system gives the program, one string
// each, never joined and split again: a double quote or a blank inside one is part of it.
bool isHeadless (const juce::StringArray& tokens);

// The run without a window: lists the installed products ("--list"), renders a rig into a WAV
// file ("--render <rig> <seconds> <file>"), scans first when asked ("--rescan"). Prints to
// standard output, errors to standard error, and returns the exit code:
//   0  done (also when there was nothing to do)
//   1  the rig to render is neither a factory rig nor a rig file
//   2  a length in seconds it cannot render, an output file it cannot or must not write, or
//      "--render" without its three arguments
//   130 stopped by Ctrl-C (no WAV is left under the output's name)
// Touches no settings, no MIDI port, no audio device and no window. Call it on the message
// thread.
int runCommandLine (const juce::StringArray& tokens);

namespace exitCode
{
    constexpr int done = 0;
    constexpr int noSuchRig = 1;
    constexpr int refused = 2;
    constexpr int stopped = 130;
} // namespace exitCode
} // namespace zuno::brenola
