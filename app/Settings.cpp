#include "app/Settings.h"

#include "catalog/Catalog.h"
#include "model/PlainXml.h"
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

namespace
{
    // Whether the settings file reads as every file of the program's own is read: a regular file
    // within the size cap holding plain XML, in which every value kept as XML text (the audio
    // device's state is read back as XML) is plain XML too.
    bool readsPlainly (const juce::File& file)
    {
        const auto xml = plainXml::read (file);
        if (xml == nullptr)
            return false;
        for (const auto* value : xml->getChildIterator())
        {
            const auto text = value->getStringAttribute ("val");
            if (text.trimStart().startsWithChar ('<') && plainXml::parse (text) == nullptr)
                return false;
        }
        return true;
    }
} // namespace

std::unique_ptr<juce::PropertiesFile> openSettings (juce::String* problem)
{
    // The framework reads the file again through its own parser, handed the file: it only gets
    // one that has read plainly here.
    auto file = settingsFile();
    if (file.exists() && ! readsPlainly (file))
    {
        const auto aside = plainXml::keepAside (file);
        if (problem != nullptr)
            *problem = "THE SETTINGS COULD NOT BE READ  |  "
                       + (aside == juce::File() ? "THEY STAY AS " + file.getFullPathName()
                                                : "KEPT AS " + aside.getFullPathName());
        if (aside == juce::File())
            file = juce::File(); // neither read nor written over: the settings last for this run
    }
    return std::make_unique<juce::PropertiesFile> (file, settingsOptions());
}

bool saveSettings (juce::PropertiesFile& settings, juce::String* reason)
{
    const auto file = settings.getFile();
    if (file == juce::File())
    {
        if (reason != nullptr)
            *reason = "the file there could not be read or set aside";
        return false;
    }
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
            if (auto child = plainXml::parse (properties.getAllValues()[i]))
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
} // namespace zuno::brenola
