#pragma once

#include "model/Maker.h"
#include "model/RigKeys.h"

#include <functional>
#include <vector>

// The six rigs that come with the program: ready-made arrangements of the maker's products
// that play as soon as they are loaded.
namespace zuno::brenola::factory
{
struct Rig
{
    juce::String name;                                   // in capitals; also the name of its RIG node
    juce::String description;                            // one line of capitals, shown when it is loaded
    juce::StringArray products;                          // full names of the products it needs
    std::function<juce::ValueTree (const Maker&)> build; // a fresh tree, with new uids, per call
};

// The six rows, built on first use and kept until the program ends.
const std::vector<Rig>& rigs();

// Appends a FIELD for the product to the rig's FIELDS and hands back its new uid. A product
// the catalog does not know still gets its field, with format "VST3" and the fallback kind.
void addField (const Maker& maker, juce::ValueTree& rig, juce::String& uid, const juce::String& product,
               const juce::String& fallbackKind, float level);

// Appends an open GATE with the amount (a float, stored as its double) to the rig's GATES.
void addGate (juce::ValueTree& rig, const juce::String& kind, const juce::String& src, const juce::String& dst,
              float amount);

// Makes the field with this uid a return; nothing happens when the rig has no such field.
void markReturn (juce::ValueTree& rig, const juce::String& uid);
} // namespace zuno::brenola::factory
