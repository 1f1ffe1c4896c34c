#include "engine/Engine.h"
#include "engine/FieldNode.h"
#include "fakes/FakePortHub.h"
#include "support/BundleMaker.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

// The stand-in products hosted for real: a small rig of a drum machine into a reverb return,
// rendered with the transport running.
TEST (EngineProducts, RendersARigOfHostedProducts)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    BundleMaker maker (ProductHome::builtProducts());
    FakePortHub hub;
    Engine engine (maker, hub);

    auto rig = makeRig ("HOSTED");
    auto addField = [&] (const juce::String& product, const juce::String& uid) {
        Maker::Entry e;
        EXPECT_TRUE (maker.find (product, "VST3", e)) << product;
        juce::ValueTree f (keys::FIELD);
        f.setProperty (keys::uid, uid, nullptr);
        f.setProperty (keys::product, product, nullptr);
        f.setProperty (keys::format, e.format, nullptr);
        f.setProperty (keys::kind, e.kind, nullptr);
        rig.getChildWithName (keys::FIELDS).appendChild (f, nullptr);
    };
    auto addGate = [&] (const juce::String& src, const juce::String& dst, double amount) {
        juce::ValueTree g (keys::GATE);
        g.setProperty (keys::uid, newUid(), nullptr);
        g.setProperty (keys::kind, audioKind, nullptr);
        g.setProperty (keys::src, src, nullptr);
        g.setProperty (keys::dst, dst, nullptr);
        g.setProperty (keys::on, true, nullptr);
        g.setProperty (keys::amount, amount, nullptr);
        rig.getChildWithName (keys::GATES).appendChild (g, nullptr);
    };
    addField ("ZUNO VELDAN", "aaaaaaaaaa");
    addField ("ZUNO SIVO", "bbbbbbbbbb");
    addGate ("field:aaaaaaaaaa", mainOut, 1.0);
    addGate ("field:aaaaaaaaaa", "field:bbbbbbbbbb", 0.35);
    addGate ("field:bbbbbbbbbb", mainOut, 1.0);

    engine.loadRig (rig, "RIG");
    engine.prepareForRender();
    engine.clock.togglePlay();
    ASSERT_NE (engine.fieldNode ("aaaaaaaaaa"), nullptr);
    ASSERT_NE (engine.fieldNode ("bbbbbbbbbb"), nullptr);
    EXPECT_TRUE (engine.gateProblems.empty());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int i = 0; i < 200; ++i) // about two seconds
    {
        buffer.clear();
        engine.processBlock (buffer, midi);
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, 512), buffer.getMagnitude (1, 512));
    }
    EXPECT_GT (loudest, 0.05f);
    EXPECT_LE (loudest, 2.0f);
    EXPECT_GT (engine.clock.position.load(), 3.0);

    // The products' sounds survive a save of their states.
    engine.captureStates();
    EXPECT_TRUE (findField (engine.rig, "aaaaaaaaaa")[keys::state].toString().isNotEmpty());
    EXPECT_EQ (findField (engine.rig, "aaaaaaaaaa")[keys::stateFormat].toString(), "VST3");
}
