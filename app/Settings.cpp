#include "app/Settings.h"

#include "catalog/Catalog.h"
#include "model/RigKeys.h"
#include "model/WholeFile.h"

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
    // Never saved by the framework's timer: every writer saves through saveSettings at once.
    options.millisecondsBeforeSaving = -1;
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

bool saveSettings (juce::PropertiesFile& settings, juce::String* reason)
{
    const auto file = settings.getFile();
    if (! settings.needsToBeSaved() && file.existsAsFile())
        return true;

    juce::XmlElement doc ("PROPERTIES");
    {
        const juce::ScopedLock lock (settings.getLock());
        const auto& properties = settings.getAllProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", properties.getAllKeys()[i]);
            // A value that reads as XML is kept as an element, as the framework keeps it.
            if (auto child = juce::parseXML (properties.getAllValues()[i]))
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", properties.getAllValues()[i]);
        }
    }

    juce::MemoryOutputStream text;
    doc.writeTo (text, {});
    makeFolderOf (file);
    if (! writeWholeFile (file, text.getData(), text.getDataSize(), reason))
        return false;
    settings.setNeedsToBeSaved (false);
    return true;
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
