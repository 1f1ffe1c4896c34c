#pragma once

#include "engine/Engine.h"
#include "model/FactoryRigs.h"

namespace zuno::brenola::test
{
// A rig of 32 fields and 64 gates: eight chains of an instrument and three effects, each chain
// fed by every MIDI input, running down the chain and from three of its fields to the main out.
// It stands in four columns of eight. The products are the test catalog's; returns the uids.
inline juce::StringArray addThirtyTwoFields (juce::ValueTree& rig, const Maker& maker)
{
    const char* instruments[] { "ZUNO RUMA", "ZUNO VELDAN" };
    juce::StringArray uids;
    auto field = [&] (const char* product, const juce::String& kind) {
        juce::String uid;
        factory::addField (maker, rig, uid, product, kind, 1.0f);
        uids.add (uid);
        return "field:" + uid;
    };
    for (int chain = 0; chain < 8; ++chain)
    {
        const auto a = field (instruments[chain % 2], instrumentKind);
        const auto b = field ("ZUNO SIVO", effectKind);
        const auto c = field ("ZUNO SIVO", effectKind);
        const auto d = field ("ZUNO SIVO", effectKind);
        factory::addGate (rig, midiKind, everyMidiIn, a, 1.0f);
        factory::addGate (rig, audioKind, a, b, 1.0f);
        factory::addGate (rig, audioKind, b, c, 1.0f);
        factory::addGate (rig, audioKind, c, d, 1.0f);
        factory::addGate (rig, audioKind, d, mainOut, 0.5f);
        factory::addGate (rig, audioKind, a, c, 0.5f);
        factory::addGate (rig, audioKind, b, mainOut, 0.5f);
        factory::addGate (rig, audioKind, c, mainOut, 0.5f);
    }
    return uids;
}

// A rig of 10 fields: two chains of an instrument and two effects into the main out, a MIDI
// product and an instrument of their own, and two effects that feed each other (a circle whose
// gates carry no loop flag, as a rig from elsewhere may have). Three columns: the chains, and the
// circle in the first two. Returns the uids.
inline juce::StringArray addTenFieldsWithACircle (juce::ValueTree& rig, const Maker& maker)
{
    juce::StringArray uids;
    auto field = [&] (const char* product, const juce::String& kind) {
        juce::String uid;
        factory::addField (maker, rig, uid, product, kind, 1.0f);
        uids.add (uid);
        return "field:" + uid;
    };
    for (const auto* instrument : { "ZUNO RUMA", "ZUNO VELDAN" })
    {
        const auto a = field (instrument, instrumentKind);
        const auto b = field ("ZUNO SIVO", effectKind);
        const auto c = field ("ZUNO SIVO", effectKind);
        factory::addGate (rig, midiKind, everyMidiIn, a, 1.0f);
        factory::addGate (rig, audioKind, a, b, 1.0f);
        factory::addGate (rig, audioKind, b, c, 1.0f);
        factory::addGate (rig, audioKind, c, mainOut, 1.0f);
    }
    const auto feva = field ("ZUNO FEVA", midiProductKind);
    const auto ruma = field ("ZUNO RUMA", instrumentKind);
    factory::addGate (rig, midiKind, feva, ruma, 1.0f);
    factory::addGate (rig, audioKind, ruma, mainOut, 1.0f);
    const auto a = field ("ZUNO SIVO", effectKind);
    const auto b = field ("ZUNO SIVO", effectKind);
    factory::addGate (rig, audioKind, "in:1", a, 1.0f);
    factory::addGate (rig, audioKind, a, b, 0.5f);
    factory::addGate (rig, audioKind, b, a, 0.4f);
    factory::addGate (rig, audioKind, b, mainOut, 1.0f);
    return uids;
}
} // namespace zuno::brenola::test
