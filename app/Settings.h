#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace zuno::brenola
{
// The program's settings: "settings.xml" in the data folder, beside the known-plug-in list and
// the last rig. Every writer saves them at once after its write.
juce::PropertiesFile::Options settingsOptions();
juce::File settingsFile();

// A settings file that does not read as every file of the program's own is read (see
// plainXml; every value kept as XML text in it must read so too) is set aside and the settings
// start empty; `problem` (when given) then receives the status line that says so. One that
// cannot be moved is neither read nor written over: the settings then last for this run.
std::unique_ptr<juce::PropertiesFile> openSettings (juce::String* problem = nullptr);

// Writes the settings as the framework's own save would, but through writeWholeFile: the old
// file stays unless the new one is whole on the disk. Writes when something changed or when
// the file is missing (the data folder may have gone while the program ran). True when the
// file now holds the settings; on false `reason` (when given) says why.
bool saveSettings (juce::PropertiesFile& settings, juce::String* reason = nullptr);

// The rig as it stood at the last exit: "last.brenola" in the data folder.
juce::File lastRigFile();
} // namespace zuno::brenola
