#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace zuno::brenola
{
// The arguments as the system gives them to the program: one each, never joined and split
// again (a double quote or a blank inside one is part of it), and bytes, not text (a name in
// another encoding than UTF-8 is a name all the same).
using Arguments = std::vector<std::string>;

// Keeps main's arguments (past the program's own path) before the framework turns them into
// its text, which cannot hold every name the system can.
void keepArguments (int argc, const char* const* argv);

// Opens /dev/null in place of standard input, output and error where the program was started
// without them (closed), so that no file it opens later takes their numbers, and remembers that
// standard output was closed. Call it first, before anything opens a file.
void holdStandardStreams();

// The arguments kept; the framework's when none were.
Arguments givenArguments();

// Whether the argument is one of the program's own switches: "--list", "--render", "--export"
// or "--rescan". Every other argument is a path (also one that begins with "-").
bool isSwitch (const std::string& argument);

// Whether the arguments ask for a run without a window: one of them is exactly "--list",
// "--render" or "--export".
bool isHeadless (const Arguments& tokens);

// The run without a window: lists the installed products ("--list"), renders a rig into a WAV
// file ("--render <rig> <seconds> <file>"), scans first when asked ("--rescan"). Prints to
// standard output, errors to standard error, and returns the exit code:
//   0  done (also when there was nothing to do)
//   1  the rig to render is neither a factory rig nor a rig file, or a path that cannot be used
//   2  a length in seconds it cannot render, an output file it cannot or must not write (or
//      whose path cannot be used), "--render" without its three arguments, or a list that
//      standard output did not take (it is closed, or its disk is full)
//   130 stopped by Ctrl-C (no WAV is left under the output's name)
// Touches no settings, no MIDI port, no audio device and no window. Call it on the message
// thread.
int runCommandLine (const Arguments& tokens);

namespace exitCode
{
    constexpr int done = 0;
    constexpr int noSuchRig = 1;
    constexpr int refused = 2;
    constexpr int stopped = 130;
} // namespace exitCode
} // namespace zuno::brenola
