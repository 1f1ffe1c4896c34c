#include "app/Settings.h"

#include "catalog/Catalog.h"
#include "model/GivenPath.h"
#include "model/PlainXml.h"
#include "model/RigKeys.h"
#include "model/WholeFile.h"

#include <utility>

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
    // A channel mask as the framework writes it: a binary number, one digit a channel.
    bool isMask (const juce::String& text) { return text.length() <= maxDeviceChannels && text.containsOnly ("01"); }

    // A number as the program writes one, in the forms the framework's own reader of numbers
    // takes without overflowing: a whole number of at most nine digits, or for a fraction,
    // digits with at most one point and an exponent of at most three digits. Either may have a
    // minus.
    bool isPlainNumber (const juce::String& text, bool whole)
    {
        auto t = text.getCharPointer();
        if (*t == '-')
            ++t;
        int digits = 0;
        auto point = false;
        for (;; ++t)
        {
            if (t.isDigit())
                ++digits;
            else if (*t == '.' && ! point && ! whole)
                point = true;
            else
                break;
        }
        if (digits == 0 || (whole && digits > 9))
            return false;
        if (! whole && (*t == 'e' || *t == 'E'))
        {
            ++t;
            if (*t == '-' || *t == '+')
                ++t;
            int exponent = 0;
            for (; t.isDigit(); ++t)
                ++exponent;
            if (exponent == 0 || exponent > 3)
                return false;
        }
        return t.isEmpty();
    }

    // The values the program reads as numbers, and whether as whole numbers.
    const std::pair<const char*, bool> numberValues[] { { "scale", false }, { "skin", true } };

    // Whether an audio setup holds only what a device can: channel masks of no more channels
    // than a device has, and a rate and a block size that are plain numbers.
    bool holdsWhatADeviceCan (const juce::XmlElement& setup)
    {
        for (const auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
            if (setup.hasAttribute (mask) && ! isMask (setup.getStringAttribute (mask)))
                return false;
        for (const auto& [number, whole] :
             { std::pair { "audioDeviceRate", false }, { "audioDeviceBufferSize", true } })
            if (setup.hasAttribute (number) && ! isPlainNumber (setup.getStringAttribute (number), whole))
                return false;
        return true;
    }

    // Whether the framework's reader can take an element kept as a value: it writes it on one
    // line, and its writer fails (a null line ending handed on) on an element that comes right
    // after text, at any depth.
    bool writesOnOneLine (const juce::XmlElement& element)
    {
        auto afterText = false;
        for (const auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
            {
                afterText = true;
                continue;
            }
            if (afterText || ! writesOnOneLine (*child))
                return false;
            afterText = false;
        }
        return true;
    }

    // Whether the program can use the settings file (see openSettings).
    bool usable (const juce::File& file)
    {
        const auto xml = plainXml::read (file);
        if (xml == nullptr)
            return false;
        if (xml->getNumChildElements() > maxSettingsValues)
            return false;
        for (const auto* value : xml->getChildIterator())
        {
            std::unique_ptr<juce::XmlElement> parsed;
            const juce::XmlElement* kept = value->getFirstChildElement();
            if (kept != nullptr && kept->isTextElement())
                kept = nullptr;
            if (kept != nullptr && ! writesOnOneLine (*kept))
                return false;
            if (kept == nullptr)
            {
                // A value kept as text that reads as XML is read back as XML: the audio setup.
                const auto text = value->getStringAttribute ("val");
                if (text.trimStart().startsWithChar ('<'))
                {
                    parsed = plainXml::parse (text);
                    if (parsed == nullptr)
                        return false;
                    kept = parsed.get();
                }
            }
            const auto name = value->getStringAttribute ("name");
            if (kept != nullptr && name == "audio" && kept->hasTagName ("DEVICESETUP") && ! holdsWhatADeviceCan (*kept))
                return false;
            for (const auto& [number, whole] : numberValues)
            {
                if (name != number)
                    continue;
                const auto* first = value->getFirstChildElement();
                if (! isPlainNumber (first == nullptr         ? value->getStringAttribute ("val")
                                     : first->isTextElement() ? first->getText()
                                                              : juce::String(),
                                     whole))
                    return false;
            }
        }
        return true;
    }
} // namespace

std::unique_ptr<juce::PropertiesFile> openSettings (juce::String* problem)
{
    // The framework reads the file again through its own parser, handed the file: it only gets
    // one that this has found it can take.
    auto file = settingsFile();
    if (file.exists() && ! usable (file))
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
            // A value that reads as XML is kept as an element, as the framework keeps it, unless
            // the framework's reader could not take it back so (then it stays text).
            if (auto child = plainXml::parse (properties.getAllValues()[i]);
                child != nullptr && writesOnOneLine (*child))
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

std::unique_ptr<juce::XmlElement> storedAudioSetup (const juce::PropertySet& settings)
{
    auto setup = plainXml::parse (settings.getValue ("audio"));
    if (setup == nullptr || ! setup->hasTagName ("DEVICESETUP") || ! holdsWhatADeviceCan (*setup))
        return {};
    return setup;
}

namespace
{
    const juce::String keptAsBytes ("bytes:");
}

void keepPath (juce::PropertySet& settings, const juce::String& key, const std::string& path)
{
    auto plain = isUtf8 (path);
    for (const auto c : path)
        plain = plain && (unsigned char) c >= 0x20 && c != 0x7f;
    if (plain || path.empty())
        return settings.setValue (key, textOfBytes (path));
    settings.setValue (key, keptAsBytes + juce::String::toHexString (path.data(), (int) path.size(), 0));
}

std::string keptPath (const juce::PropertySet& settings, const juce::String& key)
{
    // Read as bytes in one pass: the value may be long (it is anyone's file), and the framework's
    // text finds a character by its place only by counting from the start.
    const auto value = settings.getValue (key).toStdString();
    if (! value.empty() && value.front() == '/')
        return value;
    const auto prefix = keptAsBytes.toStdString();
    if (value.compare (0, prefix.size(), prefix) != 0 || (value.size() - prefix.size()) % 2 != 0)
        return {};
    std::string path;
    path.reserve ((value.size() - prefix.size()) / 2);
    for (auto i = prefix.size(); i < value.size(); i += 2)
    {
        const auto high = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) value[i]);
        const auto low = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) value[i + 1]);
        if (high < 0 || low < 0)
            return {};
        path += (char) (high * 16 + low);
    }
    return ! path.empty() && path.front() == '/' ? path : std::string();
}

TakenPath takeKeptFile (const std::string& path)
{
    auto taken = takePath (path, "/");
    if (taken.usable() && writeTargetKind (taken.file) != WriteTarget::replace)
    {
        // Said as a write into it would say it.
        taken.problem = taken.file.isDirectory() ? "it is a folder" : "it is not a file (a pipe or a device)";
        taken.file = juce::File();
    }
    return taken;
}

juce::File lastRigFile() { return dataFolder().getChildFile ("last" + rigExtension); }
} // namespace zuno::brenola
