#pragma once

#include "nodes/Outlet.h"

#include <functional>

namespace zuno::brenola
{
// The engine's view of the system's MIDI ports.
class PortHub
{
public:
    virtual ~PortHub() = default;

    // Called from the MIDI input threads with the port's listed name and each message.
    std::function<void (const juce::String& port, const juce::MidiMessage& message)> onMidi;

    // The ports the system lists: their names, and in the same order the identifiers of the
    // devices behind them. A port unplugged and plugged back keeps its name, not its identifier.
    struct Listing
    {
        juce::StringArray names, identifiers;
        bool operator== (const Listing& other) const
        {
            return names == other.names && identifiers == other.identifiers;
        }
    };
    virtual Listing inputPorts() = 0;
    virtual Listing outputPorts() = 0;

    juce::StringArray inputs() { return inputPorts().names; }
    juce::StringArray outputs() { return outputPorts().names; }

    // Afterwards exactly the named inputs (those the system has) are open and feed onMidi.
    virtual void listen (const juce::StringArray& names) = 0;

    // A sink sending to that output for as long as it lives, or null.
    virtual std::unique_ptr<Outlet::Sink> open (const juce::String& name) = 0;
};
} // namespace zuno::brenola
