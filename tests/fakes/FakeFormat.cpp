/*
 * Implements the shelf's put and a plug-in format that answers every query from the shared shelf.
 * put builds a description and appends it to the file's entry. Searching, scanning, existence
 * checks and instance creation all look up the shelf's file map. Searches and scanned files are
 * recorded there for tests to check.
 */
#include "fakes/FakeFormat.h"

#include "fakes/FakeProduct.h"

namespace zuno::brenola::test
{
juce::PluginDescription& FakeShelf::put (const juce::String& file, const juce::String& name,
                                         const juce::String& category, int ins, int outs, const juce::String& format,
                                         const juce::String& maker)
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.pluginFormatName = format;
    d.category = category;
    d.manufacturerName = maker;
    d.version = "1.0.0";
    d.fileOrIdentifier = file;
    // The id is the hash of the name, so the same name put in two files gives the same uniqueId.
    d.uniqueId = name.hashCode();
    d.isInstrument = category.contains ("Instrument");
    d.numInputChannels = ins;
    d.numOutputChannels = outs;

    // operator[] creates the entry on first use, and each put overwrites the file's format with
    // its own.
    auto& f = files[file];
    f.format = format;
    f.descriptions.add (d);
    // The reference points into the file's array, so it stays usable only until another
    // description is added to the same file.
    return f.descriptions.getReference (f.descriptions.size() - 1);
}

FakeFormat::FakeFormat (juce::String n, std::shared_ptr<FakeShelf> s) : name (std::move (n)), shelf (std::move (s)) {}

std::vector<std::unique_ptr<juce::AudioPluginFormat>> FakeFormat::formats (std::shared_ptr<FakeShelf> shelf,
                                                                           juce::StringArray names)
{
    std::vector<std::unique_ptr<juce::AudioPluginFormat>> list;
    for (const auto& n : names)
        list.push_back (std::make_unique<FakeFormat> (n, shelf));
    return list;
}

juce::StringArray FakeFormat::searchPathsForPlugins (const juce::FileSearchPath&, bool, bool)
{
    ++shelf->searches;
    juce::StringArray found;
    for (const auto& [file, contents] : shelf->files)
        if (contents.format == name)
            found.insert (0, file);
    return found;
}

void FakeFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file)
{
    // The file is recorded and onScan runs before the lookup, so unknown files are listed too, and
    // onScan can change the shelf, for example remove the file, before it is read.
    shelf->scanned.add (file);
    if (shelf->onScan)
        shelf->onScan (file);
    const auto it = shelf->files.find (file);
    if (it == shelf->files.end())
        return;
    for (const auto& d : it->second.descriptions)
        results.add (new juce::PluginDescription (d));
}

bool FakeFormat::fileMightContainThisPluginType (const juce::String& file) { return shelf->files.count (file) > 0; }

bool FakeFormat::doesPluginStillExist (const juce::PluginDescription& d)
{
    return shelf->files.count (d.fileOrIdentifier) > 0;
}

void FakeFormat::createPluginInstance (const juce::PluginDescription& d, double rate, int block,
                                       PluginCreationCallback callback)
{
    // A missing or unloadable file answers through the callback at once, with no instance and an
    // error text.
    if (shelf->files.count (d.fileOrIdentifier) == 0 || shelf->unloadable.contains (d.fileOrIdentifier))
    {
        callback (nullptr, "that file would not load");
        return;
    }
    FakeSpec spec;
    spec.name = d.name;
    spec.format = d.pluginFormatName;
    spec.ins = d.numInputChannels;
    spec.outs = d.numOutputChannels;
    auto product = std::make_unique<FakeProduct> (spec);
    // The product gets the host's rate and block size before it is handed over.
    product->setRateAndBufferSizeDetails (rate, block);
    callback (std::move (product), {});
}
} // namespace zuno::brenola::test
