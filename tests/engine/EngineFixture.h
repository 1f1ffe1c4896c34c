#pragma once

#include "engine/Engine.h"
#include "fakes/FakeMaker.h"
#include "fakes/FakePortHub.h"
#include "nodes/FieldNode.h"

#include <gtest/gtest.h>

namespace zuno::brenola::test
{
// An engine on fake products and fake ports, driven block by block on the test thread.
class EngineFixture : public ::testing::Test
{
protected:
    EngineFixture();

    static FakeSpec instrument (const juce::String& name, float constant = 0.25f);
    static FakeSpec effect (const juce::String& name);
    static FakeSpec midiProduct (const juce::String& name);

    FakeMaker maker;
    FakePortHub hub;
    std::unique_ptr<Engine> engine;

    // Prepare with two inputs and two outputs.
    void prepare (double rate = 48000.0, int block = 512);

    // Runs what the message loop would: pending rebuilds.
    void settle();

    // Renders blocks of the prepared size; the last block is kept.
    juce::AudioBuffer<float> render (int blocks = 1, int length = -1);

    // Tree edits without undo, as a loaded file would hold them.
    juce::String addField (const juce::String& product, const juce::String& kind);
    juce::String addGate (const juce::String& kind, const juce::String& src, const juce::String& dst,
                          double amount = 1.0);
    juce::ValueTree field (const juce::String& uid) { return findField (engine->rig, uid); }
    juce::ValueTree gate (const juce::String& uid) { return findGate (engine->rig, uid); }
    FakeProduct* productOf (const juce::String& uid);
};
} // namespace zuno::brenola::test
