#pragma once

#include "nodes/PortHub.h"

#include <map>
#include <mutex>
#include <vector>

namespace zuno::brenola::test
{
// Everything the sinks of one hub were asked to send, in order.
struct SinkLog
{
    struct Sent
    {
        juce::String port;
        int position = 0;
        juce::uint8 bytes[3] {};
        int size = 0;
        double sampleRate = 0.0;
        double delayMs = 0.0;
    };

    SinkLog() { sent.reserve (1 << 16); }

    std::mutex lock; // only the test thread sends; the lock keeps a sloppy test honest
    std::vector<Sent> sent;
    int sends = 0;                         // calls of send
    int sinksOpen = 0;                     // sinks alive now
    std::map<juce::String, int> unplugged; // how often each port was unplugged

    std::vector<Sent> forPort (const juce::String& port);
};

// A sink that writes what it is given into the hub's log. It allocates nothing while the
// log has room.
class RecordingSink : public Outlet::Sink
{
public:
    RecordingSink (juce::String port, std::shared_ptr<SinkLog> log);
    ~RecordingSink() override;
    void send (const juce::MidiBuffer&, double sampleRate, double delayMs) override;

    const juce::String port;

private:
    std::shared_ptr<SinkLog> log;
    int plugging = 0; // the port's unplug count when the sink was opened: a sink of a port
                      // unplugged since sends nowhere, as a real one would
};

// Scripted MIDI ports: lists the tests set, a record of every listen call, sinks that record.
class FakePortHub : public PortHub
{
public:
    juce::StringArray inputList, outputList;
    juce::StringArray unopenable;                 // outputs whose open gives null
    std::vector<juce::StringArray> listenHistory; // every listen call, in order
    std::shared_ptr<SinkLog> log = std::make_shared<SinkLog>();
    int openCount = 0;
    std::function<void()> whileOpening; // runs inside open: MIDI that arrives mid-rebuild

    // A port's identifier is its name and how often it was unplugged.
    Listing inputPorts() override { return listing (inputList); }
    Listing outputPorts() override { return listing (outputList); }
    void listen (const juce::StringArray& names) override { listenHistory.push_back (names); }
    std::unique_ptr<Outlet::Sink> open (const juce::String& name) override;

    // The port leaves both lists, and the sinks opened on it so far go dead. (A port comes
    // back by being listed again.)
    void unplug (const juce::String& name);

    // What an input port delivers: goes to onMidi when that input is being listened to.
    bool deliver (const juce::String& port, const juce::MidiMessage& message);
    juce::StringArray listening() const;

private:
    Listing listing (const juce::StringArray& names) const;
};
} // namespace zuno::brenola::test
