/*
 * Serves a list of FakeSpec as a product catalog: products and find turn specs into entries
 * through entryFor, and make builds a FakeProduct for an entry whose name and format match a spec.
 * Each product made here is added to live and removes itself through its onDestroy callback when
 * destroyed. The destructor clears those callbacks so products that outlive the maker never reach
 * it.
 */
#include "fakes/FakeMaker.h"

namespace zuno::brenola::test
{
FakeMaker::FakeMaker (std::vector<FakeSpec> s) : specs (std::move (s)) {}

FakeMaker::~FakeMaker()
{
    // Instances may outlive the maker; they must not call back into it.
    for (auto* p : live)
        p->onDestroy = nullptr;
}

void FakeMaker::add (const FakeSpec& s) { specs.push_back (s); }

// The pointer points into specs, so a later add may invalidate it; edits change later makes only,
// because each product keeps its own copy of the spec.
FakeSpec* FakeMaker::spec (const juce::String& name)
{
    // Matches by name alone, ignoring format; with duplicate names the first spec wins.
    for (auto& s : specs)
        if (s.name == name)
            return &s;
    return nullptr;
}

Maker::Entry FakeMaker::entryFor (const FakeSpec& s)
{
    Entry e;
    e.name = s.name;
    e.format = s.format;
    // The same "fake:" prefix that FakeProduct writes into fileOrIdentifier.
    e.identifier = "fake:" + s.name;
    e.kind = s.kind;
    e.takesMidi = s.takesMidi();
    e.givesMidi = s.givesMidi();
    e.ins = s.ins;
    e.outs = s.outs;
    return e;
}

juce::Array<Maker::Entry> FakeMaker::products() const
{
    juce::Array<Entry> list;
    for (const auto& s : specs)
        list.add (entryFor (s));
    return list;
}

bool FakeMaker::find (const juce::String& name, const juce::String& format, Entry& entry) const
{
    // Both name and format must match; the first matching spec wins.
    for (const auto& s : specs)
        if (s.name == name && s.format == format)
        {
            entry = entryFor (s);
            return true;
        }
    return false;
}

std::unique_ptr<juce::AudioPluginInstance> FakeMaker::make (const Entry& entry, double sampleRate, int blockSize,
                                                            juce::String& error)
{
    // Counted before the lookup, so failed and unknown makes count too.
    ++makeCount;
    for (const auto& s : specs)
    {
        if (s.name != entry.name || s.format != entry.format)
            continue;
        if (s.failToMake)
        {
            error = s.makeError;
            return nullptr;
        }
        auto p = std::make_unique<FakeProduct> (s);
        // Sets rate and block size without calling prepareToPlay, so preparedRate stays 0 until a
        // host prepares the product.
        p->setRateAndBufferSizeDetails (sampleRate, blockSize);
        live.push_back (p.get());
        p->onDestroy = [this] (FakeProduct* gone) {
            live.erase (std::remove (live.begin(), live.end(), gone), live.end());
        };
        return p;
    }
    error = "no such product";
    return nullptr;
}

FakeProduct* FakeMaker::lastMade (const juce::String& name) const
{
    // Searches newest first: after two makes of "A", the second is returned while it lives, and
    // the first once the second is destroyed.
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if ((*it)->spec.name == name)
            return *it;
    return nullptr;
}
} // namespace zuno::brenola::test
