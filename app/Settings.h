#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>

namespace zuno::brenola
{
struct TakenPath;

// The program's settings: "settings.xml" in the data folder, beside the known-plug-in list and
// the last rig. Every writer saves them at once after its write.
juce::PropertiesFile::Options settingsOptions();
juce::File settingsFile();

// A settings file the program cannot use is set aside and the settings start empty; `problem`
// (when given) then receives the status line that says so. It can use one that reads as every
// file of the program's own is read (see plainXml), in which every value kept as XML reads so
// too, each value kept as an element is one the framework's reader can take, there are no more
// values than maxSettingsValues, the values read as numbers are numbers as the program writes
// them, and the stored audio setup holds what a device can (see storedAudioSetup). One that cannot be moved is neither read nor written over: the settings
// then last for this run.
std::unique_ptr<juce::PropertiesFile> openSettings (juce::String* problem = nullptr);

// The framework's reader looks through every value it holds for each value it reads: a file of
// more values than this (the program keeps a handful) is none the program wrote.
constexpr int maxSettingsValues = 1000;

// The audio setup kept in the settings ("audio"), for the device manager: nullptr when there is
// none, or when it does not read or holds more than a device can (a channel mask of more than
// maxDeviceChannels channels, which the framework reads in time that grows with its square, or a
// rate or block size that is not a number as the program writes one).
std::unique_ptr<juce::XmlElement> storedAudioSetup (const juce::PropertySet& settings);
constexpr int maxDeviceChannels = 4096;

// Writes the settings as the framework's own save would, but through writeWholeFile: the old
// file stays unless the new one is whole on the disk. Writes when something changed or when
// the file is missing (the data folder may have gone while the program ran). True when the
// file now holds the settings; on false `reason` (when given) says why.
bool saveSettings (juce::PropertiesFile& settings, juce::String* reason = nullptr);

// A path kept in the settings, as the bytes the system takes: one that is text without control
// characters is kept as it reads (as the program has always kept paths), any other as "bytes:"
// and its bytes in hex, which the settings file holds as plain text.
void keepPath (juce::PropertySet& settings, const juce::String& key, const std::string& path);

// The path kept under that key, as the same bytes; empty when none is kept or the value is no
// path kept so (a path is kept absolute).
std::string keptPath (const juce::PropertySet& settings, const juce::String& key);

// A kept file's path taken back, as every path the user gives is (takePath, from "/"). Besides
// what takePath refuses, it cannot be taken when it names something there that is not a file (a
// folder, a pipe, a device): a rig is written only into a file, never beside or into another thing.
TakenPath takeKeptFile (const std::string& path);

// The rig as it stood at the last exit: "last.brenola" in the data folder.
juce::File lastRigFile();
} // namespace zuno::brenola
