#pragma once

#include "nodes/PortHub.h"

namespace zuno::brenola
{
// The port hub of the command line: no MIDI ports at all. Its handler is never called.
class NoPorts : public PortHub
{
public:
    Listing inputPorts() override;
    Listing outputPorts() override;
    void listen (const juce::StringArray& names) override;
    std::unique_ptr<Outlet::Sink> open (const juce::String& name) override;
};
} // namespace zuno::brenola
