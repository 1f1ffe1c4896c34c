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

juce::StringArray Devices::inputs()
{
    juce::StringArray names;
    for (const auto& device : system->inputDevices())
        names.add (device.name);
    return names;
}

juce::StringArray Devices::outputs()
{
    juce::StringArray names;
    for (const auto& device : system->outputDevices())
        names.add (device.name);
    return names;
}

void Devices::listen (const juce::StringArray& names)
{
    for (auto it = openInputs.begin(); it != openInputs.end();)
    {
        if (names.contains (it->first))
        {
            ++it;
            continue;
        }
        it->second->stop();
        it = openInputs.erase (it);
    }
    if (names.isEmpty())
        return;

    for (const auto& device : system->inputDevices())
    {
        if (! names.contains (device.name) || openInputs.count (device.name) > 0)
            continue;
        // Opened by identifier: two ports may share a name. One that does not open leaves
        // the name to the next port of that name.
        if (auto input = system->openInput (
                device, [this] (const juce::String& port, const juce::MidiMessage& m) { arrived (port, m); }))
        {
            input->start();
            openInputs.emplace (device.name, std::move (input));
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
