#pragma once

#include <juce_core/juce_core.h>
#include <unistd.h>

namespace zuno::brenola::test
{
// A folder reached through a link, holding a link that leads out of it with "..":
//   <root>/Rigs                 a link to data/rigs
//   <root>/data/rigs/<name>     a link to ../shared/<name>
//   <root>/data/shared/<name>   the file itself, holding "the old text"
// A write to <root>/Rigs/<name> belongs in data/shared/<name>; the link's text joined to the path
// it was reached by would lead to <root>/shared/<name> instead. Several names may share a root.
struct LinkedFolders
{
    LinkedFolders (const juce::File& rootFolder, const juce::String& fileName) : root (rootFolder), name (fileName)
    {
        root.getChildFile ("data/rigs").createDirectory();
        root.getChildFile ("data/shared").createDirectory();
        const auto rigs = root.getChildFile ("Rigs");
        made = (rigs.isSymbolicLink() || symlink ("data/rigs", rigs.getFullPathName().toRawUTF8()) == 0)
               && symlink (("../shared/" + name).toRawUTF8(),
                           root.getChildFile ("data/rigs/" + name).getFullPathName().toRawUTF8())
                      == 0
               && held().replaceWithText ("the old text");
    }

    juce::File named() const { return root.getChildFile ("Rigs/" + name); }       // as the user names it
    juce::File held() const { return root.getChildFile ("data/shared/" + name); } // what the links lead to
    juce::File astray() const { return root.getChildFile ("shared"); }            // where text joining leads

    juce::File root;
    juce::String name;
    bool made = false;
};
} // namespace zuno::brenola::test
