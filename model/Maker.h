#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zuno::brenola
{
// Lists, finds and instantiates the products the rig may run. The catalog implements it for
// the program; the tests use an in-process fake.
class Maker
{
public:
    struct Entry
    {
        juce::String name;       // "ZUNO " followed by the product's own name
        juce::String format;     // "VST3"
        juce::String identifier; // what the implementation needs to instantiate it
        juce::String kind;       // "INSTRUMENT", "EFFECT" or "MIDI"
        bool takesMidi = false;  // the kind is not EFFECT
        bool givesMidi = false;  // the kind is MIDI
        int ins = 0;
        int outs = 0;
    };

    virtual ~Maker() = default;

    virtual juce::Array<Entry> products() const = 0;

    // A new instance prepared for the rate and block size, or null with an error text set
    // (or left empty when there is nothing to say).
    virtual std::unique_ptr<juce::AudioPluginInstance> make (const Entry& entry, double sampleRate, int blockSize,
                                                             juce::String& error) = 0;

    // Fills the entry when a product of exactly this name and format is known.
    virtual bool find (const juce::String& name, const juce::String& format, Entry& entry) const = 0;

    // Ends a product the engine is done with. Hosted products may have to outlive the moment
    // they leave the rig (the catalog ends them where nothing can call into them any more); by
    // default it goes at once.
    virtual void end (std::unique_ptr<juce::AudioProcessor> product) { product.reset(); }
};
} // namespace zuno::brenola
