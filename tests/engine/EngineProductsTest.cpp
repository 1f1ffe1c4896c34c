#include "engine/Engine.h"
#include "fakes/FakePortHub.h"
#include "model/FactoryRigs.h"
#include "nodes/FieldNode.h"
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

    // The first factory rig: VELDAN straight out and sent into SIVO, a return.
    const auto rig = factory::rigs()[0].build (maker);
    const auto fields = rig.getChildWithName (keys::FIELDS);
    ASSERT_EQ (fields.getNumChildren(), 2);
    const auto a = fields.getChild (0)[keys::uid].toString();
    const auto b = fields.getChild (1)[keys::uid].toString();

    engine.loadRig (rig, "RIG");
    engine.prepareForRender();
    engine.clock.togglePlay();
    ASSERT_NE (engine.fieldNode (a), nullptr);
    ASSERT_NE (engine.fieldNode (b), nullptr);
    EXPECT_TRUE (engine.gateProblems.empty());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    for (int i = 0; i < 200; ++i) // about two seconds
    {
        buffer.clear();
        engine.processBlock (buffer, midi);
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
    }
    EXPECT_GT (loudest, 0.05f);
    EXPECT_LE (loudest, 2.0f);
    EXPECT_GT (engine.clock.position.load(), 3.0);

    // The products' sounds survive a save of their states.
    engine.captureStates();
    EXPECT_TRUE (findField (engine.rig, a)[keys::state].toString().isNotEmpty());
    EXPECT_EQ (findField (engine.rig, a)[keys::stateFormat].toString(), "VST3");
}
