#pragma once

#include "model/GivenPath.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace zuno::brenola
{
// The user's folders, taken as the system's bytes: the framework's own way to them reads HOME as
// text (a name that is not UTF-8 turns into other bytes, and with "//" after it never finishes).

// The home folder: HOME as the environment holds it right now (unset or empty: the user's entry
// in the password file), resolved as any path the user gives (from the working folder, should it
// be relative). It cannot be used when there is none or when takePath cannot take it; `problem`
// then says why.
TakenPath homeFolder();

// A folder of the user's, as the framework places it: the entry `type` ("XDG_MUSIC_DIR", ...) of
// ~/.config/user-dirs.dirs, with "$HOME" in it standing for the home folder, when it names a
// folder that is there; else `fallback` in the home folder. Bytes; empty when the home folder
// cannot be used.
std::string xdgFolder (const std::string& type, const std::string& fallback);

// The program's folder in the user's music folder ("Hylex" / "ZUNO BRENOLA"), and in it the
// user's rigs ("Rigs") and one folder per take ("Takes"). None is created here. No file when the
// home folder cannot be used (the program says so and ends before it asks).
juce::File userFolder();
juce::File rigsFolder();
juce::File takesFolder();

// The user's application data folder (~/.config, or the XDG_CONFIG_HOME entry as above). No file
// when the home folder cannot be used.
juce::File applicationDataFolder();

// The folders searched for VST3 bundles, as bytes: ~/.vst3 (when the home folder can be used),
// /usr/lib/vst3 and /usr/local/lib/vst3.
std::vector<std::string> vst3Folders();

// Every bundle ("*.vst3", in any case) in these folders and the folders below them, as the
// system's bytes, in no particular order. Links are followed, each folder is searched once however
// many links lead to it, and a bundle is not looked into.
std::vector<std::string> findVst3Bundles (const std::vector<std::string>& folders);
} // namespace zuno::brenola
