/*
 * Scans the VST3 bundles directly inside one folder once, at construction, into a list of
 * descriptions; products, find and make all search that list, and entryFor turns a description
 * into an Entry.
 */
#include "support/BundleMaker.h"

#include "model/RigKeys.h"

namespace zuno::brenola::test
{
BundleMaker::BundleMaker (const juce::File& folder)
{
    formats.addFormat (new juce::VST3PluginFormat());
    // The manager holds only the VST3 format, so index 0 is it.
    auto* vst3 = formats.getFormat (0);
    for (const auto& bundle : folder.findChildFiles (juce::File::findDirectories, false, "*.vst3"))
        vst3->findAllTypesForFile (found, bundle.getFullPathName());
}

BundleMaker::Entry BundleMaker::entryFor (const juce::PluginDescription& d) const
{
    Entry e;
    e.name = d.name;
    e.format = d.pluginFormatName;
    e.identifier = d.createIdentifierString();
    // A category containing "Generator" wins over the instrument flag; only effects take no MIDI,
    // and only MIDI products give it.
    e.kind = d.category.contains ("Generator") ? midiProductKind : d.isInstrument ? instrumentKind : effectKind;
    e.takesMidi = e.kind != effectKind;
    e.givesMidi = e.kind == midiProductKind;
    e.ins = d.numInputChannels;
    e.outs = d.numOutputChannels;
    return e;
}

juce::Array<BundleMaker::Entry> BundleMaker::products() const
{
    juce::Array<Entry> list;
    for (auto* d : found)
        list.add (entryFor (*d));
    return list;
}

bool BundleMaker::find (const juce::String& name, const juce::String& format, Entry& entry) const
{
    for (auto* d : found)
        if (d->name == name && d->pluginFormatName == format)
        {
            entry = entryFor (*d);
            return true;
        }
    return false;
}

std::unique_ptr<juce::AudioPluginInstance> BundleMaker::make (const Entry& entry, double sampleRate, int blockSize,
                                                              juce::String& error)
{
    // Counted before the search, so failed calls are counted too; the match is by identifier
    // string.
    ++makeCount;
    for (auto* d : found)
        if (d->createIdentifierString() == entry.identifier)
            return formats.createPluginInstance (*d, sampleRate, blockSize, error);
    error = "not found";
    return nullptr;
}
} // namespace zuno::brenola::test
