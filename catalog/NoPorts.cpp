#include "catalog/NoPorts.h"

namespace zuno::brenola
{
juce::StringArray NoPorts::inputs() { return {}; }
juce::StringArray NoPorts::outputs() { return {}; }
void NoPorts::listen (const juce::StringArray&) {}
std::unique_ptr<Outlet::Sink> NoPorts::open (const juce::String&) { return nullptr; }
} // namespace zuno::brenola
