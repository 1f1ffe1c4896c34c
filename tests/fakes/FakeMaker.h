#pragma once

#include "fakes/FakeProduct.h"

namespace zuno::brenola::test
{
// A catalog of fake products. It counts what it makes and knows which instances live.
class FakeMaker : public Maker
{
public:
    FakeMaker() = default;
    explicit FakeMaker (std::vector<FakeSpec> specs);

    void add (const FakeSpec& spec);
    FakeSpec* spec (const juce::String& name); // to change a product between makes

    juce::Array<Entry> products() const override;
    std::unique_ptr<juce::AudioPluginInstance> make (const Entry&, double sampleRate, int blockSize,
                                                     juce::String& error) override;
    bool find (const juce::String& name, const juce::String& format, Entry&) const override;

    int makeCount = 0;
    std::vector<FakeProduct*> live; // instances made here that still exist, oldest first
    FakeProduct* lastMade (const juce::String& name) const;

    static Entry entryFor (const FakeSpec&);

private:
    std::vector<FakeSpec> specs;

public:
    ~FakeMaker() override;
};
} // namespace zuno::brenola::test
