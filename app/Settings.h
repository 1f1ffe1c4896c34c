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

// The rig as it stood at the last exit: "last.brenola" in the data folder.
juce::File lastRigFile();

// Moves a last rig that does not read out of the way, so that the next exit does not overwrite
// it: to "last unreadable.brenola" beside it, numbered when that name is taken. Gives the file
// it now is, or no file when it could not be moved.
juce::File keepAside (const juce::File& lastRig);
} // namespace zuno::brenola
