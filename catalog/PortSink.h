#pragma once

#include "catalog/MidiSystem.h"
#include "nodes/Outlet.h"

#include <vector>

namespace zuno::brenola
{
// An opened MIDI output as the rig's sink. The audio thread only queues the events with the
// moment each one is due; the sink's own thread sends them when their time comes, never one
// before an event queued ahead of it. Queueing allocates nothing and never waits: a block that
// does not fit in the queue loses its remaining events.
class PortSink : public Outlet::Sink, private juce::Thread
{
public:
    static constexpr int queueBytes = 1 << 16;

    explicit PortSink (std::unique_ptr<MidiSystem::Output> output);

    // Sends what is still waiting at once (closing note-offs must not be lost), then closes
    // the port.
    ~PortSink() override;

    void send (const juce::MidiBuffer& block, double sampleRate, double delayMs) override;

private:
    struct Header
    {
        double due; // on the high-resolution millisecond counter
        int size;
    };

    void run() override;
    void take (std::vector<juce::MidiMessage>& waiting);

    std::unique_ptr<MidiSystem::Output> output;
    juce::AbstractFifo queue { queueBytes };
    std::vector<juce::uint8> bytes;
    double lastDue = 0.0; // of the last event taken from the queue (the sink's thread)
};
} // namespace zuno::brenola
