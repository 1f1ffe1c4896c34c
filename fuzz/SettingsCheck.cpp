#include "fuzz/SettingsCheck.h"

#include "app/Settings.h"
#include "catalog/Catalog.h"
#include "model/PlainXml.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace zuno::brenola
{
namespace
{
    // A kind of device of which none is there: the device manager reads the setup it is handed
    // as it would for a real one, and opens nothing (nor asks the system for its devices).
    class NoDevices : public juce::AudioIODeviceType
    {
    public:
        NoDevices() : juce::AudioIODeviceType ("JACK") {}
        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool) const override { return {}; }
        int getDefaultDeviceIndex (bool) const override { return -1; }
        int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
    };

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }
} // namespace

const char* checkSettingsBytes (const void* data, size_t size)
{
    const auto file = settingsFile();
    const auto aside = dataFolder().getChildFile ("settings unreadable.xml");
    dataFolder().deleteRecursively();
    if (! dataFolder().createDirectory() || (size > 0 && ! file.replaceWithData (data, size)))
        return nullptr; // nothing to check: the test's folder takes no file

    juce::String problem;
    auto settings = openSettings (&problem);
    if (problem.isNotEmpty())
    {
        if (problem != "THE SETTINGS COULD NOT BE READ  |  KEPT AS " + aside.getFullPathName())
            return "a settings file set aside is not said as such";
        if (bytesOf (aside) != juce::MemoryBlock (data, size))
            return "a settings file set aside is not kept as it was";
        if (settings->getAllProperties().size() != 0)
            return "settings set aside leave values behind";
    }

    // Read as the program reads them.
    settings->getDoubleValue ("scale", 1.0);
    settings->getIntValue ("skin", 1);
    if (const auto setup = storedAudioSetup (*settings))
    {
        for (const auto* mask : { "audioDeviceInChans", "audioDeviceOutChans" })
            if (setup->getStringAttribute (mask).length() > maxDeviceChannels)
                return "the audio setup holds more channels than a device has";
        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType (std::make_unique<NoDevices>());
        devices.initialise (2, 2, setup.get(), true, {}, nullptr);
    }

    settings->setValue ("scale", 1.5);
    if (! saveSettings (*settings))
        return "the settings could not be saved";
    const auto values = settings->getAllProperties();
    settings.reset();

    juce::String said;
    const auto reread = openSettings (&said);
    if (said.isNotEmpty())
        return "saved settings do not open again";
    const auto& again = reread->getAllProperties();
    if (again.size() != values.size())
        return "saved settings open with other values";
    for (int i = 0; i < values.size(); ++i)
    {
        // A value that reads as XML is kept as XML: it comes back as the same XML, written anew.
        const auto& before = values.getAllValues()[i];
        const auto after = again[values.getAllKeys()[i]];
        const auto xmlBefore = plainXml::parse (before), xmlAfter = plainXml::parse (after);
        if (xmlBefore != nullptr ? xmlAfter == nullptr || ! xmlBefore->isEquivalentTo (xmlAfter.get(), false)
                                 : after != before)
            return "saved settings open with other values";
    }
    return nullptr;
}
} // namespace zuno::brenola
