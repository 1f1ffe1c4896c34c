#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace zuno::brenola
{
// Paths as the user gives them (an argument of the command line, one handed over by a later
// start, a file dialog's answer) and as the system reads them: bytes, not text. The system takes
// any bytes but "/" and the zero byte in a name; the framework's text does not, and its own
// tidying of a path (which drops "x/.." as text, takes a leading "~" for a home folder and does
// not finish on some bytes that are not UTF-8) is never asked for here.

// A path the user gave, resolved as the system resolves it.
struct TakenPath
{
    juce::File file;      // what it names; none when it cannot be used
    std::string path;     // the same as bytes: absolute, each folder that is there through its real
                          // path, the rest as given (also when it cannot be used: for saying so)
    juce::String problem; // why it cannot be used, in a few plain words; empty when it can

    bool usable() const { return problem.isEmpty(); }
};

// Resolves `given` from the folder `from` (absolute; the working folder, for the command line):
// a relative path is joined to it, the part of the path that is there goes through the system's
// realpath (so "link/.." is the folder above the link's target, as for the system), and the rest
// is joined after it. The last name stays as given, so a link there stays a link (a write lands
// on what it points at, a read opens that). Empty names and "." are left out; an empty path names
// the folder itself. It cannot be used when a ".." follows a folder that is not there, when it
// goes on past a file or anything else the system cannot go through (a loop of links, a folder
// it may not look into), when it ends in "/" but names no folder (as the system refuses a
// folder's name for a file), when it is relative and there is no folder to count from (`from`
// empty: the working folder was deleted), or when a name in it is bytes the framework's text
// cannot hold.
TakenPath takePath (const std::string& given, const std::string& from);
TakenPath takePath (const juce::String& given, const juce::File& from);

// Whether the bytes are UTF-8 as the standard has it (no zero byte either).
bool isUtf8 (const std::string& bytes);

// Whether the framework's text functions can hold these bytes: valid UTF-8 always; other bytes
// (a name from another encoding, such as Latin-1) when none of its functions would read past
// their end or copy more of them than it counted.
bool frameworkCanHold (const std::string& bytes);

// The framework's text holding exactly these bytes, however they read (the framework's own
// conversion checks for UTF-8). Only for bytes that frameworkCanHold.
juce::String textOfBytes (const std::string& bytes);

// A file named by an absolute path's bytes, taken as they are: without the framework's tidying.
// Only for bytes that frameworkCanHold; anything else gives no file.
juce::File fileOfBytes (const std::string& absolutePath);

// A file of that name inside the folder, the name taken as it is: never a home folder for a
// leading "~", never a step out of the folder. The name is one name: not empty, not "." or "..",
// without "/".
juce::File childOf (const juce::File& folder, const juce::String& name);

// Bytes shown as text: each byte that is not part of UTF-8 (and each control character) as the
// stand-in character U+FFFD, the rest as it reads.
juce::String readableText (const std::string& bytes);

// The last name of a file's path, shown so.
juce::String readableName (const juce::File& file);

// The working folder as the system gives it; empty when it gives none.
std::string workingFolder();

// A file's path as the bytes the system sees.
std::string bytesOf (const juce::File& file);

// What the system's error number means, in a few plain words.
juce::String systemSays (int error);
} // namespace zuno::brenola
