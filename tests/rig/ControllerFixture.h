#pragma once

#include "engine/ControllerMemory.h"
#include "rig/EditFixture.h"

namespace zuno::brenola::test
{
// An engine listening to one MIDI input, "Keys", whose controllers reach the rig through the
// engine's FIFO and timer, on a grouping clock the test sets. The program-wide controller
// memory starts afresh for each test.
class ControllerFixture : public EditFixture
{
protected:
    ControllerFixture()
    {
        ControllerMemory::reset();
        ControllerMemory::clock = [this] { return nowMs; };
        hub.inputList = { "Keys" };
        prepare();
        settle();
    }
    ~ControllerFixture() override { ControllerMemory::reset(); }

    double nowMs = 100000.0;
    void wait (double ms) { nowMs += ms; }

    // One controller in from the port, handled at the next timer tick.
    void move (int channel, int cc, int value)
    {
        EXPECT_TRUE (hub.deliver ("Keys", juce::MidiMessage::controllerEvent (channel, cc, value)));
        engine->timerCallback();
    }

    void learn (const juce::String& target, int channel, int cc, int value = 0)
    {
        engine->controllers.learn (target);
        move (channel, cc, value);
    }

    juce::ValueTree links() const { return engine->rig.getChildWithName (keys::LEARN); }

    juce::ValueTree addLink (int channel, int cc, const juce::String& target)
    {
        juce::ValueTree link (keys::LINK);
        link.setProperty (keys::channel, channel, nullptr);
        link.setProperty (keys::cc, cc, nullptr);
        link.setProperty (keys::target, target, nullptr);
        links().appendChild (link, nullptr);
        return link;
    }

    juce::var fieldValue (const juce::String& uid, const juce::Identifier& key) { return field (uid)[key]; }
};

// RUMA sending half of itself into SIVO: the rig the learn and macro tests move.
class RumaIntoSivo : public ControllerFixture
{
protected:
    RumaIntoSivo()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        send = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.5);
        settle();
    }
    juce::String ruma, sivo, send;
};
} // namespace zuno::brenola::test
