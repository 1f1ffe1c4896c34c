#pragma once

#include "engine/Engine.h"
#include "fakes/FakePortHub.h"
#include "model/FactoryRigs.h"
#include "nodes/FieldNode.h"
#include "support/BundleMaker.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zuno::brenola::test
{
// The stand-ins hosted for real through VST3, at their own settings, in a rig built by hand (or a
// factory rig), rendered block by block from bar 1 with whatever the interface inputs are given.
class Hosted
{
public:
    static constexpr double rate = 48000.0;

    Hosted (BundleMaker& maker, int block, int channels = 2) : engine (maker, hub)
    {
        engine.setPlayConfigDetails (channels, channels, rate, block);
        engine.prepareToPlay (rate, block);
    }

    juce::String field (const juce::String& product, const juce::String& kind)
    {
        const auto uid = newUid();
        juce::ValueTree f (keys::FIELD);
        f.setProperty (keys::uid, uid, nullptr);
        f.setProperty (keys::product, product, nullptr);
        f.setProperty (keys::format, "VST3", nullptr);
        f.setProperty (keys::kind, kind, nullptr);
        engine.rig.getChildWithName (keys::FIELDS).appendChild (f, nullptr);
        return "field:" + uid;
    }

    juce::ValueTree gate (const juce::String& src, const juce::String& dst, bool loop = false,
                          const juce::String& kind = audioKind)
    {
        juce::ValueTree g (keys::GATE);
        g.setProperty (keys::uid, newUid(), nullptr);
        g.setProperty (keys::kind, kind, nullptr);
        g.setProperty (keys::src, src, nullptr);
        g.setProperty (keys::dst, dst, nullptr);
        g.setProperty (keys::on, true, nullptr);
        g.setProperty (keys::amount, loop ? 0.5 : 1.0, nullptr);
        if (loop)
            g.setProperty (keys::loop, true, nullptr);
        engine.rig.getChildWithName (keys::GATES).appendChild (g, nullptr);
        return g;
    }

    juce::ValueTree fieldTree (const juce::String& endpoint)
    {
        return findField (engine.rig, endpoint.fromFirstOccurrenceOf (":", false, false));
    }

    // Sets one of a field's product parameters by its name (0 to 1), once the graph holds it.
    void setParameter (const juce::String& endpoint, const juce::String& name, float value)
    {
        engine.handleUpdateNowIfNeeded();
        auto* node = engine.fieldNode (endpoint.fromFirstOccurrenceOf (":", false, false));
        ASSERT_NE (node, nullptr);
        for (auto* parameter : node->instance->getParameters())
            if (parameter->getName (64) == name)
            {
                parameter->setValue (value);
                return;
            }
        FAIL() << "no parameter " << name;
    }

    // Plays `seconds` with the transport running from its first block (unless `still`), the
    // input given sample by sample (to every input pair, unless `second` gives the second its
    // own); gives every output channel, one after the other (the main out's two first).
    std::vector<float> play (double seconds, const std::function<float (int)>& input, bool still = false,
                             const std::function<float (int)>& second = {})
    {
        engine.handleUpdateNowIfNeeded();
        EXPECT_TRUE (engine.gateProblems.empty());
        if (! still && ! engine.clock.playing.load())
            engine.clock.togglePlay();
        const auto n = engine.blockSize;
        const auto total = (int) std::llround (seconds * rate);
        const auto outs = engine.getTotalNumOutputChannels();
        std::vector<float> out ((size_t) (total * outs));
        juce::AudioBuffer<float> buffer (juce::jmax (engine.getTotalNumInputChannels(), outs), n);
        juce::MidiBuffer midi;
        for (int at = 0; at < total; at += n)
        {
            engine.handleUpdateNowIfNeeded();
            buffer.clear();
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < engine.getTotalNumInputChannels(); ++c)
                    buffer.setSample (c, i, c >= 2 && second ? second (played + i) : input (played + i));
            engine.processBlock (buffer, midi);
            heard (buffer);
            for (int i = 0; i < n && at + i < total; ++i)
                for (int c = 0; c < outs; ++c)
                    out[(size_t) (c * total + at + i)] = buffer.getSample (c, i);
            played += n;
        }
        return out;
    }

    FakePortHub hub;
    Engine engine;
    std::function<void (const juce::AudioBuffer<float>&)> heard = [] (const juce::AudioBuffer<float>&) {};
    int played = 0;
};

// The stand-ins, found once for the whole run.
inline BundleMaker& standIns()
{
    static BundleMaker maker (ProductHome::builtProducts());
    return maker;
}

// One product of each kind kept open while a test builds rig after rig: a product's framework ends
// its own message thread with its last product, and starts it again with the next, which would
// cost every rig a while.
struct KeepStandInsOpen
{
    KeepStandInsOpen()
    {
        for (const auto& entry : standIns().products())
        {
            juce::String error;
            if (auto instance = standIns().make (entry, Hosted::rate, 512, error))
                open.push_back (std::move (instance));
        }
    }
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> open;
};

inline int samplesOf (double ms) { return (int) std::llround (ms * 0.001 * Hosted::rate); }
inline float impulse (int i) { return i == 0 ? 0.5f : 0.0f; }
inline float silence (int) { return 0.0f; }
} // namespace zuno::brenola::test
