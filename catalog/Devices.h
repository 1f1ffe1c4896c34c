#pragma once

#include "catalog/MidiSystem.h"
#include "nodes/PortHub.h"

#include <map>

namespace zuno::brenola
{
// The computer's MIDI ports for the engine: lists them, keeps exactly the wanted inputs open
// and hands every message that arrives to onMidi under its port's name, and opens outputs as
// sinks. Everything but onMidi is used on the message thread.
class Devices : public PortHub
{
public:
    Devices(); // JUCE's ports
    explicit Devices (std::unique_ptr<MidiSystem> system);
    ~Devices() override;

    Listing inputPorts() override;
    Listing outputPorts() override;
    void listen (const juce::StringArray& names) override;
    std::unique_ptr<Outlet::Sink> open (const juce::String& name) override;

private:
    void arrived (const juce::String& port, const juce::MidiMessage& message);

    std::unique_ptr<MidiSystem> system;
    struct OpenInput
    {
        juce::String identifier; // of the device it was opened on
        std::unique_ptr<MidiSystem::Input> input;
    };
    std::map<juce::String, OpenInput> openInputs; // open and started

    JUCE_DECLARE_NON_COPYABLE (Devices)
};
} // namespace zuno::brenola
