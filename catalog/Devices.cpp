#include "catalog/Devices.h"

#include "catalog/PortSink.h"

namespace zuno::brenola
{
Devices::Devices() : Devices (MidiSystem::ofThisComputer()) {}

Devices::Devices (std::unique_ptr<MidiSystem> s) : system (std::move (s)) {}

Devices::~Devices()
{
    // Nothing may reach the handler once this goes.
    listen ({});
}

namespace
{
    PortHub::Listing listingOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        PortHub::Listing listing;
        for (const auto& device : devices)
        {
            listing.names.add (device.name);
            listing.identifiers.add (device.identifier);
        }
        return listing;
    }
} // namespace

PortHub::Listing Devices::inputPorts() { return listingOf (system->inputDevices()); }

PortHub::Listing Devices::outputPorts() { return listingOf (system->outputDevices()); }

void Devices::listen (const juce::StringArray& names)
{
    // An input is closed when it is no longer wanted, and when its device has gone from the
    // system (unplugged): a port that comes back under its name is then opened afresh.
    const auto devices = names.isEmpty() ? juce::Array<juce::MidiDeviceInfo>() : system->inputDevices();
    auto present = [&devices] (const juce::String& identifier) {
        for (const auto& d : devices)
            if (d.identifier == identifier)
                return true;
        return false;
    };
    for (auto it = openInputs.begin(); it != openInputs.end();)
    {
        if (names.contains (it->first) && present (it->second.identifier))
        {
            ++it;
            continue;
        }
        it->second.input->stop();
        it = openInputs.erase (it);
    }
    if (names.isEmpty())
        return;

    for (const auto& device : devices)
    {
        if (! names.contains (device.name) || openInputs.count (device.name) > 0)
            continue;
        // Opened by identifier: two ports may share a name. One that does not open leaves
        // the name to the next port of that name.
        if (auto input = system->openInput (
                device, [this] (const juce::String& port, const juce::MidiMessage& m) { arrived (port, m); }))
        {
            input->start();
            openInputs.emplace (device.name, OpenInput { device.identifier, std::move (input) });
        }
    }
}

void Devices::arrived (const juce::String& port, const juce::MidiMessage& message)
{
    if (onMidi)
        onMidi (port, message);
}

std::unique_ptr<Outlet::Sink> Devices::open (const juce::String& name)
{
    for (const auto& device : system->outputDevices())
        if (device.name == name)
            if (auto output = system->openOutput (device))
                return std::make_unique<PortSink> (std::move (output));
    return nullptr;
}
} // namespace zuno::brenola
