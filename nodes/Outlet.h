#pragma once

#include "nodes/Clock.h"
#include "nodes/HeldNotes.h"
#include "nodes/Plumbing.h"

#include <atomic>
#include <memory>

namespace zuno::brenola
{
// A MIDI output port of the rig: hands the MIDI that reaches it to the port's sink, lined
// up by a delay, and sends the MIDI clock from the rig's transport when asked to.
class Outlet : public Plumbing
{
public:
    // Sends blocks of MIDI to one output port. Called on the audio thread: it never blocks.
    class Sink
    {
    public:
        virtual ~Sink() = default;

        // Each event leaves at the moment of the call, plus the delay, plus its sample
        // position converted at the given rate; but never before an event sent earlier.
        virtual void send (const juce::MidiBuffer& block, double sampleRate, double delayMs) = 0;
    };

    // The sink may be null (the port failed to open): the node then runs and sends nothing.
    Outlet (juce::String port, const Clock& clock, std::unique_ptr<Sink> sink);

    // Stops a device that its clock kept running, and ends every note that went out and was
    // not ended yet.
    ~Outlet() override;

    const juce::String getName() const override { return "MIDI OUT " + port; }
    void prepareToPlay (double sampleRate, int blockSize) override;

    // The audio stopped: no block may come for a long while (the device went). What the port
    // holds is let go of at once, through the sink, which needs no block: a device that its clock
    // kept running is stopped and every note still on ends. A clock that plays on is joined again.
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using Plumbing::processBlock;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return true; }

    // Settings, written by the message thread at any time.
    std::atomic<bool> clockOut { false }; // this port sends MIDI clock
    std::atomic<double> delayMs { 0.0 };  // line-up delay in milliseconds

    const juce::String port;

    const HeldNotes& heldNotes() const { return held; }

private:
    void addClock (bool joining);
    void letGo(); // stops a device running on its clock and ends the notes still on

    const Clock& clock;
    std::unique_ptr<Sink> sink;
    juce::MidiBuffer pending;
    HeldNotes held;
    double sampleRate = 44100.0;
    bool wasClockOut = false;
    bool deviceRunning = false; // the last block sent the clock of a playing transport
    double lastDelayMs = 0.0;   // the delay of the last send: what the node sends as it goes keeps to it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Outlet)
};
} // namespace zuno::brenola
