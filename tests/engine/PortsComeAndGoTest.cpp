/*
 * Drives the engine through changes in the fake port hub's lists of MIDI ports. Each step edits
 * the lists, sleeps past the read interval, fires the engine's timer by hand and renders. It then
 * checks which input and output nodes exist, which inputs the hub listens to and where a played
 * key arrives. The first test walks a table of plug and unplug steps and then requires the rig
 * tree, field nodes and undo history to be unchanged. The second swaps the device behind one input
 * name through a fake MIDI system.
 */
#include "catalog/Devices.h"
#include "engine/EngineFixture.h"
#include "fakes/FakeMidiSystem.h"

#include <functional>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class PortsComeAndGo : public EngineFixture
{
protected:
    // Sets only the hub's starting lists, one input and one output; each test builds its own rig
    // and calls prepare itself.
    void SetUp() override
    {
        hub.inputList = { "Keys" };
        hub.outputList = { "Synth" };
    }

    // Appends a switched-on PORT entry, with its direction ("in" or "out") and name, to the rig's
    // PORTS list, with no undo manager.
    void portOn (const juce::String& dir, const juce::String& name)
    {
        juce::ValueTree port (keys::PORT);
        port.setProperty (keys::dir, dir, nullptr);
        port.setProperty (keys::name, name, nullptr);
        port.setProperty (keys::on, true, nullptr);
        engine->rig.getChildWithName (keys::PORTS).appendChild (port, nullptr);
    }

    // The engine's timer once the port lists are due to be read again, and what it set off.
    void portListsRead()
    {
        // Sleeps 20 ms past PortWatch::readEveryMs so that the read is due when the timer callback
        // is called directly, without waiting for the message loop. It then renders a block.
        juce::Thread::sleep ((int) PortWatch::readEveryMs + 20);
        static_cast<juce::Timer&> (*engine).timerCallback();
        render();
    }

    static std::string text (const juce::StringArray& list) { return list.joinIntoString (", ").toStdString(); }

    // Returns the map's keys in its own sorted order, so the result can be compared as text.
    static juce::StringArray names (const std::map<juce::String, Engine::NodeID>& nodes)
    {
        juce::StringArray out;
        for (const auto& entry : nodes)
            out.add (entry.first);
        return out;
    }

    // Where a key played on an input arrives: the outputs whose sinks send it, and "RUMA" when
    // it reaches the product through EVERY MIDI IN.
    juce::StringArray reached (const juce::String& input, const juce::String& synth)
    {
        // Only sends logged from this point on are counted, so traffic from earlier steps is not
        // mixed in.
        const auto before = hub.log->sent.size();
        productOf (synth)->clearEvents();
        hub.deliver (input, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        hub.deliver (input, juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));
        render (2);
        juce::StringArray out;
        for (auto i = before; i < hub.log->sent.size(); ++i)
            if ((hub.log->sent[i].bytes[0] & 0xF0) == 0x90)
                out.addIfNotAlreadyThere (hub.log->sent[i].port);
        // The product counts as reached if any event landed in it since clearEvents.
        if (productOf (synth)->eventCount.load() > 0)
            out.add ("RUMA");
        // Sorted case-sensitively so the result does not depend on send order, e.g. "Box, Late,
        // RUMA, Synth".
        out.sort (false);
        return out;
    }
};
} // namespace

// Ports that appear, go and come back, in and out and a box's, are followed at the next read of
// the port lists, with no step in the history and the rig as it was.
TEST_F (PortsComeAndGo, EachIsListenedToRoutedAndOpenedAgainAtTheNextRead)
{
    prepare();
    portOn ("out", "Synth");
    portOn ("out", "Late");
    const auto synth = addField ("ZUNO RUMA", instrumentKind);
    const auto box = addField ("ZUNO BOX", hardwareKind);
    field (box).setProperty (keys::hwPort, "Box", nullptr);
    // Keys goes to two output ports and to the box's field, while every MIDI input goes to the
    // product. "Late" and "Box" are not in the hub's lists yet, so those routes carry nothing
    // until they are plugged in.
    addGate (midiKind, "midiin:Keys", "midiout:Synth");
    addGate (midiKind, "midiin:Keys", "midiout:Late");
    addGate (midiKind, "midiin:Keys", "field:" + box);
    addGate (midiKind, everyMidiIn, "field:" + synth);
    render();
    const auto rigBefore = engine->rig.toXmlString();
    auto* const boxNode = engine->fieldNode (box);
    auto* const synthNode = engine->fieldNode (synth);

    // Per step: the change made to the hub's lists, the expected input nodes, the expected output
    // nodes, and where a key played on Keys and on Pads arrives.
    struct Step
    {
        const char* name;
        std::function<void()> change;
        juce::StringArray rivers, outlets;
        juce::StringArray fromKeys, fromPads;
    };
    // Pads has no gate of its own, so it reaches only the product through everyMidiIn. "all" stays
    // among the input nodes in every step, whichever ports are present.
    const std::vector<Step> steps {
        { "at the start", [] {}, { "Keys", "all" }, { "Synth" }, { "RUMA", "Synth" }, {} },
        { "a keyboard plugged in",
          [this] { hub.inputList.add ("Pads"); },
          { "Keys", "Pads", "all" },
          { "Synth" },
          { "RUMA", "Synth" },
          { "RUMA" } },
        { "an output and a box's port plugged in",
          [this] {
              hub.outputList.addArray ({ "Late", "Box" });
          },
          { "Keys", "Pads", "all" },
          { "Late", "Synth" },
          { "Box", "Late", "RUMA", "Synth" },
          { "RUMA" } },
        { "all of them unplugged",
          [this] {
              for (const auto* name : { "Pads", "Synth", "Late", "Box" })
                  hub.unplug (name);
          },
          { "Keys", "all" },
          {},
          { "RUMA" },
          {} },
        { "all of them back",
          [this] {
              hub.inputList.add ("Pads");
              hub.outputList.addArray ({ "Synth", "Late", "Box" });
          },
          { "Keys", "Pads", "all" },
          { "Late", "Synth" },
          { "Box", "Late", "RUMA", "Synth" },
          { "RUMA" } },
        { "all of them unplugged and plugged back within one read",
          [this] {
              // The lists end up as they were before the step, so a replug within one read must
              // give the same results as a full unplug and replug over two reads.
              for (const auto* name : { "Pads", "Synth", "Late", "Box" })
                  hub.unplug (name);
              hub.inputList.add ("Pads");
              hub.outputList.addArray ({ "Synth", "Late", "Box" });
          },
          { "Keys", "Pads", "all" },
          { "Late", "Synth" },
          { "Box", "Late", "RUMA", "Synth" },
          { "RUMA" } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        portListsRead();
        EXPECT_EQ (text (names (engine->riverInNodes)), text (step.rivers));
        EXPECT_EQ (text (names (engine->outletNodes)), text (step.outlets));
        auto listened = hub.listening(), expected = step.rivers;
        listened.sort (false);
        // The hub is only asked to listen to named inputs, so "all" is taken out of the expected
        // list.
        expected.removeString ("all");
        EXPECT_EQ (text (listened), text (expected));
        EXPECT_EQ (text (reached ("Keys", synth)), text (step.fromKeys));
        EXPECT_EQ (text (reached ("Pads", synth)), text (step.fromPads));
    }
    // After all steps the rig's saved tree is identical and nothing was pushed to the undo
    // history.
    EXPECT_EQ (engine->rig.toXmlString(), rigBefore);
    EXPECT_EQ (engine->fieldNode (box), boxNode); // the box kept its node, the product its own
    EXPECT_EQ (engine->fieldNode (synth), synthNode);
    EXPECT_FALSE (engine->undo.canUndo());
}

// On the computer's own ports: a keyboard unplugged and plugged back within one read of the port
// lists is another device under the same name. The key held on the old one is let go of, and the
// new one is opened and heard.
TEST_F (PortsComeAndGo, AKeyboardPluggedBackWithinOneReadIsOpenedAgainAndLetsGo)
{
    // The fake MIDI system maps a port name to a device id; "Keys" stands first on device "k1".
    auto midi = std::make_shared<FakeMidiSystem::State>();
    midi->ins = { { "Keys", "k1" } };
    Devices devices (std::make_unique<FakeMidiSystem> (midi));
    engine = std::make_unique<Engine> (maker, devices);
    // Declared after devices, so at scope end it is destroyed first and resets the engine while
    // devices, which the engine was built with, still exists.
    struct GoesFirst
    {
        std::unique_ptr<Engine>& engine;
        ~GoesFirst() { engine.reset(); }
    } goesFirst { engine };

    prepare();
    portOn ("in", "Keys");
    const auto synth = addField ("ZUNO RUMA", instrumentKind);
    addGate (midiKind, "midiin:Keys", "field:" + synth);
    render();
    auto* product = productOf (synth);
    // Scans the product's received events for a note-on of the key (status 9n with velocity above
    // 0) or a note-off (status 8n, or 9n with velocity 0).
    auto heard = [product] (bool on, int key) {
        for (int i = 0; i < product->eventCount.load(); ++i)
        {
            const auto* b = product->events[(size_t) i].bytes;
            const auto isOn = (b[0] & 0xF0) == 0x90 && b[2] > 0;
            const auto isOff = (b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0);
            if (b[1] == key && (on ? isOn : isOff))
                return true;
        }
        return false;
    };

    ASSERT_TRUE (midi->play ("k1", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    render();
    ASSERT_TRUE (heard (true, 60));

    // Same name, new device id: after the read the engine must let go of key 60 held through k1
    // and stop keeping k1 live.
    midi->ins = { { "Keys", "k2" } };
    portListsRead();
    render (2);
    EXPECT_TRUE (heard (false, 60));
    EXPECT_EQ (midi->liveInputs.count ("k1"), 0u);

    product->clearEvents();
    // Playing on k2 must succeed and reach the product, which shows the new device was opened
    // under the old name.
    EXPECT_TRUE (midi->play ("k2", juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100)));
    render();
    EXPECT_TRUE (heard (true, 62));
}
