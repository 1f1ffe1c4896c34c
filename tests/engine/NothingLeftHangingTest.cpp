#include "engine/EngineFixture.h"
#include "support/BundleMaker.h"
#include "support/MessagePump.h"
#include "support/ProductHome.h"

#include <functional>
#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// What a product was left with after everything it was given: keys down, sustain pedals down
// and pitch bends away from centre, over all channels.
struct Left
{
    int keys = 0, pedals = 0, bends = 0;

    std::string text() const
    {
        return "keys " + std::to_string (keys) + ", pedals " + std::to_string (pedals) + ", bends "
               + std::to_string (bends);
    }
};

template <typename Messages> Left leftWith (const Messages& messages)
{
    std::array<std::array<bool, 128>, 16> keys {};
    std::array<bool, 16> pedals {}, bends {};
    for (const auto& message : messages)
    {
        const auto* b = message.bytes;
        const auto ch = (size_t) (b[0] & 0x0F);
        switch (b[0] & 0xF0)
        {
            case 0x90: keys[ch][(size_t) b[1]] = b[2] > 0; break;
            case 0x80: keys[ch][(size_t) b[1]] = false; break;
            case 0xB0:
                if (b[1] == 123)
                    keys[ch] = {};
                else if (b[1] == 64)
                    pedals[ch] = b[2] >= 64;
                break;
            case 0xE0: bends[ch] = b[1] != 0 || b[2] != 0x40; break;
            default: break;
        }
    }
    Left left;
    for (size_t ch = 0; ch < 16; ++ch)
    {
        for (auto k : keys[ch])
            left.keys += k ? 1 : 0;
        left.pedals += pedals[ch] ? 1 : 0;
        left.bends += bends[ch] ? 1 : 0;
    }
    return left;
}

Left leftWith (const FakeProduct& product)
{
    return leftWith (
        std::vector<FakeProduct::Event> (product.events.begin(), product.events.begin() + product.eventCount.load()));
}

class NothingLeftHanging : public EngineFixture
{
protected:
    void SetUp() override { hub.inputList = { "Keys" }; }

    // An engine on the stand-in products' bundles goes before the maker that made its products.
    void TearDown() override { engine.reset(); }

    // A key held down, the pedal down and the pitch bent, on one channel of the keyboard.
    void hold (int channel = 1)
    {
        hub.deliver ("Keys", juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100));
        hub.deliver ("Keys", juce::MidiMessage::controllerEvent (channel, 64, 127));
        hub.deliver ("Keys", juce::MidiMessage::pitchWheel (channel, 12000));
    }

    void letGo (int channel = 1)
    {
        hub.deliver ("Keys", juce::MidiMessage::noteOff (channel, 60, (juce::uint8) 0));
        hub.deliver ("Keys", juce::MidiMessage::controllerEvent (channel, 64, 0));
        hub.deliver ("Keys", juce::MidiMessage::pitchWheel (channel, 0x2000));
    }

    // The engine's timer once the port lists are due to be read again.
    void portListsRead()
    {
        juce::Thread::sleep ((int) PortWatch::readEveryMs + 20);
        static_cast<juce::Timer&> (*engine).timerCallback();
    }

    void fresh() { fresh (maker); }

    void fresh (Maker& with)
    {
        engine.reset();
        hub.inputList = { "Keys" };
        hub.outputList = {};
        hub.listenHistory.clear();
        hub.log = std::make_shared<SinkLog>();
        engine = std::make_unique<Engine> (with, hub);
    }

    // A pedal learned for the master level: the learn completes with the pedal's press, which
    // reached the synth. The pedal goes up there as soon as it is learned.
    void learnThePedal (const juce::String& synth)
    {
        engine->controllers.learn ("master");
        hub.deliver ("Keys", juce::MidiMessage::controllerEvent (1, 64, 127));
        render();
        static_cast<juce::Timer&> (*engine).timerCallback();
        ASSERT_TRUE (engine->controllers.learning().isEmpty());
        render (2);
        EXPECT_EQ (leftWith (*productOf (synth)).pedals, 0);
    }

    // The maker of the stand-in products' bundles, hosted for real.
    std::unique_ptr<BundleMaker> bundles;
};
} // namespace

// Every way the source or the destination of what a key, a pedal and a bend started can go:
// the destination ends with no key down, the pedal up and the bend at centre.
TEST_F (NothingLeftHanging, WhateverGoesTheDestinationIsLetGoOf)
{
    struct Way
    {
        const char* name;
        juce::String source = "midiin:Keys";
        std::function<void (const juce::String& synth, const juce::String& gate)> go;
        bool keysLetGoAfter = false;
    };

    auto setGate = [this] (const juce::Identifier& key, juce::var value) {
        return [this, key, value] (const juce::String&, const juce::String& gateUid) {
            gate (gateUid).setProperty (key, value, nullptr);
        };
    };
    auto portOff = [this] (const juce::String&, const juce::String&) { engine->setPortOn ("in", "Keys", false); };
    auto unplugged = [this] (const juce::String&, const juce::String&) {
        hub.unplug ("Keys");
        portListsRead();
    };
    auto replugged = [this] (const juce::String&, const juce::String&) {
        hub.unplug ("Keys");
        hub.inputList.add ("Keys");
        portListsRead();
    };

    const std::vector<Way> ways {
        { "the gate closed", "midiin:Keys", setGate (keys::on, false) },
        { "the gate sent elsewhere", "midiin:Keys",
          [this] (const juce::String&, const juce::String& gateUid) {
              gate (gateUid).setProperty (keys::dst, "field:" + addField ("ZUNO VELDAN", instrumentKind), nullptr);
          } },
        { "the gate removed", "midiin:Keys",
          [this] (const juce::String&, const juce::String& gateUid) {
              engine->rig.getChildWithName (keys::GATES).removeChild (gate (gateUid), nullptr);
          } },
        { "the gate's output channel changed before the keys let go", "midiin:Keys", setGate (keys::channelOut, 3),
          true },
        { "the gate's input channel changed before the keys let go", "midiin:Keys", setGate (keys::channel, 5), true },
        { "the port switched off", "midiin:Keys", portOff },
        { "the port's ON undone", "midiin:Keys",
          [this] (const juce::String&, const juce::String&) { engine->undo.undo(); } },
        { "the port unplugged", "midiin:Keys", unplugged },
        { "EVERY MIDI IN, the port switched off", everyMidiIn, portOff },
        { "EVERY MIDI IN, the port unplugged", everyMidiIn, unplugged },
        { "the port plugged back within one read", "midiin:Keys", replugged },
        { "EVERY MIDI IN, the port plugged back within one read", everyMidiIn, replugged },
        { "the source field removed", "",
          [this] (const juce::String&, const juce::String&) {
              auto fields = engine->rig.getChildWithName (keys::FIELDS);
              fields.removeChild (fields.getChildWithProperty (keys::product, "ZUNO FEVA"), nullptr);
          } },
        { "the field switched off", "midiin:Keys",
          [this] (const juce::String& synth, const juce::String&) {
              field (synth).setProperty (keys::on, false, nullptr);
          } },
        { "the pedal learned, then the keys let go", "midiin:Keys",
          [this] (const juce::String& synth, const juce::String&) { learnThePedal (synth); }, true },
        { "EVERY MIDI IN, the pedal learned, then the keys let go", everyMidiIn,
          [this] (const juce::String& synth, const juce::String&) { learnThePedal (synth); }, true },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        fresh();
        prepare();
        const auto synth = addField ("ZUNO RUMA", instrumentKind);
        auto source = way.source;
        if (source.isEmpty())
        {
            const auto feva = addField ("ZUNO FEVA", "MIDI");
            addGate (midiKind, "midiin:Keys", "field:" + feva);
            source = "field:" + feva;
        }
        const auto gateUid = addGate (midiKind, source, "field:" + synth);
        gate (gateUid).setProperty (keys::channelOut, 2, nullptr);
        if (juce::String (way.name) == "the port's ON undone")
        {
            engine->setPortOn ("in", "Keys", false);
            render();
            engine->undo.beginNewTransaction();
            engine->setPortOn ("in", "Keys", true);
        }
        render();

        hold();
        render();
        ASSERT_EQ (leftWith (*productOf (synth)).text(), "keys 1, pedals 1, bends 1");

        way.go (synth, gateUid);
        render (4);
        if (way.keysLetGoAfter)
        {
            letGo();
            render (2);
        }
        EXPECT_EQ (leftWith (*productOf (synth)).text(), "keys 0, pedals 0, bends 0");
    }
}

// The audio is released and prepared again (another rate and block size) while a key, the
// pedal and a bend are held; they are let go of meanwhile.
TEST_F (NothingLeftHanging, AnAudioRestartKeepsWhatLetsGoUntilTheAudioIsBack)
{
    prepare();
    const auto synth = addField ("ZUNO RUMA", instrumentKind);
    addGate (midiKind, "midiin:Keys", "field:" + synth);
    render();
    hold();
    render();
    ASSERT_EQ (leftWith (*productOf (synth)).text(), "keys 1, pedals 1, bends 1");

    engine->releaseResources();
    letGo();
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100)); // not while away
    prepare (44100.0, 256);
    render (2);
    EXPECT_EQ (leftWith (*productOf (synth)).text(), "keys 0, pedals 0, bends 0");
}

// What goes while the audio is away (between a release and the next prepare) lets go of what
// it held as soon as the audio is back: nothing rings on across the restart.
TEST_F (NothingLeftHanging, WhatGoesWhileTheAudioIsAwayLetsGoWhenItComesBack)
{
    struct Way
    {
        const char* name;
        std::function<void (const juce::String& gateUid)> go;
    };
    const std::vector<Way> ways {
        { "the gate removed",
          [this] (const juce::String& gateUid) {
              engine->rig.getChildWithName (keys::GATES).removeChild (gate (gateUid), nullptr);
          } },
        { "the gate closed",
          [this] (const juce::String& gateUid) { gate (gateUid).setProperty (keys::on, false, nullptr); } },
        { "the port switched off", [this] (const juce::String&) { engine->setPortOn ("in", "Keys", false); } },
        { "the field switched off",
          [this] (const juce::String& gateUid) {
              field (gate (gateUid)[keys::dst].toString().fromFirstOccurrenceOf (":", false, false))
                  .setProperty (keys::on, false, nullptr);
          } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        fresh();
        prepare();
        const auto synth = addField ("ZUNO RUMA", instrumentKind);
        const auto gateUid = addGate (midiKind, "midiin:Keys", "field:" + synth);
        render();
        hold();
        render();
        ASSERT_EQ (leftWith (*productOf (synth)).text(), "keys 1, pedals 1, bends 1");

        engine->releaseResources();
        way.go (gateUid);
        settle();
        prepare (44100.0, 256);
        render (4);
        EXPECT_EQ (leftWith (*productOf (synth)).text(), "keys 0, pedals 0, bends 0");
    }
}

// A MIDI product may forget what it was playing when the audio is prepared again, without
// ending it: what the gate out of it carried is let go of at its destination all the same.
TEST_F (NothingLeftHanging, AnAudioRestartLetsGoOfWhatAProductSentOn)
{
    hub.outputList = { "Synth" };
    prepare();
    engine->setPortOn ("out", "Synth", true);
    const auto feva = addField ("ZUNO FEVA", midiProductKind); // it passes the keys on
    addGate (midiKind, "midiin:Keys", "field:" + feva);
    addGate (midiKind, "field:" + feva, "midiout:Synth");
    render();
    hold();
    render();
    ASSERT_EQ (leftWith (hub.log->forPort ("Synth")).text(), "keys 1, pedals 1, bends 1");

    engine->releaseResources();
    prepare (44100.0, 256);
    render (2);
    EXPECT_EQ (leftWith (hub.log->forPort ("Synth")).text(), "keys 0, pedals 0, bends 0");
}

// The stand-in products hosted for real, which hear no controller they have not mapped: RUMA
// played from the keys into the main out, and FEVA from the keys into an outboard synth. Each
// goes (switched off, or the audio released) while a key holds it ringing, the key is let go
// meanwhile, and it comes back: the rig ends silent, the synth holds no note, and nothing
// rings again once the key is up.
TEST_F (NothingLeftHanging, HostedProductsLetGoOfTheirNotesWhenTheyGoAndComeBack)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    bundles = std::make_unique<BundleMaker> (ProductHome::builtProducts());

    juce::String ruma, feva;
    auto setOn = [this] (const juce::String& uid, bool on) { field (uid).setProperty (keys::on, on, nullptr); };

    struct Way
    {
        const char* name;
        std::function<void()> go, back;
        bool audioAway = false;
        bool fevaGoes = false; // the synth holds nothing once it has gone
    };
    const std::vector<Way> ways {
        { "RUMA switched off and on again", [&] { setOn (ruma, false); }, [&] { setOn (ruma, true); } },
        { "FEVA switched off and on again", [&] { setOn (feva, false); }, [&] { setOn (feva, true); }, false, true },
        { "the audio prepared again", [this] { engine->releaseResources(); }, [this] { prepare (44100.0, 256); },
          true },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        fresh (*bundles);
        hub.outputList = { "Synth" };
        prepare();
        engine->setPortOn ("out", "Synth", true);
        ruma = addField ("ZUNO RUMA", instrumentKind);
        feva = addField ("ZUNO FEVA", midiProductKind);
        addGate (midiKind, "midiin:Keys", "field:" + ruma);
        addGate (audioKind, "field:" + ruma, "out:1");
        addGate (midiKind, "midiin:Keys", "field:" + feva);
        addGate (midiKind, "field:" + feva, "midiout:Synth");
        render();
        ASSERT_NE (engine->fieldNode (ruma), nullptr);
        ASSERT_NE (engine->fieldNode (feva), nullptr);
        ASSERT_TRUE (engine->gateProblems.empty());

        // The key rings FEVA's first bell at once, and RUMA's note.
        hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        const auto sounding = render (4);
        ASSERT_EQ (leftWith (hub.log->forPort ("Synth")).keys, 1);
        ASSERT_GT (sounding.getMagnitude (0, 0, sounding.getNumSamples()), 0.01f);

        way.go();
        if (! way.audioAway)
            render (4);
        if (way.fevaGoes)
        {
            EXPECT_EQ (leftWith (hub.log->forPort ("Synth")).keys, 0);
        }
        hub.deliver ("Keys", juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));
        if (! way.audioAway)
            render (4);
        const auto keyUp = hub.log->forPort ("Synth").size();

        way.back();
        const auto blocksInTwoSeconds = (int) (2.0 * engine->sampleRate.load() / engine->blockSize);
        const auto last = render (blocksInTwoSeconds);

        const auto synth = hub.log->forPort ("Synth");
        EXPECT_EQ (leftWith (synth).text(), "keys 0, pedals 0, bends 0");
        const auto ringsAgain = std::count_if (synth.begin() + (long) keyUp, synth.end(), [] (const SinkLog::Sent& m) {
            return (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
        });
        EXPECT_EQ (ringsAgain, 0);
        EXPECT_LT (last.getMagnitude (0, 0, last.getNumSamples()), 1e-4f);
    }
}

// The audio stops (its device went; a sound server that ends stops it on a thread of its own):
// a MIDI output and a box let go at once of what they sent, through their ports, with no block
// to come, and a device running on the rig's clock is stopped. When the audio is back the rig
// plays on, and the clock's device is told where it is and set going again.
TEST_F (NothingLeftHanging, WhenTheAudioStopsTheOutputsAndBoxesLetGoAtOnce)
{
    engine.reset();
    hub.outputList = { "Synth", "Box" };
    engine = std::make_unique<Engine> (maker, hub);
    engine->setPortOn ("out", "Synth", true);
    engine->setPortClock ("Synth", true);
    const auto box = addField ("ZUNO BOX", hardwareKind);
    field (box).setProperty (keys::hwPort, "Box", nullptr);
    addGate (midiKind, "midiin:Keys", "midiout:Synth");
    addGate (midiKind, "midiin:Keys", "field:" + box);
    prepare();
    engine->clock.togglePlay();
    render();
    hold();
    render();

    // What a port was sent from a point on, clock ticks left out.
    const auto sentTo = [this] (const juce::String& port, size_t from) {
        juce::StringArray sent;
        for (auto i = from; i < hub.log->sent.size(); ++i)
            if (const auto& s = hub.log->sent[i]; s.port == port && s.bytes[0] != 0xF8)
                sent.add (juce::String::toHexString (s.bytes, s.size));
        return sent.joinIntoString (", ");
    };
    ASSERT_EQ (sentTo ("Synth", 0), "fa, 90 3c 64, b0 40 7f, e0 60 5d");
    ASSERT_EQ (sentTo ("Box", 0), "90 3c 64, b0 40 7f, e0 60 5d");

    const auto before = hub.log->sent.size();
    std::thread ([this] { engine->releaseResources(); }).join();
    pumpMessages();
    EXPECT_EQ (sentTo ("Synth", before), "fc, 80 3c 00, b0 40 00, e0 00 40");
    EXPECT_EQ (sentTo ("Box", before), "80 3c 00, b0 40 00, e0 00 40");

    const auto back = hub.log->sent.size();
    prepare();
    hub.deliver ("Keys", juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    render();
    EXPECT_EQ (sentTo ("Synth", back), "f2 00 00, fb, 90 3e 64");
    EXPECT_EQ (sentTo ("Box", back), "90 3e 64");
}

// A field switched off while a chord rings, each way a player switches it off, the keys let go
// while it rests, then switched on again: silence from its first block on, nothing of the chord
// comes back. RUMA played from the keys, and FEVA ringing the keys as bells into RUMA, hosted
// for real.
TEST_F (NothingLeftHanging, AFieldBackFromRestStartsFromSilence)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    bundles = std::make_unique<BundleMaker> (ProductHome::builtProducts());

    const auto blocksIn = [this] (double seconds) {
        return (int) (seconds * engine->sampleRate.load() / engine->blockSize);
    };
    const auto loudest = [this] (int blocks) {
        auto peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            const auto block = render();
            peak = std::max ({ peak, block.getMagnitude (0, 0, block.getNumSamples()),
                               block.getMagnitude (1, 0, block.getNumSamples()) });
        }
        return peak;
    };
    const auto timer = [this] { static_cast<juce::Timer&> (*engine).timerCallback(); };

    // A scene that holds the field off, stored with no step.
    const auto sceneWithItOff = [this] (const juce::String& uid) {
        field (uid).setProperty (keys::on, false, nullptr);
        engine->scenes.store (1);
        field (uid).setProperty (keys::on, true, nullptr);
        engine->rig.setProperty (keys::sceneBars, -1.0, nullptr); // a call arrives at once
    };

    struct Way
    {
        const char* name;
        std::function<void (const juce::String&uid)> before, off;
    };
    const std::vector<Way> ways {
        { "the command", {}, [this] (const juce::String& uid) { engine->setFieldOn (uid, false); } },
        { "a scene called now", sceneWithItOff, [this] (const juce::String&) { engine->scenes.call (1, -1.0); } },
        { "undo of a switch-on",
          [this] (const juce::String& uid) {
              field (uid).setProperty (keys::on, false, nullptr);
              render (2);
              engine->setFieldOn (uid, true);
          },
          [this] (const juce::String&) { engine->undo.undo(); } },
        { "a program change calling a scene", sceneWithItOff,
          [this, timer] (const juce::String&) {
              hub.deliver ("Keys", juce::MidiMessage::programChange (1, 0));
              timer();
          } },
    };

    for (const auto* product : { "ZUNO RUMA", "ZUNO FEVA" })
        for (const auto& way : ways)
        {
            SCOPED_TRACE (juce::String (product) + ", " + way.name);
            fresh (*bundles);
            prepare();
            const auto ruma = addField ("ZUNO RUMA", instrumentKind);
            addGate (audioKind, "field:" + ruma, mainOut);
            auto subject = ruma;
            if (juce::String (product) == "ZUNO FEVA")
            {
                subject = addField ("ZUNO FEVA", midiProductKind);
                addGate (midiKind, "midiin:Keys", "field:" + subject);
                addGate (midiKind, "field:" + subject, "field:" + ruma);
            }
            else
            {
                addGate (midiKind, "midiin:Keys", "field:" + ruma);
            }
            render();
            ASSERT_NE (engine->fieldNode (subject), nullptr);
            if (way.before)
                way.before (subject);
            render();

            for (const auto note : { 60, 64, 67 })
                hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
            ASSERT_GT (loudest (blocksIn (0.5)), 0.01f);

            way.off (subject);
            render (blocksIn (0.1));
            ASSERT_FALSE (field (subject)[keys::on]);
            for (const auto note : { 60, 64, 67 })
                hub.deliver ("Keys", juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
            render (blocksIn (1.0));

            engine->setFieldOn (subject, true);
            EXPECT_LT (loudest (1), 1e-4f) << "its first block";
            EXPECT_LT (loudest (blocksIn (0.5)), 1e-4f) << "the half second after";
        }
}
