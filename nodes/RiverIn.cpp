#include "nodes/RiverIn.h"

#include "nodes/Clock.h"

namespace zuno::brenola
{
namespace
{
    constexpr size_t midiBytesPerBlock = 32768;
} // namespace

RiverIn::RiverIn (juce::String portName, const LearnedTable& table)
    : Plumbing (BusesProperties()), port (std::move (portName)), learned (table)
{
    collector.reset (44100.0);
    collector.ensureStorageAllocated (midiBytesPerBlock);
}

void RiverIn::prepareToPlay (double rate, int)
{
    collector.reset (Ramp::usableRate (rate));
    arrived.ensureSize (midiBytesPerBlock);
}

void RiverIn::addMessageToQueue (const juce::MidiMessage& message)
{
    juce::MidiMessage stamped (message);
    stamped.setTimeStamp (Clock::hiResMs() * 0.001);
    collector.addMessageToQueue (stamped);
}

void RiverIn::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto n = audio.getNumSamples();
    if (n <= 0)
        return;

    arrived.clear();
    collector.removeNextBlockOfMessages (arrived, n);
    for (const auto m : arrived)
    {
        if (m.numBytes >= 2 && (m.data[0] & 0xF0) == 0xB0 && learned.holdsBack (m.data[0], m.data[1]))
            continue;
        midi.addEvent (m.data, m.numBytes, m.samplePosition);
    }
}
} // namespace zuno::brenola
