#pragma once

#include "nodes/LearnedTable.h"
#include "nodes/Plumbing.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace zuno::brenola
{
// A MIDI input port in the graph (or, named "all", every input at once): turns what the
// port delivered since the last block into sample-placed MIDI, holding back the controllers
// that drive the rig's own controls.
class RiverIn : public Plumbing
{
public:
    RiverIn (juce::String port, const LearnedTable& learned);

    const juce::String getName() const override { return "MIDI IN " + port; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    using Plumbing::processBlock;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return true; }

    // MIDI input thread: queues a message that has just arrived. It is stamped with the
    // arrival time on the high-resolution counter (the clock's), whatever stamp it carried.
    void addMessageToQueue (const juce::MidiMessage& message);

    const juce::String port;

private:
    const LearnedTable& learned;
    juce::MidiMessageCollector collector;
    juce::MidiBuffer arrived;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiverIn)
};
} // namespace zuno::brenola
