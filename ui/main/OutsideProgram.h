#pragma once

#include <juce_core/juce_core.h>

// Starting programs outside this one (the desktop's opener that shows a folder).
namespace zuno::brenola::outside
{
// The program of that name in one of the folders of PATH, or no file.
juce::File findOnPath (const juce::String& program);

// Starts a program: the first argument is its path, the others are handed over as they are
// (no shell ever reads them). It gets none of this process's open files, connections or
// pipes: its standard input, output and error are the null device. It runs in a session of
// its own and is reaped when it ends, whenever that is. False when it could not be started:
// missing, not allowed to run, or not a program the system can run.
bool start (const juce::StringArray& arguments);
} // namespace zuno::brenola::outside
