#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace zuno::brenola
{
// The program's settings: "settings.xml" in the data folder, beside the known-plug-in list and
// the last rig. Every writer saves them at once after its write.
juce::PropertiesFile::Options settingsOptions();
juce::File settingsFile();
std::unique_ptr<juce::PropertiesFile> openSettings();

// Writes the settings as the framework's own save would, but through writeWholeFile: the old
// file stays unless the new one is whole on the disk. Writes when something changed or when
// the file is missing (the data folder may have gone while the program ran). True when the
// file now holds the settings; on false `reason` (when given) says why.
bool saveSettings (juce::PropertiesFile& settings, juce::String* reason = nullptr);

// The rig as it stood at the last exit: "last.brenola" in the data folder.
juce::File lastRigFile();

// Moves a last rig that does not read out of the way, so that the next exit does not overwrite
// it: to "last unreadable.brenola" beside it, numbered when that name is taken. Gives the file
// it now is, or no file when it could not be moved.
juce::File keepAside (const juce::File& lastRig);
} // namespace zuno::brenola
