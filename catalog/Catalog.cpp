#include "catalog/Catalog.h"

#include "model/Folders.h"
#include "model/GivenPath.h"
#include "model/PlainXml.h"
#include "model/RigFileScanner.h"
#include "model/RigKeys.h"
#include "model/WholeFile.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <unordered_map>

namespace zuno::brenola
{
namespace
{
    const juce::String vst3 { "VST3" };
    const juce::String audioUnit { "AudioUnit" };

    // Only the maker's own files are ever loaded while searching.
    bool isOurs (const juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
    {
        if (format.getName() == vst3)
            return juce::File::createFileWithoutCheckingPath (fileOrIdentifier).getFileName().startsWith ("ZUNO");
        return fileOrIdentifier.contains (",Hylx");
    }

    // Bytes as text that the program's own files hold and read back as it is: UTF-8 as it
    // stands, and each byte that is not part of a UTF-8 character (a file name the system gave
    // in another encoding) as the character of its number, as Latin-1 has it. A NUL byte ends
    // no name the system gives: it is left out.
    juce::String asText (const char* bytes, size_t size)
    {
        const auto* u = reinterpret_cast<const unsigned char*> (bytes);
        if (rigtext::isCleanUtf8 (u, size))
            return juce::String::fromUTF8 (bytes, (int) size);

        std::string utf8;
        utf8.reserve (size * 2);
        for (size_t i = 0; i < size;)
        {
            const auto c = u[i];
            const size_t length = c < 0x80             ? 1
                                  : (c & 0xe0) == 0xc0 ? 2
                                  : (c & 0xf0) == 0xe0 ? 3
                                  : (c & 0xf8) == 0xf0 ? 4
                                                       : 0;
            if (c != 0 && length > 0 && i + length <= size && rigtext::isCleanUtf8 (u + i, length))
            {
                utf8.append (bytes + i, length);
                i += length;
                continue;
            }
            if (c != 0)
            {
                utf8 += (char) (0xc0 | (c >> 6));
                utf8 += (char) (0x80 | (c & 0x3f));
            }
            ++i;
        }
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    juce::String asText (const juce::String& text)
    {
        const auto* raw = text.toRawUTF8();
        return asText (raw, std::strlen (raw));
    }

    // What the framework's list takes for the same description.
    juce::String sameKey (const juce::PluginDescription& d)
    {
        return d.fileOrIdentifier + "\n" + juce::String (d.deprecatedUid) + "\n" + juce::String (d.uniqueId);
    }

    // The catalog's files are written whole or not at all, as every file of the program is; a
    // data folder that takes no file leaves them unwritten (and that is said).
    bool writeText (const juce::File& file, const juce::String& text, juce::String& reason)
    {
        const auto* bytes = text.toRawUTF8();
        return writeWholeFile (file, bytes, text.getNumBytesAsUTF8(), &reason);
    }

    juce::File inDataFolder (const char* name)
    {
        const auto folder = dataFolder();
        return folder == juce::File() ? juce::File() : fileOfBytes (bytesOf (folder) + "/" + name);
    }

    // The maker's bundles in the VST3 folders, searched as the system's bytes. The framework loads
    // a bundle by its path as text, which only UTF-8 holds as it is: a bundle of ours whose path is
    // not UTF-8 is said and left out.
    juce::StringArray vst3Candidates()
    {
        juce::StringArray candidates;
        for (const auto& path : findVst3Bundles (vst3Folders()))
        {
            if (path.compare (path.rfind ('/') + 1, 4, "ZUNO") != 0)
                continue;
            if (isUtf8 (path))
                candidates.add (juce::String::fromUTF8 (path.data(), (int) path.size()));
            else
                std::cerr << "skipping " << path
                          << ": a plug-in loads only from a path in UTF-8 (rename the folder or the bundle "
                             "whose name is not)"
                          << std::endl;
        }
        return candidates;
    }

    std::vector<std::unique_ptr<juce::AudioPluginFormat>> vst3Only()
    {
        std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
        formats.push_back (std::make_unique<juce::VST3PluginFormat>());
        return formats;
    }
} // namespace

juce::File dataFolder()
{
    const auto folder = applicationDataFolder();
    return folder == juce::File() ? juce::File() : fileOfBytes (bytesOf (folder) + "/Hylex/ZUNO BRENOLA");
}

Maker::Entry makeEntry (const juce::PluginDescription& d)
{
    Maker::Entry e;
    e.name = d.name;
    e.format = d.pluginFormatName;
    e.identifier = d.createIdentifierString();

    const auto& category = d.category;
    if (category.startsWith ("Fx") || category == "Effect")
        e.kind = effectKind;
    else if (category == "MidiEffects" || category.contains ("Generator"))
        e.kind = midiProductKind;
    else if (d.isInstrument || category.contains ("Instrument"))
        e.kind = instrumentKind;
    else if (category == "Synth")
        e.kind = instrumentKind;
    else if (d.numOutputChannels != 0)
        e.kind = d.numInputChannels > 0 ? effectKind : instrumentKind;
    else
        e.kind = midiProductKind;

    e.ins = d.numInputChannels;
    e.outs = d.numOutputChannels;
    if (e.outs == 0 && e.kind != midiProductKind)
        e.outs = 2;
    if (e.ins == 0 && e.kind == effectKind)
        e.ins = 2;
    e.takesMidi = e.kind != effectKind;
    e.givesMidi = e.kind == midiProductKind;
    return e;
}

// Named by bytes: the framework's own joining reads the folder's path as text.
juce::File Catalog::knownListFile() { return inDataFolder ("plugins.xml"); }
juce::File Catalog::scanPedalFile() { return inDataFolder ("scanning.txt"); }

Catalog::Catalog (std::function<bool()> stop) : Catalog (vst3Only(), std::move (stop)) {}

Catalog::Catalog (std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats, std::function<bool()> stop)
    : shouldStop (std::move (stop))
{
    for (auto& format : formats)
        formatManager.addFormat (format.release());

    load();

    const auto listed = known;
    if (listed.isEmpty())
    {
        refresh(); // the application decides whether to search
        return;
    }

    for (const auto& description : listed)
    {
        if (! stillThere (description))
        {
            scan (true);
            return;
        }
    }
    refresh();
}

Catalog::~Catalog() = default;

void Catalog::load()
{
    // Read as a rig file is. One that does not read is set aside (the next scan would write over
    // it), and the list starts empty.
    const auto file = knownListFile();
    if (! file.exists())
        return;
    const auto xml = plainXml::read (file);
    if (xml == nullptr)
    {
        listUnreadable = true;
        listAside = plainXml::keepAside (file);
        return;
    }
    if (! xml->hasTagName ("KNOWNPLUGINS"))
        return;

    // In the file's order; a description the list holds twice keeps the first one's place and
    // the last one's content, as the framework's list reads it.
    std::unordered_map<juce::String, int> places;
    for (const auto* e : xml->getChildIterator())
    {
        if (e->hasTagName ("BLACKLISTED"))
        {
            refuse (e->getStringAttribute ("id"));
            continue;
        }
        juce::PluginDescription d;
        if (! d.loadFromXml (*e))
            continue;
        const auto [place, isNew] = places.emplace (sameKey (d), known.size());
        if (isNew)
            known.add (d);
        else
            known.set (place->second, d);
    }
}

void Catalog::refuse (const juce::String& file)
{
    if (refusedSet.insert (file).second)
        refused.add (file);
}

bool Catalog::isRefused (const juce::String& file) const { return refusedSet.count (asText (file)) > 0; }

bool Catalog::stillThere (const juce::PluginDescription& description) const
{
    auto* format = formatNamed (description.pluginFormatName);
    return format != nullptr && format->doesPluginStillExist (description);
}

juce::AudioPluginFormat* Catalog::formatNamed (const juce::String& name) const
{
    for (auto* format : formatManager.getFormats())
        if (format->getName() == name)
            return format;
    return nullptr;
}

std::unique_ptr<juce::PluginDescription> Catalog::describe (const juce::String& identifier) const
{
    for (const auto& d : known)
        if (d.createIdentifierString() == identifier)
            return std::make_unique<juce::PluginDescription> (d);
    return {};
}

void Catalog::noteUnwritten (const juce::File& file, const juce::String& reason)
{
    // The known list matters most: without it every start searches again.
    if (notWritten.file == juce::File() || (file == knownListFile() && notWritten.file != file))
        notWritten = { file, reason };
}

bool Catalog::writeList()
{
    // The framework's form: the descriptions, then the refused files. Each element goes in front
    // of those already there, from the last one on: one put at the end would walk the whole list.
    juce::XmlElement list ("KNOWNPLUGINS");
    for (int i = refused.size(); --i >= 0;)
    {
        auto* e = new juce::XmlElement ("BLACKLISTED");
        e->setAttribute ("id", refused[i]);
        list.prependChildElement (e);
    }
    for (int i = known.size(); --i >= 0;)
    {
        auto e = known.getReference (i).createXml();
        // A name in bytes the system gave that are not UTF-8 is written as text that reads back.
        for (int a = 0; a < e->getNumAttributes(); ++a)
        {
            const auto value = e->getAttributeValue (a);
            if (asText (value) != value)
                e->setAttribute (e->getAttributeName (a), asText (value));
        }
        list.prependChildElement (e.release());
    }

    // What the program writes, it reads back: a list past what the reader takes is not written.
    const auto text = list.toString();
    juce::String reason = "it would hold more than the program reads back";
    if (plainXml::readsBack (text) && writeText (knownListFile(), text, reason))
        return true;
    noteUnwritten (knownListFile(), reason);
    return false;
}

juce::StringArray Catalog::readPedal()
{
    // Read as every file of the program's own is (a pipe or a device in its place is not waited
    // on), a line at a time as bytes: each line is a plug-in file's name as the system gave it.
    juce::StringArray lines;
    juce::MemoryBlock bytes;
    if (! plainXml::loadBytes (scanPedalFile(), bytes))
        return lines;
    const auto* text = static_cast<const char*> (bytes.getData());
    const auto* end = text + bytes.getSize();
    if (bytes.getSize() >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        text += 3;
    while (text < end)
    {
        const auto* lineEnd = text;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        const auto line = asText (text, (size_t) (lineEnd - text));
        if (line.trim().isNotEmpty())
            lines.add (line);
        text = lineEnd + 1;
    }
    return lines;
}

void Catalog::writePedal (const juce::StringArray& lines)
{
    const auto pedal = scanPedalFile();
    juce::String reason;
    if (lines.isEmpty())
    {
        if (! pedal.deleteFile())
            noteUnwritten (pedal, "it could not be removed");
    }
    else if (! writeText (pedal, lines.joinIntoString ("\n"), reason))
    {
        noteUnwritten (pedal, reason);
    }
}

void Catalog::scan (bool force)
{
    notWritten = {};
    auto listed = force ? juce::Array<juce::PluginDescription>() : known;
    if (force)
        known.clearQuick(); // the refused files stay refused

    // A file named in the marker took the program down while it was being scanned.
    const auto crashed = readPedal();
    for (const auto& file : crashed)
        refuse (file);
    makeFolderOf (knownListFile());

    juce::Array<juce::PluginDescription> found;
    bool finished = true;
    for (auto* format : formatManager.getFormats())
    {
        if (format->getName() != vst3 && format->getName() != audioUnit)
            continue;
        if (! scanFormat (*format, found))
        {
            finished = false;
            break;
        }
    }

    // What was listed keeps its place; what is new follows in the order it was found.
    std::unordered_map<juce::String, int> places;
    for (int i = 0; i < listed.size(); ++i)
        places.emplace (sameKey (listed.getReference (i)), i);
    for (const auto& description : found)
    {
        const auto [place, isNew] = places.emplace (sameKey (description), listed.size());
        if (isNew)
            listed.add (description);
        else
            listed.set (place->second, description);
    }
    known = listed;

    if (finished)
    {
        makeFolderOf (knownListFile());
        if (writeList() && ! crashed.isEmpty())
        {
            // Their refusal is in the list now.
            const std::unordered_set<juce::String> kept (crashed.begin(), crashed.end());
            juce::StringArray lines;
            for (const auto& line : readPedal())
                if (kept.count (line) == 0)
                    lines.add (line);
            writePedal (lines);
        }
    }
    refresh();
    if (notWritten.file != juce::File() && onUnwritten)
        onUnwritten();
}

namespace
{
    // A product loaded only to be described needs no display, and is given none while it is: a
    // product's own copy of the framework opens a connection of its own to the X display as it
    // loads, and closes it as it is released, and the display going in the middle of that (a
    // logout during a search) takes the program down inside the product. Named so that no
    // connection is even tried; the framework's products then carry on without one.
    class NoDisplayWhileDescribed
    {
    public:
        NoDisplayWhileDescribed()
        {
#if JUCE_LINUX || JUCE_BSD
            if (const auto* name = std::getenv ("DISPLAY"))
            {
                given = name;
                had = true;
            }
            ::setenv ("DISPLAY", "no display while searched", 1);
#endif
        }

        ~NoDisplayWhileDescribed()
        {
#if JUCE_LINUX || JUCE_BSD
            if (had)
                ::setenv ("DISPLAY", given.c_str(), 1);
            else
                ::unsetenv ("DISPLAY");
#endif
        }

    private:
        std::string given;
        bool had = false;

        JUCE_DECLARE_NON_COPYABLE (NoDisplayWhileDescribed)
    };
} // namespace

bool Catalog::scanFormat (juce::AudioPluginFormat& format, juce::Array<juce::PluginDescription>& found)
{
    // The framework's VST3 format searches its folders as text: they are searched as bytes here.
    auto candidates = dynamic_cast<juce::VST3PluginFormat*> (&format) != nullptr
                          ? vst3Candidates()
                          : format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
    candidates.sort (false); // folders list their files in no particular order

    std::unordered_set<juce::String> listedFiles;
    for (const auto& d : known)
        listedFiles.insert (d.fileOrIdentifier);
    for (const auto& d : found)
        listedFiles.insert (d.fileOrIdentifier);

    for (const auto& file : candidates)
    {
        if (! isOurs (format, file) || listedFiles.count (file) > 0)
            continue;
        if (isRefused (file))
        {
            std::cerr << "skipping " << file << ": it crashed or hung when it was scanned before (take it out of "
                      << knownListFile().getFullPathName() << " to scan it again)" << std::endl;
            continue;
        }
        if (shouldStop && shouldStop())
            return false;

        // Named in the marker while it is scanned: should it crash or hang, the next scan
        // knows which file it was.
        const auto line = asText (file);
        auto lines = readPedal();
        lines.removeString (line);
        lines.add (line);
        writePedal (lines);

        juce::OwnedArray<juce::PluginDescription> types;
        {
            const NoDisplayWhileDescribed noDisplay;
            format.findAllTypesForFile (types, file);
        }

        lines = readPedal();
        lines.removeString (line);
        writePedal (lines);

        for (const auto* type : types)
        {
            if (type == nullptr)
                continue;
            found.add (*type);
            listedFiles.insert (type->fileOrIdentifier);
        }
    }
    return true;
}

void Catalog::refresh()
{
    std::map<juce::String, juce::PluginDescription> chosen;            // by name, byte by byte
    std::map<juce::String, const juce::PluginDescription*> audioUnits; // the last one of each name
    for (const auto& d : known)
    {
        if (d.pluginFormatName == audioUnit)
            audioUnits[d.name] = &d;
        if (! d.manufacturerName.containsIgnoreCase ("Hylex") || ! d.name.startsWith ("ZUNO"))
            continue;
        const auto held = chosen.find (d.name);
        if (held == chosen.end())
            chosen.emplace (d.name, d);
        else if (held->second.pluginFormatName != vst3 && d.pluginFormatName == vst3)
            held->second = d;
    }
    if (chosen.count ("ZUNO") > 0)
        chosen.erase ("ZUNO 2");

    entries.clearQuick();
    for (const auto& [name, description] : chosen)
    {
        auto entry = makeEntry (description);
        const auto au = audioUnits.find (name);
        if (description.pluginFormatName != audioUnit && au != audioUnits.end())
        {
            const auto other = makeEntry (*au->second);
            entry.kind = other.kind;
            entry.takesMidi = other.takesMidi;
            entry.givesMidi = other.givesMidi;
            entry.ins = other.ins;
            entry.outs = other.kind == midiProductKind ? 0 : other.outs;
        }
        entries.add (entry);
    }
}

juce::Array<Maker::Entry> Catalog::products() const { return entries; }

bool Catalog::find (const juce::String& name, const juce::String& format, Entry& entry) const
{
    if (format.isNotEmpty())
    {
        for (const auto& d : known)
        {
            if (d.name != name || d.pluginFormatName != format || ! stillThere (d))
                continue;
            entry = makeEntry (d);
            for (const auto& listed : entries)
            {
                if (listed.name == name)
                {
                    entry.kind = listed.kind;
                    entry.ins = listed.ins;
                    entry.outs = listed.outs;
                    entry.takesMidi = listed.takesMidi;
                    entry.givesMidi = listed.givesMidi;
                    break;
                }
            }
            return true;
        }
    }

    const Entry* anyFormat = nullptr;
    for (const auto& listed : entries)
    {
        if (listed.name != name)
            continue;
        if (listed.format == format)
        {
            entry = listed;
            return true;
        }
        if (anyFormat == nullptr)
            anyFormat = &listed;
    }
    if (anyFormat == nullptr)
        return false;
    entry = *anyFormat;
    return true;
}

void Catalog::end (std::unique_ptr<juce::AudioProcessor> product)
{
    endAfterRound ([gone = std::shared_ptr<juce::AudioProcessor> (std::move (product))]() mutable { gone.reset(); });
}

void Catalog::endAfterRound (std::function<void()> ending) { roundEnd.later (std::move (ending)); }

std::unique_ptr<juce::AudioPluginInstance> Catalog::make (const Entry& entry, double sampleRate, int blockSize,
                                                          juce::String& error)
{
    // Instances are made synchronously: off the message thread this would wait for it.
    JUCE_ASSERT_MESSAGE_THREAD

    const auto description = describe (entry.identifier);
    if (description == nullptr)
    {
        error = "NOT ON THIS COMPUTER";
        return {};
    }

    if (auto instance = formatManager.createPluginInstance (*description, sampleRate, blockSize, error))
        return instance;
    if (stillThere (*description))
        return {};

    // Its file has gone: search once, and try once more under the same name.
    const auto name = entry.name;
    const auto firstError = error;
    scan (true);
    for (const auto& listed : entries)
    {
        if (listed.name != name)
            continue;
        if (const auto again = describe (listed.identifier))
            return formatManager.createPluginInstance (*again, sampleRate, blockSize, error);
    }
    error = firstError;
    return {};
}
} // namespace zuno::brenola
