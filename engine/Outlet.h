#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zuno::brenola
{
// A MIDI output port of the rig.
class Outlet
{
public:
    // Sends blocks of MIDI to one output port. Called on the audio thread: it never blocks.
    class Sink
    {
    public:
        virtual ~Sink() = default;

        // Each event leaves at the moment of the call, plus the delay, plus its sample
        // position converted at the given rate.
        virtual void send (const juce::MidiBuffer& block, double sampleRate, double delayMs) = 0;
    };
};
} // namespace zuno::brenola
