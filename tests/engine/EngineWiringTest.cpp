/*
 * Checks how the engine turns the rig's gates into graph connections and how it explains what it
 * cannot wire. Each test adds fields and gates through EngineFixture, renders so the graph is
 * built, and then reads the engine's gateProblems, its node maps, the graph's connections or
 * fieldStatus. The fixture's interface is stereo by default, so pair 1 is the only one present;
 * the hub's input and output lists decide which MIDI ports count as plugged in.
 */
#include "engine/EngineFixture.h"
#include "nodes/MidiGate.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

using EngineWiring = EngineFixture;

namespace
{
using Connection = juce::AudioProcessorGraph::Connection;

// True when the list holds a connection from exactly this channel of one node to exactly this
// channel of the other.
bool has (const std::vector<Connection>& all, Engine::NodeID from, int fromCh, Engine::NodeID to, int toCh)
{
    return std::find (all.begin(), all.end(), Connection { { from, fromCh }, { to, toCh } }) != all.end();
}
} // namespace

TEST_F (EngineWiring, ChecksExplainEveryRefusal)
{
    FakeSpec mono = effect ("ZUNO MONO");
    // A one-channel effect, to check that a mono source is spread onto both sides of a gate.
    mono.ins = 1;
    mono.outs = 1;
    FakeSpec deaf = effect ("ZUNO DEAF");
    // An effect with no audio outputs, which must be refused as the source of an audio gate.
    deaf.outs = 0;
    maker.add (mono);
    maker.add (deaf);
    hub.inputList = { "Keys" };
    hub.outputList = { "Synth" };
    prepare();

    const auto inst = addField ("ZUNO RUMA", instrumentKind);
    const auto fx = addField ("ZUNO SIVO", effectKind);
    const auto monoFx = addField ("ZUNO MONO", effectKind);
    const auto silent = addField ("ZUNO DEAF", effectKind);
    const auto missing = addField ("ZUNO NOWHERE", effectKind);
    const auto midi = addField ("ZUNO FEVA", midiProductKind);
    render();

    struct Case
    {
        juce::String kind, src, dst, problem;
    };
    // An empty problem means the gate is expected to wire and leave no entry in gateProblems; the
    // other texts are the engine's exact wording.
    const Case cases[] {
        { audioKind, "field:" + inst, mainOut, "" },
        { audioKind, "field:" + silent, mainOut, "DEAF HAS NO AUDIO OUT" },
        { audioKind, "field:" + fx, "field:" + inst, "RUMA TAKES NO AUDIO IN" },
        { audioKind, "field:" + fx, "field:" + fx + ":side", "SIVO HAS NO SIDE CHAIN" },
        { audioKind, "field:" + missing, mainOut, "NOWHERE IS NOT ON THIS COMPUTER" },
        { audioKind, "in:2", "field:" + fx, "THE INTERFACE HAS NO INPUTS 3-4" },
        { audioKind, "field:" + fx, "out:2", "THE INTERFACE HAS NO OUTPUTS 3-4" },
        { audioKind, mainOut, "field:" + fx, "THE INTERFACE HAS NO OUTPUTS 1-2" },
        { audioKind, "in:1", "in:1", "THE INTERFACE HAS NO INPUTS 1-2" },
        { audioKind, "midiin:all", mainOut, "NOT A PLACE FOR AUDIO" },
        { audioKind, "field:" + monoFx, "field:" + fx, "" },
        { midiKind, everyMidiIn, "field:" + inst, "" },
        { midiKind, "midiin:Keys", "field:" + midi, "" },
        { midiKind, "midiin:Gone", "field:" + inst, "MIDI IN Gone IS OFF OR UNPLUGGED" },
        { midiKind, "field:" + midi, "midiout:Synth", "MIDI OUT Synth IS OFF OR UNPLUGGED" },
        { midiKind, "field:" + inst, "field:" + midi, "RUMA SENDS NO MIDI" },
        { midiKind, "field:" + midi, "field:" + fx, "SIVO TAKES NO MIDI" },
        { midiKind, "in:1", "field:" + inst, "NOT A PLACE FOR MIDI" },
        { midiKind, "field:" + midi, "midiin:Keys", "MIDI IN Keys IS OFF OR UNPLUGGED" },
    };

    std::vector<juce::String> uids;
    for (const auto& c : cases)
        uids.push_back (addGate (c.kind, c.src, c.dst));
    render();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].src + " > " + cases[i].dst);
        const auto it = engine->gateProblems.find (uids[i]);
        // A gate with no entry compares as an empty string, so the cases that are fine are checked
        // the same way as the refusals.
        EXPECT_EQ (it == engine->gateProblems.end() ? juce::String() : it->second, cases[i].problem);
    }
}

TEST_F (EngineWiring, PlanLandsOnTheRightChannels)
{
    FakeSpec mono = effect ("ZUNO MONO");
    mono.ins = 1;
    mono.outs = 1;
    maker.add (mono);
    prepare();

    const auto monoFx = addField ("ZUNO MONO", effectKind);
    const auto fx = addField ("ZUNO SIVO", effectKind);
    const auto box = addField ("BOX", hardwareKind);
    const auto g1 = addGate (audioKind, "field:" + monoFx, "field:" + fx);
    const auto g2 = addGate (audioKind, "field:" + fx, mainOut);
    render();

    const auto all = engine->graph.getConnections();
    // The node maps are keyed by field or gate uid.
    const auto monoNode = engine->fieldNodes.at (monoFx).node;
    const auto fxNode = engine->fieldNodes.at (fx).node;
    const auto gate1 = engine->gateNodes.at (g1).node;
    const auto gate2 = engine->gateNodes.at (g2).node;

    // A mono source feeds both sides of the gate.
    EXPECT_TRUE (has (all, monoNode, 0, gate1, 0));
    // The mono effect's only channel, 0, reaches both channels of the gate.
    EXPECT_TRUE (has (all, monoNode, 0, gate1, 1));
    EXPECT_TRUE (has (all, gate1, 0, fxNode, 0));
    EXPECT_TRUE (has (all, gate1, 1, fxNode, 1));
    // The main out lands on the master, and the master on the interface.
    EXPECT_TRUE (has (all, gate2, 0, engine->masterNode, 0));
    EXPECT_TRUE (has (all, gate2, 1, engine->masterNode, 1));
    EXPECT_TRUE (has (all, engine->masterNode, 0, engine->outNode, 0));
    EXPECT_TRUE (has (all, engine->masterNode, 1, engine->outNode, 1));
    // A box hears its interface pair.
    const auto boxNode = engine->fieldNodes.at (box).node;
    // A hardware field with no pair set takes channels 0 and 1 of the interface input.
    EXPECT_TRUE (has (all, engine->inNode, 0, boxNode, 0));
    EXPECT_TRUE (has (all, engine->inNode, 1, boxNode, 1));

    // A rebuild that changes nothing touches no connection; a loop replaces the gate's node.
    engine->rig.setProperty (keys::name, "SAME", nullptr);
    render();
    EXPECT_EQ (engine->graph.getConnections(), all);
    // Turning the gate into a loop gives it a node of another kind, and a second node whose uid is
    // set.
    gate (g1).setProperty (keys::loop, true, nullptr);
    render();
    EXPECT_EQ (engine->gateNodes.at (g1).kind, "loop");
    EXPECT_NE (engine->gateNodes.at (g1).second.uid, 0u);
}

TEST_F (EngineWiring, FieldStatusTellsWhyAFieldIsSilent)
{
    hub.outputList = { "Synth" };
    prepare();
    const auto off = addField ("ZUNO RUMA", instrumentKind);
    field (off).setProperty (keys::on, false, nullptr);
    const auto lonely = addField ("ZUNO VELDAN", instrumentKind);
    const auto midi = addField ("ZUNO FEVA", midiProductKind);
    const auto unplugged = addField ("BOX", hardwareKind);
    // A hardware field on a port the hub does not list reports the unplugged port even though the
    // field is also off.
    field (unplugged).setProperty (keys::hwPort, "Gone", nullptr);
    field (unplugged).setProperty (keys::on, false, nullptr);
    const auto farPair = addField ("BOX", hardwareKind);
    field (farPair).setProperty (keys::hwPair, 2, nullptr);
    const auto late = addField ("BOX", hardwareKind);
    // With a 10 ms lookahead, 10.5 ms of lateness gives no status, while 10.6 ms is reported with
    // 11 ms as the lookahead to raise to.
    field (late).setProperty (keys::late, 10.6, nullptr);
    const auto justInTime = addField ("BOX", hardwareKind);
    field (justInTime).setProperty (keys::late, 10.5, nullptr);
    addGate (audioKind, "field:" + justInTime, mainOut);
    engine->rig.setProperty (keys::lookahead, 10.0, nullptr);
    render();

    EXPECT_EQ (engine->fieldStatus (off), "OFF  (EVERY SETTING STAYS)");
    EXPECT_EQ (engine->fieldStatus (lonely), "NO GATE OPEN: ITS WATER GOES NOWHERE");
    // A MIDI product with no gate shows no status, unlike the lone instrument above.
    EXPECT_EQ (engine->fieldStatus (midi), "");
    EXPECT_EQ (engine->fieldStatus (unplugged), "MIDI OUT Gone IS UNPLUGGED");
    EXPECT_EQ (engine->fieldStatus (farPair), "THE INTERFACE HAS NO INPUTS 3-4");
    EXPECT_EQ (engine->fieldStatus (late), "LATER THAN THE LOOKAHEAD: RAISE IT TO 11 ms (THE RIVER)");
    EXPECT_EQ (engine->fieldStatus (justInTime), "");
    // An unknown uid gives an empty status.
    EXPECT_EQ (engine->fieldStatus ("nobody"), "");
}

TEST_F (EngineWiring, RemovingAMidiGateEndsTheNotesItSent)
{
    hub.inputList = { "Keys" };
    prepare();
    const auto synth = addField ("ZUNO RUMA", instrumentKind);
    const auto g = addGate (midiKind, "midiin:Keys", "field:" + synth);
    render();
    // Delivers a note-on for note 60 on the Keys port; the product records it with status byte
    // 0x90.
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    render();
    auto* p = productOf (synth);
    ASSERT_EQ (p->eventCount.load(), 1);
    EXPECT_EQ (p->events[0].bytes[0], 0x90);

    engine->rig.getChildWithName (keys::GATES).removeChild (gate (g), nullptr);
    render (3);
    // The note-off for note 60 reaches the product only after rendering and the timer both run
    // once the gate is removed.
    engine->timerCallback();
    ASSERT_EQ (p->eventCount.load(), 2);
    EXPECT_EQ (p->events[1].bytes[0], 0x80);
    EXPECT_EQ (p->events[1].bytes[1], 60);
}
