#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

namespace zuno::brenola::test
{
// Plug-in files as fake formats find them: each file (or identifier) holds descriptions of
// one format. Shared by every format and catalog of a test, so it outlives them.
struct FakeShelf
{
    struct File
    {
        juce::String format;
        juce::Array<juce::PluginDescription> descriptions;
    };

    std::map<juce::String, File> files;
    juce::StringArray unloadable;                          // files whose instances do not come
    int searches = 0;                                      // searches of the plug-in folders, all formats
    juce::StringArray scanned;                             // files scanned, in order
    std::function<void (const juce::String& file)> onScan; // called as a file is scanned

    // Adds a product to a file (creating the file); the maker is "Hylex" unless given.
    juce::PluginDescription& put (const juce::String& file, const juce::String& name, const juce::String& category,
                                  int ins = 2, int outs = 2, const juce::String& format = "VST3",
                                  const juce::String& maker = "Hylex");
    void remove (const juce::String& file) { files.erase (file); }
};

// A plug-in format over a shelf. Searching finds the shelf's files of this format in reverse
// order of their names; instances are fake products.
class FakeFormat : public juce::AudioPluginFormat
{
public:
    FakeFormat (juce::String name, std::shared_ptr<FakeShelf> shelf);

    juce::String getName() const override { return name; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override;
    bool fileMightContainThisPluginType (const juce::String&) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return id; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    static std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats (std::shared_ptr<FakeShelf> shelf,
                                                                          juce::StringArray names = { "VST3" });

private:
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback) override;

    const juce::String name;
    std::shared_ptr<FakeShelf> shelf;
};
} // namespace zuno::brenola::test
