#pragma once

#include "common/Product.h"
#include "common/StepClock.h"

#include <array>

namespace zuno::products
{
// Rings the held keys as bells: on every step it plays one of them, from the top down, over
// one to three octaves, in time with the host's transport (when the transport stands still it
// keeps its own time at the host's tempo, counted from the first key). Each bell lasts a share
// of a step. Controller 123 on a channel ends the bells it started there and forgets that
// channel's keys; other messages pass through. Prepared again, it forgets the keys and ends
// the bells still ringing at the start of its next block.
class Feva final : public Product
{
public:
    Feva();

private:
    struct Key
    {
        int channel = 1, note = 0;
        float velocity = 0.0f;
    };

    struct Bell
    {
        int channel = 1, note = 0, samplesLeft = 0;
    };

    void prepare (double sampleRate, int maximumBlockSize) override;
    void render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void press (int channel, int note, float velocity);
    void release (int channel, int note);
    void ring (juce::int64 step, int position, int gateSamples);
    void endBellsDueAt (int position);
    void endBell (int channel, int note, int position);
    void silenceChannel (int channel, int position);
    void endBellAt (int index, int position);

    std::array<Key, 32> held {};
    std::array<Bell, 64> ringing {};
    int keys = 0, bells = 0;
    juce::MidiBuffer out;
    StepClock clock;
    double freeBeat = 0.0;
    bool wasPlaying = false;
};
} // namespace zuno::products
