#include "catalog/Catalog.h"

#include "model/PlainXml.h"
#include "model/RigKeys.h"
#include "model/WholeFile.h"

#include <iostream>
#include <map>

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

    juce::StringArray readPedal (const juce::File& pedal)
    {
        // Read as every file of the program's own is: a pipe or a device in its place is not
        // waited on.
        juce::StringArray lines;
        juce::MemoryBlock bytes;
        if (plainXml::loadBytes (pedal, bytes))
            lines.addLines (bytes.toString());
        lines.removeEmptyStrings();
        return lines;
    }

    // The catalog's files are written whole or not at all, as every file of the program is; a
    // data folder that takes no file leaves them unwritten (the start says so).
    bool writeText (const juce::File& file, const juce::String& text)
    {
        const auto bytes = text.toStdString();
        return writeWholeFile (file, bytes.data(), bytes.size());
    }

    void writePedal (const juce::File& pedal, const juce::StringArray& lines)
    {
        if (lines.isEmpty())
            pedal.deleteFile();
        else
            writeText (pedal, lines.joinIntoString ("\n"));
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
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Hylex")
        .getChildFile ("ZUNO BRENOLA");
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

juce::File Catalog::knownListFile() { return dataFolder().getChildFile ("plugins.xml"); }
juce::File Catalog::scanPedalFile() { return dataFolder().getChildFile ("scanning.txt"); }

Catalog::Catalog (std::function<bool()> stop) : Catalog (vst3Only(), std::move (stop)) {}

Catalog::Catalog (std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats, std::function<bool()> stop)
    : shouldStop (std::move (stop))
{
    for (auto& format : formats)
        formatManager.addFormat (format.release());

    load();

    const auto listed = knownList.getTypes();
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

    knownList.recreateFromXml (*xml);
    // Reading puts every description in front of the ones read before it: turn the list back
    // into the file's order, so that it is written back unchanged.
    auto types = knownList.getTypes();
    std::reverse (types.begin(), types.end());
    setOrder (types);
}

void Catalog::setOrder (const juce::Array<juce::PluginDescription>& wanted)
{
    // The list puts each added description first.
    knownList.clear();
    for (int i = wanted.size(); --i >= 0;)
        knownList.addType (wanted.getReference (i));
}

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
    for (const auto& d : knownList.getTypes())
        if (d.createIdentifierString() == identifier)
            return std::make_unique<juce::PluginDescription> (d);
    return {};
}

void Catalog::scan (bool force)
{
    auto listed = force ? juce::Array<juce::PluginDescription>() : knownList.getTypes();
    if (force)
        knownList.clear(); // the refused files stay refused

    // A file named in the pedal took the program down while it was being scanned.
    const auto pedal = scanPedalFile();
    const auto crashed = readPedal (pedal);
    for (const auto& file : crashed)
        knownList.addToBlacklist (file);
    dataFolder().createDirectory();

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
    for (const auto& description : found)
    {
        const auto same =
            std::find_if (listed.begin(), listed.end(), [&] (const auto& d) { return d.isDuplicateOf (description); });
        if (same != listed.end())
            *same = description;
        else
            listed.add (description);
    }
    setOrder (listed);

    if (finished)
    {
        dataFolder().createDirectory();
        const auto xml = knownList.createXml();
        if (xml != nullptr && writeText (knownListFile(), xml->toString()) && ! crashed.isEmpty())
        {
            // Their refusal is in the list now.
            auto lines = readPedal (pedal);
            for (const auto& file : crashed)
                lines.removeString (file);
            writePedal (pedal, lines);
        }
    }
    refresh();
}

bool Catalog::scanFormat (juce::AudioPluginFormat& format, juce::Array<juce::PluginDescription>& found)
{
    auto candidates = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true, false);
    candidates.sort (false); // folders list their files in no particular order

    const auto pedal = scanPedalFile();
    for (const auto& file : candidates)
    {
        if (! isOurs (format, file) || knownList.getTypeForFile (file) != nullptr)
            continue;
        if (knownList.getBlacklistedFiles().contains (file))
        {
            std::cerr << "skipping " << file << ": it crashed or hung when it was scanned before (take it out of "
                      << knownListFile().getFullPathName() << " to scan it again)" << std::endl;
            continue;
        }
        if (shouldStop && shouldStop())
            return false;

        // Named in the pedal while it is scanned: should it crash or hang, the next scan
        // knows which file it was.
        auto lines = readPedal (pedal);
        lines.removeString (file);
        lines.add (file);
        writePedal (pedal, lines);

        juce::OwnedArray<juce::PluginDescription> types;
        knownList.scanAndAddFile (file, false, types, format);

        lines = readPedal (pedal);
        lines.removeString (file);
        writePedal (pedal, lines);

        for (const auto* type : types)
            found.add (*type);
    }
    return true;
}

void Catalog::refresh()
{
    const auto all = knownList.getTypes();

    std::map<juce::String, juce::PluginDescription> chosen; // by name, byte by byte
    for (const auto& d : all)
    {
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
        if (description.pluginFormatName != audioUnit)
        {
            for (const auto& other : all)
            {
                if (other.pluginFormatName != audioUnit || other.name != name)
                    continue;
                const auto au = makeEntry (other);
                entry.kind = au.kind;
                entry.takesMidi = au.takesMidi;
                entry.givesMidi = au.givesMidi;
                entry.ins = au.ins;
                entry.outs = au.kind == midiProductKind ? 0 : au.outs;
            }
        }
        entries.add (entry);
    }
}

juce::Array<Maker::Entry> Catalog::products() const { return entries; }

bool Catalog::find (const juce::String& name, const juce::String& format, Entry& entry) const
{
    if (format.isNotEmpty())
    {
        for (const auto& d : knownList.getTypes())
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
