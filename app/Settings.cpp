#include "app/Settings.h"

#include "catalog/Catalog.h"
#include "model/RigKeys.h"

namespace zuno::brenola
{
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "settings";
    options.filenameSuffix = ".xml";
    options.folderName = "Hylex/ZUNO BRENOLA";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File settingsFile()
{
    // Named explicitly: the framework's own choice on Linux would be ~/Hylex, outside the data folder.
    return dataFolder().getChildFile ("settings.xml");
}

std::unique_ptr<juce::PropertiesFile> openSettings()
{
    return std::make_unique<juce::PropertiesFile> (settingsFile(), settingsOptions());
}

juce::File lastRigFile() { return dataFolder().getChildFile ("last" + rigExtension); }

juce::File keepAside (const juce::File& lastRig)
{
    const auto aside =
        lastRig.getSiblingFile (lastRig.getFileNameWithoutExtension() + " unreadable" + lastRig.getFileExtension())
            .getNonexistentSibling (true);
    return lastRig.moveFileTo (aside) ? aside : juce::File();
}
} // namespace zuno::brenola
