#include "catalog/Devices.h"
#include "catalog/NoPorts.h"
#include "catalog/PortSink.h"
#include "fakes/FakeMidiSystem.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using test::FakeMidiSystem;

namespace
{
struct Heard
{
    juce::String port;
    int note = 0;
};

// Devices over made-up ports, with a handler that writes down what it hears.
struct Rig
{
    explicit Rig (std::vector<FakeMidiSystem::Port> ins, std::vector<FakeMidiSystem::Port> outs = {})
    {
        state->ins = std::move (ins);
        state->outs = std::move (outs);
        devices = std::make_unique<Devices> (std::make_unique<FakeMidiSystem> (state));
        devices->onMidi = [this] (const juce::String& port, const juce::MidiMessage& m) {
            heard.push_back ({ port, m.getNoteNumber() });
        };
    }

    FakeMidiSystem::Input* live (const juce::String& id) const
    {
        const auto it = state->liveInputs.find (id);
        return it == state->liveInputs.end() ? nullptr : it->second;
    }

    std::shared_ptr<FakeMidiSystem::State> state = std::make_shared<FakeMidiSystem::State>();
    std::unique_ptr<Devices> devices;
    std::vector<Heard> heard;
};

const auto note = [] (int n) { return juce::MidiMessage::noteOn (1, n, (juce::uint8) 100); };

// Waits for the sending thread, for a good while at most.
bool waitForSent (FakeMidiSystem::State& state, size_t count)
{
    for (int i = 0; i < 2000 && state.sentCount() < count; ++i)
        juce::Thread::sleep (1);
    return state.sentCount() >= count;
}
} // namespace

TEST (Devices, ListenKeepsExactlyTheNamedInputsOpen)
{
    Rig rig ({ { "Keys", "k" }, { "Pads", "p" }, { "keys", "lower" }, { "Drums", "d" } });
    EXPECT_EQ (rig.devices->inputs(), juce::StringArray ({ "Keys", "Pads", "keys", "Drums" }));

    rig.devices->listen ({ "Keys", "Pads", "Nowhere" });
    EXPECT_EQ (rig.state->openedIds, juce::StringArray ({ "k", "p" }));
    auto* keys = rig.live ("k");
    auto* pads = rig.live ("p");
    ASSERT_NE (keys, nullptr);
    ASSERT_NE (pads, nullptr);
    EXPECT_TRUE (keys->started);

    // The same names again: nothing is reopened.
    rig.devices->listen ({ "Pads", "Keys" });
    EXPECT_EQ (rig.state->openedIds.size(), 2);
    EXPECT_EQ (rig.live ("k"), keys);

    // A name that differs only in case is another port; Keys goes, Pads stays as it is.
    rig.devices->listen ({ "Pads", "KEYS" });
    EXPECT_EQ (rig.live ("k"), nullptr);
    EXPECT_EQ (rig.live ("lower"), nullptr);
    EXPECT_EQ (rig.live ("p"), pads);
    EXPECT_EQ (rig.state->openedIds.size(), 2);

    rig.devices->listen ({});
    EXPECT_TRUE (rig.state->liveInputs.empty());
}

// A port unplugged while it is still wanted (a followed port is listened to even when the system
// no longer lists it) is closed, and opened afresh when it is plugged in again under its name.
TEST (Devices, APortUnpluggedAndPluggedInAgainIsOpenedAgain)
{
    Rig rig (std::vector<FakeMidiSystem::Port> { { "Keys", "k1" } });
    rig.devices->listen ({ "Keys" });
    ASSERT_NE (rig.live ("k1"), nullptr);

    rig.state->ins.clear();
    rig.devices->listen ({ "Keys" });
    EXPECT_EQ (rig.live ("k1"), nullptr);

    rig.state->ins = { { "Keys", "k2" } };
    rig.devices->listen ({ "Keys" });
    ASSERT_NE (rig.live ("k2"), nullptr);
    EXPECT_TRUE (rig.state->play ("k2", note (60)));
    ASSERT_EQ (rig.heard.size(), 1u);
    EXPECT_EQ (rig.heard[0].port, "Keys");
}

TEST (Devices, MessagesArriveUnderThePortNameOnlyWhileListened)
{
    // Two ports share a name; the first does not open, so the second serves it.
    Rig rig ({ { "Twin", "t1", false }, { "Twin", "t2" }, { "Solo", "s" } });
    EXPECT_EQ (rig.devices->inputs(), juce::StringArray ({ "Twin", "Twin", "Solo" }));

    rig.devices->listen ({ "Twin", "Solo" });
    EXPECT_EQ (rig.state->openedIds, juce::StringArray ({ "t1", "t2", "s" }));
    EXPECT_TRUE (rig.state->play ("t2", note (60)));
    EXPECT_TRUE (rig.state->play ("s", note (61)));
    ASSERT_EQ (rig.heard.size(), 2u);
    EXPECT_EQ (rig.heard[0].port, "Twin");
    EXPECT_EQ (rig.heard[0].note, 60);
    EXPECT_EQ (rig.heard[1].port, "Solo");

    // Without a handler a message is dropped.
    rig.devices->onMidi = nullptr;
    EXPECT_TRUE (rig.state->play ("s", note (62)));
    EXPECT_EQ (rig.heard.size(), 2u);

    // Going away closes every input.
    rig.devices.reset();
    EXPECT_TRUE (rig.state->liveInputs.empty());
}

TEST (Devices, OpenGivesASinkForTheFirstOutputOfThatNameThatOpens)
{
    Rig rig ({}, { { "Synth", "s1", false }, { "Synth", "s2" }, { "Lights", "l" } });
    EXPECT_EQ (rig.devices->outputs(), juce::StringArray ({ "Synth", "Synth", "Lights" }));

    EXPECT_EQ (rig.devices->open ("Nowhere"), nullptr);
    EXPECT_EQ (rig.devices->open ("synth"), nullptr);
    EXPECT_TRUE (rig.state->openedIds.isEmpty());

    auto sink = rig.devices->open ("Synth");
    ASSERT_NE (sink, nullptr);
    EXPECT_EQ (rig.state->openedIds, juce::StringArray ({ "s1", "s2" }));
    EXPECT_EQ (rig.state->outputsAlive, 1);

    // Each call is a sink of its own.
    auto second = rig.devices->open ("Synth");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (rig.state->outputsAlive, 2);
    second.reset();
    EXPECT_EQ (rig.state->outputsAlive, 1);
}

TEST (PortSink, SendsEachEventAtItsMomentAndQueuesWithoutAllocating)
{
    Rig rig ({}, { { "Synth", "s" } });
    auto sink = rig.devices->open ("Synth");
    ASSERT_NE (sink, nullptr);

    juce::MidiBuffer block;
    block.addEvent (note (60), 0);
    block.addEvent (note (61), 480); // 10 ms into a 48 kHz block
    block.addEvent (juce::MidiMessage::createSysExMessage ("0123456789abcdef", 16), 48);

    double before = 0, after = 0;
    long allocations = 0;
    {
        test::AllocationCounter counter;
        before = juce::Time::getMillisecondCounterHiRes();
        sink->send (block, 48000.0, 20.0);
        after = juce::Time::getMillisecondCounterHiRes();
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);

    ASSERT_TRUE (waitForSent (*rig.state, 3));
    std::lock_guard<std::mutex> g (rig.state->lock);
    ASSERT_EQ (rig.state->sent.size(), 3u);
    const auto& sent = rig.state->sent;
    EXPECT_EQ (sent[0].getNoteNumber(), 60);
    EXPECT_TRUE (sent[1].isSysEx());
    EXPECT_EQ (sent[1].getSysExDataSize(), 16);
    EXPECT_EQ (sent[2].getNoteNumber(), 61);

    // Each is due at the moment of the call plus the delay plus its place in the block.
    const double offsets[] = { 20.0, 21.0, 30.0 };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_GE (sent[i].getTimeStamp(), before + offsets[i] - 1.0e-6);
        EXPECT_LE (sent[i].getTimeStamp(), after + offsets[i] + 1.0e-6);
        EXPECT_GE (rig.state->sentAt[i], sent[i].getTimeStamp() - 1.0); // not before its time
    }
}

// The delay lowered from 20 ms to none between a short note's on and its off: the off waits for
// the on, so the synth never hears it first and keeps no note.
TEST (PortSink, EventsLeaveInTheOrderTheyWereSent)
{
    Rig rig ({}, { { "Synth", "s" } });
    auto sink = rig.devices->open ("Synth");
    ASSERT_NE (sink, nullptr);

    juce::MidiBuffer on, off;
    on.addEvent (note (60), 0);
    off.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), 0);
    sink->send (on, 48000.0, 20.0);
    sink->send (off, 48000.0, 0.0);

    ASSERT_TRUE (waitForSent (*rig.state, 2));
    std::lock_guard<std::mutex> g (rig.state->lock);
    ASSERT_EQ (rig.state->sent.size(), 2u);
    EXPECT_TRUE (rig.state->sent[0].isNoteOn());
    EXPECT_TRUE (rig.state->sent[1].isNoteOff());
}

TEST (PortSink, AFullQueueDropsTheRestAndClosingSendsWhatStillWaits)
{
    Rig rig ({}, { { "Synth", "s" } });
    auto sink = rig.devices->open ("Synth");
    ASSERT_NE (sink, nullptr);

    // Far more than the queue holds, due in a minute: nothing waits, nothing allocates.
    juce::MidiBuffer block;
    for (int i = 0; i < 8000; ++i)
        block.addEvent (note (i % 128), i % 512);
    long allocations = 0;
    {
        test::AllocationCounter counter;
        sink->send (block, 48000.0, 60000.0);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (rig.state->sentCount(), 0u);

    // Closing the sink lets nothing hang: what was queued goes out at once, in time order.
    sink.reset();
    EXPECT_EQ (rig.state->outputsAlive, 0);
    std::lock_guard<std::mutex> g (rig.state->lock);
    const auto fits = (size_t) (PortSink::queueBytes / (16 + 3));
    EXPECT_GE (rig.state->sent.size(), fits - 1);
    EXPECT_LT (rig.state->sent.size(), 8000u);
    for (size_t i = 1; i < rig.state->sent.size(); ++i)
        EXPECT_LE (rig.state->sent[i - 1].getTimeStamp(), rig.state->sent[i].getTimeStamp());
}

TEST (NoPorts, HasNoPortsAndOpensNothing)
{
    NoPorts hub;
    bool called = false;
    hub.onMidi = [&] (const juce::String&, const juce::MidiMessage&) { called = true; };
    EXPECT_TRUE (hub.inputs().isEmpty());
    EXPECT_TRUE (hub.outputs().isEmpty());
    hub.listen ({ "Keys" });
    EXPECT_TRUE (hub.inputs().isEmpty());
    EXPECT_EQ (hub.open ("Synth"), nullptr);
    EXPECT_FALSE (called);
}
