/*
 * Exercises how the engine handles MIDI from the fake port hub: which ports become river and
 * outlet nodes and are listened to, how notes reach products through a named port or the
 * every-input gate, that a rebuild keeps a note-off, how controllers, program changes and key
 * captures wait for the message thread, and how a followed clock's tempo is written to the rig.
 * Each test drives the engine by hand on the test thread with prepare, render and timerCallback.
 */
#include "engine/EngineFixture.h"
#include "support/PartsInside.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// An engine whose controller hook records what the timer hands it.
class RecordingEngine : public EngineFixture
{
protected:
    // Runs after the fixture's constructor and before each test body, so the hub lists three
    // inputs and one output before prepare.
    void SetUp() override
    {
        hub.inputList = { "Keys", "Pads", "Clock" };
        hub.outputList = { "Synth" };
    }
};
} // namespace

using EngineMidi = RecordingEngine;

TEST_F (EngineMidi, PortsOnAndOffDecideRiverNodesAndListening)
{
    prepare();
    // Four river-in nodes: one per input plus the "all" node.
    EXPECT_EQ (engine->riverInNodes.size(), 4u); // the three inputs and "all"
    EXPECT_TRUE (engine->outletNodes.empty());   // outputs are off until switched on
    EXPECT_EQ (hub.listening(), juce::StringArray ({ "Keys", "Pads", "Clock" }));

    // A port entry with on set to false switches the Pads input off.
    juce::ValueTree off (keys::PORT);
    off.setProperty (keys::dir, "in", nullptr);
    off.setProperty (keys::name, "Pads", nullptr);
    off.setProperty (keys::on, false, nullptr);
    engine->rig.getChildWithName (keys::PORTS).appendChild (off, nullptr);
    engine->rig.setProperty (keys::follow, "Clock", nullptr);
    juce::ValueTree on (keys::PORT);
    on.setProperty (keys::dir, "out", nullptr);
    on.setProperty (keys::name, "Synth", nullptr);
    on.setProperty (keys::on, true, nullptr);
    engine->rig.getChildWithName (keys::PORTS).appendChild (on, nullptr);
    render();

    EXPECT_EQ (engine->riverInNodes.count ("Pads"), 0u);
    EXPECT_EQ (engine->outletNodes.count ("Synth"), 1u);
    EXPECT_EQ (hub.listening(), juce::StringArray ({ "Keys", "Clock" }));

    // A followed port is listened to even while it is off.
    off.setProperty (keys::name, "Clock", nullptr);
    render();
    EXPECT_TRUE (hub.listening().contains ("Clock"));
    EXPECT_EQ (engine->riverInNodes.count ("Clock"), 0u);
}

TEST_F (EngineMidi, NotesReachProductsThroughTheirPortAndEveryMidiIn)
{
    prepare();
    const auto viaPort = addField ("ZUNO RUMA", instrumentKind);
    const auto viaAll = addField ("ZUNO VELDAN", instrumentKind);
    // One field hears only Keys, the other every MIDI input.
    addGate (midiKind, "midiin:Keys", "field:" + viaPort);
    addGate (midiKind, everyMidiIn, "field:" + viaAll);
    render();

    hub.deliver ("Keys", juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90));
    hub.deliver ("Pads", juce::MidiMessage::noteOn (1, 36, (juce::uint8) 90));
    // Of these four, only the two notes count: the Keys note reaches both fields, the Pads note
    // only the every-input field, while the clock byte and the message handed in as "all" reach
    // neither, giving counts of 1 and 2.
    hub.deliver ("Keys", juce::MidiMessage::midiClock());
    hub.onMidi ("all", juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
    render();

    EXPECT_EQ (productOf (viaPort)->eventCount.load(), 1);
    EXPECT_EQ (productOf (viaAll)->eventCount.load(), 2);
    // The second event at the every-input field is the Pads note, number 36.
    EXPECT_EQ (productOf (viaAll)->events[1].bytes[1], 36);
}

TEST_F (EngineMidi, ARebuildNeverDropsANoteOff)
{
    prepare();
    const auto synth = addField ("ZUNO RUMA", instrumentKind);
    addGate (midiKind, "midiin:Keys", "field:" + synth);
    render();
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    render();

    // The note-off arrives while the rebuild that an edit caused is under way.
    hub.whileOpening = [this] { hub.deliver ("Keys", juce::MidiMessage::noteOff (1, 60)); };
    juce::ValueTree port (keys::PORT);
    port.setProperty (keys::dir, "out", nullptr);
    port.setProperty (keys::name, "Synth", nullptr);
    port.setProperty (keys::on, true, nullptr);
    engine->rig.getChildWithName (keys::PORTS).appendChild (port, nullptr);
    settle();
    ASSERT_EQ (hub.openCount, 1);
    render();

    auto* p = productOf (synth);
    ASSERT_EQ (p->eventCount.load(), 2);
    // Two events: the earlier note-on, then the note-off with status 0x80.
    EXPECT_EQ (p->events[1].bytes[0] & 0xf0, 0x80);
}

TEST_F (EngineMidi, ControllersWaitInAFifoOf512Slots)
{
    std::vector<std::array<int, 3>> handled;
    prepare();
    for (int i = 0; i < 600; ++i)
        hub.deliver ("Keys", juce::MidiMessage::controllerEvent (1 + i % 16, i % 128, i % 100));
    EXPECT_EQ (ControllerInputInside::fifo (engine->controllers).getNumReady(), 511);

    int start1, size1, start2, size2;
    ControllerInputInside::fifo (engine->controllers).prepareToRead (511, start1, size1, start2, size2);
    // The oldest slot holds the first message, i = 0: channel 1, controller 0.
    EXPECT_EQ (ControllerInputInside::channelAt (engine->controllers, start1), 1);
    EXPECT_EQ (ControllerInputInside::controllerAt (engine->controllers, start1), 0);
    // Finishing a read of zero consumes nothing, so timerCallback still finds all 511 and empties
    // the fifo.
    ControllerInputInside::fifo (engine->controllers).finishedRead (0);

    engine->timerCallback();
    EXPECT_EQ (ControllerInputInside::fifo (engine->controllers).getNumReady(), 0);
}

TEST_F (EngineMidi, LearnedControllersAreHeldBackFromTheRig)
{
    prepare();
    const auto synth = addField ("ZUNO RUMA", instrumentKind);
    addGate (midiKind, everyMidiIn, "field:" + synth);
    juce::ValueTree link (keys::LINK);
    link.setProperty (keys::channel, 1, nullptr);
    link.setProperty (keys::cc, 7, nullptr);
    link.setProperty (keys::target, "master", nullptr);
    engine->rig.getChildWithName (keys::LEARN).appendChild (link, nullptr);
    render();

    // Only controller 8 on channel 1 reaches the product; the learned one and the channel 13 one
    // are held back from the rig.
    hub.deliver ("Keys", juce::MidiMessage::controllerEvent (1, 7, 100)); // learned
    hub.deliver ("Keys", juce::MidiMessage::controllerEvent (13, 20, 1)); // the controller's map
    hub.deliver ("Keys", juce::MidiMessage::controllerEvent (1, 8, 100)); // free
    render();

    auto* p = productOf (synth);
    ASSERT_EQ (p->eventCount.load(), 1);
    EXPECT_EQ (p->events[0].bytes[1], 8);
    EXPECT_EQ (ControllerInputInside::fifo (engine->controllers).getNumReady(),
               3); // all of them still reach the message thread
}

TEST_F (EngineMidi, ProgramChangesAndKeysAreHandedOverLatestFirst)
{
    prepare();
    hub.deliver ("Keys", juce::MidiMessage::programChange (1, 3));
    // Only the latest program change waits; timerCallback hands it over and resets the slot to -1.
    hub.deliver ("Pads", juce::MidiMessage::programChange (1, 5));
    EXPECT_EQ (ControllerInputInside::pendingProgram (engine->controllers), 5);
    engine->timerCallback();
    EXPECT_EQ (ControllerInputInside::pendingProgram (engine->controllers), -1);

    int caught = -1, calls = 0;
    // With no one waiting, a note-on is not kept as the next key.
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100)); // nobody waits
    EXPECT_EQ (ControllerInputInside::nextKeyNote (engine->controllers), -1);
    engine->controllers.awaitNextKey ([&] (int note) {
        caught = note;
        ++calls;
    });
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 41, (juce::uint8) 0)); // velocity 0 is no key
    EXPECT_EQ (ControllerInputInside::nextKeyNote (engine->controllers), -1);
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 42, (juce::uint8) 100));
    // Two timer calls still run the callback once, with note 42.
    engine->timerCallback();
    engine->timerCallback();
    EXPECT_EQ (caught, 42);
    EXPECT_EQ (calls, 1);
}

TEST_F (EngineMidi, FollowedTempoIsWrittenOnlyWhenItMoves)
{
    engine->rig.setProperty (keys::follow, "Clock", nullptr);
    prepare();
    // A clock tempo 0.05 away from the tree's is left out of the tree; one 0.2 away is written.
    for (auto [tree, clockTempo, written] : { std::tuple { 121.35, 121.4, false }, std::tuple { 121.2, 121.4, true } })
    {
        engine->rig.setProperty (keys::tempo, tree, nullptr);
        engine->clock.tempo = clockTempo;
        engine->timerCallback();
        EXPECT_EQ ((double) engine->rig[keys::tempo], written ? clockTempo : tree);
    }

    // While an outside clock ticks, a rebuild leaves its tempo alone.
    engine->clock.tempo = 133.0;
    // A clock position of 4 beats marks the outside clock as ticking; the name change then forces
    // a rebuild, which must keep 133 rather than the tree's 90.
    engine->clock.clockBeats = 4.0;
    engine->rig.setProperty (keys::tempo, 90.0, nullptr);
    engine->clock.tempo = 133.0;
    engine->rig.setProperty (keys::name, "REBUILD", nullptr);
    render();
    EXPECT_EQ (engine->clock.tempo.load(), 133.0);
}

TEST_F (EngineMidi, NothingReachesTheRigBeforeTheEngineIsPrepared)
{
    const auto synth = addField ("ZUNO RUMA", instrumentKind);
    addGate (midiKind, everyMidiIn, "field:" + synth);
    settle();
    // Marks Keys as listened to by hand, since no prepare has yet run.
    hub.listenHistory.push_back ({ "Keys" });
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    hub.deliver ("Keys", juce::MidiMessage::controllerEvent (1, 1, 1));
    EXPECT_EQ (ControllerInputInside::fifo (engine->controllers).getNumReady(), 1);
    prepare();
    render();
    // The controller was queued for the message thread, yet the note delivered before prepare
    // never reaches the product.
    EXPECT_EQ (productOf (synth)->eventCount.load(), 0);
}
