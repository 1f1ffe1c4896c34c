/*
 * Drives the Engine through EngineFixture's helpers: fields and gates are added to the rig's value
 * tree, render() pushes blocks through, and each test reads back nodes, products, undo labels,
 * statuses or allocation counts. Most tests call prepare() before any edit so that the edits
 * become graph nodes. Several tests check that an edit touching only names, levels or the
 * lookahead reaches the existing nodes without a rebuild, by comparing maker.makeCount and the
 * graph's connections before and after. Host state is checked by saving from one engine and
 * opening it in a second engine with its own maker and hub.
 */
#include "engine/EngineFixture.h"
#include "model/StateText.h"
#include "nodes/Master.h"
#include "nodes/MidiGate.h"
#include "nodes/Outlet.h"
#include "support/AllocationCounter.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Peak absolute sample over the whole length of one channel, channel 0 unless another is given.
float peakOf (const juce::AudioBuffer<float>& b, int channel = 0)
{
    return b.getMagnitude (channel, 0, b.getNumSamples());
}
} // namespace

using EngineCore = EngineFixture;

TEST_F (EngineCore, FreshEngineHasItsRigAndThreeNodes)
{
    EXPECT_EQ (engine->rig[keys::name].toString(), "NEW RIG");
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
    EXPECT_EQ (engine->getName(), "ZUNO BRENOLA");
    EXPECT_FALSE (engine->undo.canUndo());
    // A fresh engine already holds nodes 1, 2 and 3 before any rig is loaded, and the master is
    // one of them.
    for (juce::uint32 id : { 1u, 2u, 3u })
        EXPECT_NE (engine->graph.getNodeForId (Engine::NodeID { id }), nullptr) << id;
    EXPECT_NE (dynamic_cast<Master*> (engine->graph.getNodeForId (engine->masterNode)->getProcessor()), nullptr);
    ASSERT_TRUE ((bool) hub.onMidi);

    // A sample rate of zero is not taken as is: the clock falls back to 44100.
    engine->prepareToPlay (0.0, 512);
    EXPECT_EQ (engine->clock.sampleRate, 44100.0);
}

TEST_F (EngineCore, BusLayoutsUpTo32ChannelsAreTaken)
{
    // Builds a layout with one discrete input bus; a negative output count adds no output bus at
    // all, which is a different case from a bus of zero channels.
    auto layout = [] (int ins, int outs) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (juce::AudioChannelSet::discreteChannels (ins));
        if (outs >= 0)
            l.outputBuses.add (juce::AudioChannelSet::discreteChannels (outs));
        return l;
    };
    // Up to 32 channels either way is accepted, and so is a layout with no inputs; 34 inputs, zero
    // outputs, or no output bus at all are refused.
    EXPECT_TRUE (engine->checkBusesLayoutSupported (layout (32, 32)));
    EXPECT_TRUE (engine->checkBusesLayoutSupported (layout (0, 1)));
    EXPECT_FALSE (engine->checkBusesLayoutSupported (layout (34, 2)));
    EXPECT_FALSE (engine->checkBusesLayoutSupported (layout (2, 0)));
    EXPECT_FALSE (engine->checkBusesLayoutSupported (layout (2, -1)));
}

TEST_F (EngineCore, OutputSafetyClampsAndSilencesNonNumbers)
{
    // A product that makes 3.5, straight out past a master above unity.
    maker.add (instrument ("ZUNO LOUD", 3.5f));
    // The product is added to the maker before prepare(), so the field added after it can be made.
    prepare();
    const auto a = addField ("ZUNO LOUD", instrumentKind);
    addGate (audioKind, "field:" + a, mainOut);
    // The constant 3.5 comes out as exactly 2.0, the clamp at the output.
    EXPECT_EQ (peakOf (render()), 2.0f);

    // A rig loaded while the rig plays fades its products in over 20 ms: past that.
    maker.spec ("ZUNO LOUD")->constant = -7.0f;
    // Reloading a copy of the rig makes the product again, so it picks up the new constant; -7.0
    // comes out at the lower clamp of -2.0.
    engine->loadRig (engine->rig.createCopy(), "AGAIN");
    auto b = render (2);
    EXPECT_EQ (b.getSample (0, 100), -2.0f);

    maker.spec ("ZUNO LOUD")->constant = std::numeric_limits<float>::quiet_NaN();
    engine->loadRig (engine->rig.createCopy(), "AGAIN");
    b = render (2);
    // A NaN is not clamped but silenced, on both channels and to the end of the block.
    EXPECT_EQ (b.getSample (0, 100), 0.0f);
    EXPECT_EQ (b.getSample (1, 511), 0.0f);
}

TEST_F (EngineCore, LoadRigIsOneNamedStepAndUndoBringsProductsBackWithTheirStates)
{
    prepare();
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    addGate (audioKind, "field:" + a, mainOut);
    render();
    ASSERT_NE (productOf (a), nullptr);
    // The product's first parameter is set away from its default so that undo can show whether the
    // state came back with the product.
    productOf (a)->getParameters()[0]->setValue (0.125f);

    auto other = makeRig ("OTHER");
    // PORTS and LEARN are removed from the incoming rig; the expectations below show that loadRig
    // puts both back.
    other.removeChild (other.getChildWithName (keys::PORTS), nullptr);
    other.removeChild (other.getChildWithName (keys::LEARN), nullptr);
    engine->loadRig (other, "RIG OTHER");

    EXPECT_EQ (engine->rig[keys::name].toString(), "OTHER");
    EXPECT_TRUE (engine->rig.getChildWithName (keys::PORTS).isValid());
    EXPECT_TRUE (engine->rig.getChildWithName (keys::LEARN).isValid());
    EXPECT_EQ (undoStepLabel (engine->undo.getUndoDescription()), "RIG OTHER");
    // The field belongs only to the old rig, so after the load it has no node.
    EXPECT_EQ (engine->fieldNode (a), nullptr);

    // Undoing the load brings the earlier rig back and makes its product again with the 0.125 it
    // had.
    engine->undo.undo();
    render();
    ASSERT_NE (productOf (a), nullptr);
    EXPECT_EQ (productOf (a)->getParameters()[0]->getValue(), 0.125f);

    // Inside a compound edit a load opens no step of its own.
    const auto steps = engine->undo.getNumActionsInCurrentTransaction();
    juce::ignoreUnused (steps);
    {
        // While the outer scope is open, the load joins its step, so the label left on the undo
        // list is OUTER rather than RIG INNER.
        UndoSteps::Scope outer (engine->steps, "OUTER");
        engine->loadRig (makeRig ("INNER"), "RIG INNER");
    }
    EXPECT_EQ (undoStepLabel (engine->undo.getUndoDescription()), "OUTER");
}

TEST_F (EngineCore, HostStateRoundTripsAsAnOpenedStep)
{
    prepare();
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    render();
    productOf (a)->getParameters()[1]->setValue (0.75f);

    juce::MemoryBlock state;
    // The saved state carries the product's 0.75, since the engine reads its products' states
    // while saving.
    engine->getStateInformation (state);

    FakeMaker otherMaker;
    otherMaker.add (instrument ("ZUNO RUMA"));
    FakePortHub otherHub;
    Engine other (otherMaker, otherHub);
    // Opening the state in another engine is itself an undo step, labelled OPENED and followed by
    // a number.
    other.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (undoStepLabel (other.undo.getUndoDescription()), "OPENED");
    EXPECT_TRUE (
        other.undo.getUndoDescription().fromFirstOccurrenceOf ("\x1f", false, false).containsOnly ("0123456789"));
    auto* node = other.fieldNode (a);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->instance->getParameters()[1]->getValue(), 0.75f);

    // What is not the wrapper, or wraps what is no rig, leaves the rig alone.
    other.setStateInformation ("junk", 4);
    EXPECT_NE (other.fieldNode (a), nullptr);
    // Each text is wrapped correctly but is no usable rig: a document with a processing
    // instruction, a root of another name, and an unterminated tag.
    for (const char* text : { "<RIG><?x y?>t</RIG>", "<SONG/>", "<RIG" })
    {
        juce::MemoryBlock wrapped;
        juce::MemoryOutputStream out (wrapped, false);
        // The header written here is the wrapper's magic number followed by the text's length,
        // which counts the terminating zero written after the text.
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text) + 1);
        out.write (text, std::strlen (text));
        out.writeByte (0);
        out.flush();
        other.setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        EXPECT_NE (other.fieldNode (a), nullptr) << text;
    }
}

TEST_F (EngineCore, UnrelatedRebuildKeepsNodesAndSound)
{
    prepare();
    const auto a = addField ("ZUNO VELDAN", instrumentKind);
    const auto b = addField ("ZUNO SIVO", effectKind);
    addGate (audioKind, "field:" + a, "field:" + b, 0.5);
    addGate (audioKind, "field:" + b, mainOut);
    // Four blocks first let the rig settle so that the block taken as before is steady.
    render (4);
    const auto before = render();
    const auto makes = maker.makeCount;
    const auto connections = engine->graph.getConnections();

    // Renaming the rig triggers a rebuild that must find nothing to change: no product is made
    // again, the connections stay equal and the sound matches sample for sample.
    engine->rig.setProperty (keys::name, "RENAMED", nullptr);
    const auto after = render();

    EXPECT_EQ (maker.makeCount, makes);
    EXPECT_EQ (engine->graph.getConnections(), connections);
    for (int i = 0; i < before.getNumSamples(); ++i)
        ASSERT_EQ (before.getSample (0, i), after.getSample (0, i)) << i;
    EXPECT_FLOAT_EQ (after.getSample (0, 10), 0.25f);
}

TEST_F (EngineCore, LoadFailuresSayWhy)
{
    FakeSpec broken = effect ("ZUNO BROKEN");
    // A product that fails to make with an error text shows that text in upper case as its status;
    // without one the status is IT WOULD NOT OPEN.
    broken.failToMake = true;
    broken.makeError = "license missing";
    FakeSpec mute = effect ("ZUNO MUTE");
    mute.failToMake = true;
    maker.add (broken);
    maker.add (mute);
    prepare();

    const auto missing = addField ("ZUNO NOWHERE", effectKind);
    const auto wrongFormat = addField ("ZUNO SIVO", effectKind);
    // A known product asked for in a format the maker does not hold is reported the same way as a
    // product that is missing.
    field (wrongFormat).setProperty (keys::format, "AU", nullptr);
    const auto withText = addField ("ZUNO BROKEN", effectKind);
    const auto withoutText = addField ("ZUNO MUTE", effectKind);
    const auto fine = addField ("ZUNO RUMA", instrumentKind);
    render();

    EXPECT_EQ (engine->fieldStatus (missing), "NOT ON THIS COMPUTER");
    EXPECT_EQ (engine->fieldStatus (wrongFormat), "NOT ON THIS COMPUTER");
    EXPECT_EQ (engine->fieldStatus (withText), "LICENSE MISSING");
    EXPECT_EQ (engine->fieldStatus (withoutText), "IT WOULD NOT OPEN");
    EXPECT_NE (engine->fieldNode (fine), nullptr);

    // A failed product is not looked for again on every edit...
    const auto makes = maker.makeCount;
    // A rebuild caused by an unrelated edit does not ask the maker again for the products that
    // failed.
    engine->rig.setProperty (keys::name, "X", nullptr);
    render();
    EXPECT_EQ (maker.makeCount, makes);

    // ...but a change of its format or product tries again.
    field (wrongFormat).setProperty (keys::format, "VST3", nullptr);
    maker.spec ("ZUNO BROKEN")->failToMake = false;
    field (withText).setProperty (keys::product, "ZUNO SIVO", nullptr);
    render();
    EXPECT_NE (engine->fieldNode (wrongFormat), nullptr);
    EXPECT_NE (engine->fieldNode (withText), nullptr);
}

TEST_F (EngineCore, StateThatComesBackThroughUndoReachesTheProduct)
{
    prepare();
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    render();
    auto* p = productOf (a);
    p->getParameters()[0]->setValue (0.2f);
    // Stores the product's current state, holding 0.2, into the field in the rig.
    engine->captureStates();

    p->getParameters()[0]->setValue (0.9f);
    juce::MemoryBlock newer;
    p->getStateInformation (newer);
    {
        UndoSteps::Scope step (engine->steps, "SOUND");
        // Setting the state text inside a step makes that edit undoable; the product already holds
        // 0.9, so nothing changes now.
        step.set (field (a), keys::state, StateText::encode (newer));
    }
    EXPECT_EQ (p->getParameters()[0]->getValue(), 0.9f);

    // Undo puts back the text holding 0.2, and the engine pushes it into the running product
    // without making it again.
    engine->undo.undo();
    EXPECT_EQ (p->getParameters()[0]->getValue(), 0.2f);
    EXPECT_EQ (productOf (a), p); // the same instance, no reload
}

TEST_F (EngineCore, BadStateTextLeavesTheProductAtItsDefaults)
{
    prepare();
    // Each text is bad in its own way; loading any of them must still make the product, at its
    // default of 0.5.
    for (const auto* text : { "-1.x", "2000000000.x", "12.", "nonsense", "4.!!!!!!" })
    {
        SCOPED_TRACE (text);
        auto rig = makeRig ("S");
        juce::ValueTree f (keys::FIELD);
        // A fixed uid lets productOf find the field in each freshly loaded rig.
        f.setProperty (keys::uid, "aaaaaaaaaa", nullptr);
        f.setProperty (keys::product, "ZUNO RUMA", nullptr);
        f.setProperty (keys::format, "VST3", nullptr);
        f.setProperty (keys::kind, instrumentKind, nullptr);
        f.setProperty (keys::state, text, nullptr);
        f.setProperty (keys::stateFormat, "VST3", nullptr);
        rig.getChildWithName (keys::FIELDS).appendChild (f, nullptr);
        engine->loadRig (rig, "S");
        auto* p = productOf ("aaaaaaaaaa");
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameters()[0]->getValue(), 0.5f);
    }
}

TEST_F (EngineCore, MixAndLevelsReachNodesWithoutARebuild)
{
    prepare();
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto b = addField ("ZUNO SIVO", effectKind);
    addGate (audioKind, "field:" + a, mainOut);
    render();
    const auto makes = maker.makeCount;

    // Level, pan, solo, on and the master level are all set after the first render; none of them
    // leaves an update pending, so they reach the nodes without a rebuild.
    field (a).setProperty (keys::level, 0.5, nullptr);
    field (a).setProperty (keys::pan, -1.0, nullptr);
    field (b).setProperty (keys::solo, true, nullptr);
    field (a).setProperty (keys::on, false, nullptr);
    engine->rig.setProperty (keys::masterLevel, 0.25, nullptr);
    EXPECT_FALSE (engine->isUpdatePending());

    auto* node = engine->fieldNode (a);
    EXPECT_EQ (node->level.load(), 0.5f);
    EXPECT_EQ (node->pan.load(), -1.0f);
    // Field a is muted because field b is soloed, and b, the soloed one, is not muted.
    EXPECT_TRUE (node->muted.load());
    EXPECT_FALSE (node->on.load());
    EXPECT_FALSE (engine->fieldNode (b)->muted.load());
    auto* master = dynamic_cast<Master*> (engine->graph.getNodeForId (engine->masterNode)->getProcessor());
    EXPECT_EQ (master->level.load(), 0.25f);

    // A return keeps sounding under another strip's solo; values out of range are held in it.
    field (b).setProperty (keys::solo, false, nullptr);
    field (a).setProperty (keys::solo, true, nullptr);
    field (b).setProperty (keys::ret, true, nullptr);
    // An infinite level is held at 1.0 and a pan of 9.0 at 1.0.
    field (a).setProperty (keys::level, std::numeric_limits<double>::infinity(), nullptr);
    field (a).setProperty (keys::pan, 9.0, nullptr);
    EXPECT_FALSE (engine->fieldNode (b)->muted.load());
    EXPECT_FALSE (node->muted.load());
    EXPECT_EQ (node->level.load(), 1.0f);
    EXPECT_EQ (node->pan.load(), 1.0f);
    // None of the edits above made a product again.
    EXPECT_EQ (maker.makeCount, makes);
}

TEST_F (EngineCore, LineUpTurnsMillisecondsIntoSamples)
{
    // The port below is named after this output, so the hub reports it as present.
    hub.outputList = { "Synth" };
    prepare (48000.0, 512);
    const auto product = addField ("ZUNO RUMA", instrumentKind);
    const auto box = addField ("BOX", hardwareKind);
    const auto lateBox = addField ("LATE BOX", hardwareKind);
    // A hardware field's late value is taken off the lookahead before it becomes samples.
    field (box).setProperty (keys::late, 12.5, nullptr);
    field (lateBox).setProperty (keys::late, 30.0, nullptr);
    juce::ValueTree port (keys::PORT);
    port.setProperty (keys::dir, "out", nullptr);
    port.setProperty (keys::name, "Synth", nullptr);
    port.setProperty (keys::on, true, nullptr);
    port.setProperty (keys::late, 4.0, nullptr);
    engine->rig.getChildWithName (keys::PORTS).appendChild (port, nullptr);
    render();

    // At 48000 Hz a 20 ms lookahead is 960 samples: the product gets all of it, BOX gets (20 -
    // 12.5) ms = 360 samples, and LATE BOX, later than the lookahead, gets 0 rather than a
    // negative delay.
    engine->rig.setProperty (keys::lookahead, 20.0, nullptr);
    EXPECT_EQ (engine->fieldNode (product)->lateSamples.load(), 960);
    EXPECT_EQ (engine->fieldNode (box)->lateSamples.load(), 360);
    EXPECT_EQ (engine->fieldNode (lateBox)->lateSamples.load(), 0);
    auto* outlet =
        dynamic_cast<Outlet*> (engine->graph.getNodeForId (engine->outletNodes.at ("Synth"))->getProcessor());
    // The outlet's delay stays in milliseconds: 20 ms of lookahead less the port's 4 ms gives 16.
    EXPECT_EQ (outlet->delayMs.load(), 16.0);

    // With no lookahead every delay goes to zero, again with no update left pending.
    engine->rig.setProperty (keys::lookahead, 0.0, nullptr);
    EXPECT_EQ (engine->fieldNode (product)->lateSamples.load(), 0);
    EXPECT_EQ (outlet->delayMs.load(), 0.0);
    EXPECT_FALSE (engine->isUpdatePending());
}

TEST_F (EngineCore, SteadyBlocksAllocateNothing)
{
    // Interfaces of one pair and of the 16 pairs the engine takes at most, each with blocks as
    // prepared and with blocks two and a half times as long, which play in prepared-size chunks.
    // From 32 channels on the framework's graph allocates by itself in every step: its audio
    // input and output nodes each make a buffer of their 32 channels, whose list of channels is
    // allocated. That is counted apart, with the graph stepped alone through the same chunks,
    // and the engine must add nothing to it.
    struct Case
    {
        int ins, outs, length;
    };
    for (const auto& c : { Case { 2, 2, 512 }, Case { 2, 2, 1280 }, Case { 32, 32, 512 }, Case { 32, 32, 1280 },
                           Case { 32, 2, 1280 }, Case { 2, 32, 1280 } })
    {
        SCOPED_TRACE (juce::String (c.ins) + " in, " + juce::String (c.outs) + " out, blocks of "
                      + juce::String (c.length));
        // Each case builds a new engine so that its channel counts are set before prepareToPlay.
        engine.reset();
        engine = std::make_unique<Engine> (maker, hub);
        hub.inputList = { "Keys" };
        hub.outputList = { "Synth" };
        engine->setPlayConfigDetails (c.ins, c.outs, 48000.0, 512);
        engine->prepareToPlay (48000.0, 512);
        juce::ValueTree port (keys::PORT);
        port.setProperty (keys::dir, "out", nullptr);
        port.setProperty (keys::name, "Synth", nullptr);
        port.setProperty (keys::on, true, nullptr);
        port.setProperty (keys::clock, true, nullptr);
        engine->rig.getChildWithName (keys::PORTS).appendChild (port, nullptr);
        const auto a = addField ("ZUNO RUMA", instrumentKind);
        const auto b = addField ("ZUNO SIVO", effectKind);
        const auto m = addField ("ZUNO FEVA", midiProductKind);
        const auto box = addField ("BOX", hardwareKind);
        field (box).setProperty (keys::hwPort, "Synth", nullptr);
        addGate (audioKind, "field:" + a, "field:" + b);
        addGate (audioKind, "field:" + b, mainOut);
        const auto loop = addGate (audioKind, "field:" + b, "field:" + b, 0.4);
        gate (loop).setProperty (keys::loop, true, nullptr);
        // Halving the channel count gives the number of the last pair: 32 inputs give in:16, the
        // pair of channels 31 and 32, and 2 inputs give in:1.
        addGate (audioKind, "in:" + juce::String (c.ins / 2), "field:" + b); // the last pairs
        addGate (audioKind, "field:" + a, "out:" + juce::String (c.outs / 2));
        addGate (midiKind, "midiin:Keys", "field:" + m);
        addGate (midiKind, "field:" + m, "field:" + a);
        addGate (midiKind, "field:" + m, "midiout:Synth");
        addGate (audioKind, "field:" + box, mainOut);
        engine->rig.setProperty (keys::lookahead, 5.0, nullptr);
        engine->clock.togglePlay();
        settle();

        juce::AudioBuffer<float> buffer (juce::jmax (c.ins, c.outs), c.length);
        juce::MidiBuffer midi;
        auto play = [&] (int blocks) {
            for (int i = 0; i < blocks; ++i)
            {
                buffer.clear();
                engine->processBlock (buffer, midi);
            }
        };

        // The graph alone, through chunks as the engine cuts them.
        std::vector<juce::AudioBuffer<float>> chunks;
        // Cuts the block the way the engine does, into chunks of at most 512; a length of 1280
        // gives 512, 512 and 256.
        for (int start = 0; start < c.length; start += 512)
            chunks.emplace_back (buffer.getNumChannels(), juce::jmin (512, c.length - start));
        auto stepGraph = [&] (int blocks) {
            for (int i = 0; i < blocks; ++i)
                for (auto& chunk : chunks)
                {
                    chunk.clear();
                    engine->graph.processBlock (chunk, midi);
                }
        };

        // The warm-up blocks and the single graph step come before counting, so allocations made
        // once on a first block are not counted.
        play (4);
        stepGraph (1);
        long graphAlone = 0, all = 0;
        {
            AllocationCounter counter;
            stepGraph (100);
            graphAlone = counter.count();
        }
        play (1);
        {
            AllocationCounter counter;
            play (100);
            all = counter.count();
        }
        // The engine may allocate exactly as often as its graph does alone, and no more.
        EXPECT_EQ (all, graphAlone);
        EXPECT_TRUE (engine->gateProblems.empty());
    }
}

// The line-up moving while the rig plays allocates nothing on the audio thread: a plan taken
// and its delays crossfading (the lookahead moved), and a plan whose delays jump with a gate
// dug where paths now meet, the gate waiting for its moment to come in.
TEST_F (EngineCore, TheLineUpMovingAllocatesNothing)
{
    // The default prepare with 512-sample blocks, as in the buffer below.
    prepare();
    const auto effectUid = addField ("ZUNO SIVO", effectKind);
    const auto instrumentUid = addField ("ZUNO VELDAN", instrumentKind);
    addGate (audioKind, "in:1", "field:" + effectUid);
    addGate (audioKind, "field:" + effectUid, mainOut);
    engine->rig.setProperty (keys::lookahead, 20.0, nullptr);
    engine->clock.togglePlay();
    settle();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    auto counted = [&] (int blocks) {
        AllocationCounter counter;
        for (int i = 0; i < blocks; ++i)
        {
            buffer.clear();
            engine->processBlock (buffer, midi);
        }
        return counter.count();
    };
    // Warm-up blocks, left uncounted.
    counted (4);

    // Moving the lookahead while the transport runs must not allocate in the 20 blocks that
    // follow.
    engine->rig.setProperty (keys::lookahead, 50.0, nullptr);
    EXPECT_EQ (counted (20), 0);

    // A new gate from the instrument into the effect makes two paths meet at the effect, which
    // changes where the delays sit.
    engine->digGate (GateKind::audio, "field:" + instrumentUid, "field:" + effectUid);
    settle();
    counted (1); // (the graph's first block in a new order allocates its own)
    EXPECT_EQ (counted (20), 0);
    EXPECT_EQ (engine->fieldNode (effectUid)->lateSamples.load(), 0); // its delay moved to the gate before it
}

TEST_F (EngineCore, BlocksLongerThanPreparedPlayOnEveryPairInPlace)
{
    // 16 pairs in and out, blocks two and a half times as long as prepared: the transport runs on
    // through the chunks, and what comes in on a pair and goes out on one keeps its place.
    FakeSpec counter = instrument ("ZUNO POS");
    // The product's output follows the transport position, so the samples on its pair show whether
    // the transport runs on through each chunk.
    counter.sound = FakeSpec::Sound::position;
    maker.add (counter);
    engine->setPlayConfigDetails (32, 32, 48000.0, 512);
    engine->prepareToPlay (48000.0, 512);
    const auto pos = addField ("ZUNO POS", instrumentKind);
    const auto fx = addField ("ZUNO SIVO", effectKind);
    // out:16 is channels 30 and 31 counted from zero; in:16 is the same pair coming in, and out:15
    // is channels 28 and 29.
    addGate (audioKind, "field:" + pos, "out:16");
    addGate (audioKind, "in:16", "field:" + fx);
    addGate (audioKind, "field:" + fx, "out:15");
    engine->clock.togglePlay();
    settle();

    constexpr int length = 1280;
    juce::AudioBuffer<float> buffer (32, length);
    juce::MidiBuffer midi;
    // Gives every channel and every sample a value of its own, so a sample that moves or lands on
    // another channel is caught.
    auto inputAt = [] (int ch, int i) { return 0.01f * (float) (ch + 1) + 0.0001f * (float) i; };
    // Scales a sample back to a whole count, so positions can be compared as integers.
    auto positionAt = [&] (int ch, int i) { return juce::roundToInt (buffer.getSample (ch, i) * 8388608.0f); };
    int previous = -1;
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 32; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, inputAt (ch, i));
        engine->processBlock (buffer, midi);
        if (block == 0)
            continue; // the gates open and the transport starts

        SCOPED_TRACE (block);
        const auto first = positionAt (30, 0);
        if (previous >= 0)
        {
            // The first position in each block follows on from the last block's first position by
            // one block's length.
            EXPECT_EQ (first, previous + length);
        }
        previous = first;
        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (positionAt (30, i), first + i) << i;
            ASSERT_EQ (positionAt (31, i), first + i) << i;
            // What came in on channels 30 and 31 goes out, through the effect, on channels 28 and
            // 29 at the same sample index.
            ASSERT_NEAR (buffer.getSample (28, i), inputAt (30, i), 1.0e-5f) << i;
            ASSERT_NEAR (buffer.getSample (29, i), inputAt (31, i), 1.0e-5f) << i;
            // Every channel below 28 is carried by no gate and must come out silent, even though
            // it went in with values.
            for (int ch = 0; ch < 28; ++ch)
                ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << ch << " " << i;
        }
    }
}
