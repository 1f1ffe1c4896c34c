#pragma once

#include "model/Maker.h"

namespace zuno::brenola::test
{
// A maker over the VST3 bundles of one folder, through JUCE's own VST3 hosting: no catalog,
// no settings, no home folder.
class BundleMaker : public Maker
{
public:
    explicit BundleMaker (const juce::File& folder);

    juce::Array<Entry> products() const override;
    std::unique_ptr<juce::AudioPluginInstance> make (const Entry&, double sampleRate, int blockSize,
                                                     juce::String& error) override;
    bool find (const juce::String& name, const juce::String& format, Entry&) const override;

    int makeCount = 0;

private:
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> found;
    Entry entryFor (const juce::PluginDescription&) const;
};
} // namespace zuno::brenola::test
