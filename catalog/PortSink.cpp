#include "catalog/PortSink.h"

namespace zuno::brenola
{
PortSink::PortSink (std::unique_ptr<MidiSystem::Output> o)
    : juce::Thread ("MIDI out"), output (std::move (o)), bytes ((size_t) queueBytes)
{
    startThread (juce::Thread::Priority::high);
}

PortSink::~PortSink() { stopThread (-1); }

void PortSink::send (const juce::MidiBuffer& block, double sampleRate, double delayMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes() + delayMs;
    const auto msPerSample = sampleRate > 0.0 ? 1000.0 / sampleRate : 0.0;
    bool queued = false;

    for (const auto event : block)
    {
        if (event.numBytes <= 0)
            continue;
        const auto needed = (int) sizeof (Header) + event.numBytes;
        if (queue.getFreeSpace() < needed)
            break;

        const Header header { start + msPerSample * event.samplePosition, event.numBytes };
        const auto* head = reinterpret_cast<const juce::uint8*> (&header);
        int k = 0;
        queue.write (needed).forEach ([&] (int index) {
            bytes[(size_t) index] = k < (int) sizeof (Header) ? head[k] : event.data[k - (int) sizeof (Header)];
            ++k;
        });
        queued = true;
    }

    if (queued)
        notify();
}

void PortSink::take (std::vector<juce::MidiMessage>& waiting)
{
    // Whole events only are ever queued.
    while (queue.getNumReady() >= (int) sizeof (Header))
    {
        Header header {};
        auto* head = reinterpret_cast<juce::uint8*> (&header);
        int k = 0;
        queue.read ((int) sizeof (Header)).forEach ([&] (int index) { head[k++] = bytes[(size_t) index]; });

        juce::HeapBlock<juce::uint8> data ((size_t) header.size);
        k = 0;
        queue.read (header.size).forEach ([&] (int index) { data[k++] = bytes[(size_t) index]; });

        // Events leave in the order they were sent: one sent with a shorter delay than the one
        // before it (the delay lowered between a note's on and its off) waits for it.
        lastDue = juce::jmax (lastDue, header.due);
        waiting.emplace_back (data.get(), header.size, lastDue);
    }
}

void PortSink::run()
{
    std::vector<juce::MidiMessage> waiting;

    while (! threadShouldExit())
    {
        take (waiting);

        const auto now = juce::Time::getMillisecondCounterHiRes();
        auto due = waiting.begin();
        while (due != waiting.end() && due->getTimeStamp() - now < 1.0)
            output->sendNow (*due++);
        waiting.erase (waiting.begin(), due);

        // New events and the end of the sink wake the thread early.
        if (waiting.empty())
            wait (-1);
        else
            wait (juce::jmax (1, (int) (waiting.front().getTimeStamp() - now)));
    }

    take (waiting);
    for (const auto& message : waiting)
        output->sendNow (message);
}
} // namespace zuno::brenola
