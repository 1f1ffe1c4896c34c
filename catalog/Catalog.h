#pragma once

#include "catalog/RoundEnd.h"
#include "model/Maker.h"

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace zuno::brenola
{
// The program's data folder, <user application data>/Hylex/ZUNO BRENOLA. Not created here.
juce::File dataFolder();

// How a plug-in description becomes a product: its kind and channel counts.
Maker::Entry makeEntry (const juce::PluginDescription& description);

// The ZUNO products installed on this computer. It keeps the list of known plug-ins (in the
// framework's form) in "plugins.xml" in the data folder, searches the plug-in folders only when
// something is missing or a scan is asked for, and makes instances of the products it lists.
// Used on the message thread only (on the main thread by the command line).
class Catalog : public Maker
{
public:
    // Searches with the VST3 format. shouldStop is asked between plug-in files while
    // scanning (also during the scan construction may run); once it says true the scan
    // ends early and leaves "plugins.xml" as it was.
    explicit Catalog (std::function<bool()> shouldStop = {});

    // Searches with these formats instead (the tests stand in for the plug-in folders).
    explicit Catalog (std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats,
                      std::function<bool()> shouldStop = {});

    ~Catalog() override;

    juce::Array<Entry> products() const override;
    bool find (const juce::String& name, const juce::String& format, Entry& entry) const override;
    std::unique_ptr<juce::AudioPluginInstance> make (const Entry& entry, double sampleRate, int blockSize,
                                                     juce::String& error) override;

    // A product goes at the end of the message loop's round (see RoundEnd), as does whatever
    // else holds on to one, its window above all: handed over here, in the order they go.
    void end (std::unique_ptr<juce::AudioProcessor> product) override;
    void endAfterRound (std::function<void()> ending);

    // Searches the plug-in folders for what is not listed yet (everything when forced),
    // writes "plugins.xml" and refreshes the products.
    void scan (bool force);

    // A file of the catalog's own that its last scan could not write: the known list (the next
    // start searches again) or else the scan marker, and the writer's reason; no file when both
    // were written. onUnwritten (when set) is called at the end of a scan that leaves one.
    struct Unwritten
    {
        juce::File file;
        juce::String reason;
    };
    const Unwritten& unwritten() const { return notWritten; }
    std::function<void()> onUnwritten;

    // Rebuilds the products from the known-plug-in list.
    void refresh();

    // True when "plugins.xml" was there but did not read when the catalog was made (a pipe or a
    // device, too big, not plain XML): the list started empty, and the file was set aside to
    // listKeptAs() (no file when it could not be moved), for the program to say so.
    bool listWasUnreadable() const { return listUnreadable; }
    juce::File listKeptAs() const { return listAside; }

    // Where the known-plug-in list lives, and JUCE's dead-man's-pedal file: it names the
    // plug-in file being scanned right now, so one that takes the program down while it is
    // scanned is refused from the next scan on.
    static juce::File knownListFile();
    static juce::File scanPedalFile();

private:
    void load();
    void refuse (const juce::String& file);
    bool isRefused (const juce::String& file) const;
    bool writeList();
    juce::StringArray readPedal();
    void writePedal (const juce::StringArray& lines);
    void noteUnwritten (const juce::File& file, const juce::String& reason);
    bool scanFormat (juce::AudioPluginFormat& format, juce::Array<juce::PluginDescription>& found);
    bool stillThere (const juce::PluginDescription& description) const;
    juce::AudioPluginFormat* formatNamed (const juce::String& name) const;
    std::unique_ptr<juce::PluginDescription> describe (const juce::String& identifier) const;

    juce::AudioPluginFormatManager formatManager;
    // The known list as "plugins.xml" holds it: the descriptions in its order, and the plug-in
    // files refused because they took a scan down. Kept here rather than in the framework's list,
    // which looks through all it holds for every one added.
    juce::Array<juce::PluginDescription> known;
    juce::StringArray refused;
    std::unordered_set<juce::String> refusedSet;
    Unwritten notWritten;
    juce::Array<Entry> entries;
    std::function<bool()> shouldStop;
    bool listUnreadable = false;
    juce::File listAside;
    RoundEnd roundEnd; // last: what still waits goes before the formats that made it

    JUCE_DECLARE_NON_COPYABLE (Catalog)
};
} // namespace zuno::brenola
