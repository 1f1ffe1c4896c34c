/*
 * Answers every query with nothing: empty listings, no inputs to open, no sink.
 */
#include "catalog/NoPorts.h"

namespace zuno::brenola
{
PortHub::Listing NoPorts::inputPorts() { return {}; }
PortHub::Listing NoPorts::outputPorts() { return {}; }
void NoPorts::listen (const juce::StringArray&) {}
std::unique_ptr<Outlet::Sink> NoPorts::open (const juce::String&) { return nullptr; }
} // namespace zuno::brenola
