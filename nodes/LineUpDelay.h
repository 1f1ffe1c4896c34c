#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "nodes/Ramp.h"

namespace zuno::brenola
{
// The line-up delay of a field's first output pair. Each block is copied into a ring and read
// back from where the delay lies: a delay costs a few block copies, and nothing at all while it
// is 0 and stays so. A delay that changes while the sound runs crossfades over the 20 ms of
// every ramp from where the old delay reads to where the new one does, never leaving a hole or
// a step. A longer delay waits first until the ring holds enough of the sound before it, so
// that it never reads a time the ring was not written in. The ring is made ready for the
// longest delay, but used only as far as the delay needs, so that a block is written where a
// block was read a moment ago (a rig of many fields then keeps its rings in the nearer caches).
// Touched only on the audio thread, apart from prepare.
class LineUpDelay
{
public:
    // Room for a block of blockSize and half a second. The time before the first block is heard
    // as silence, and the first block takes the delay it is given at once.
    void prepare (double sampleRate, int blockSize);

    // Delays the first `channels` channels (at most 2) of the block's n samples by `wanted`
    // samples: 0 when negative, and never more than the ring holds beside a block of n.
    void process (juce::AudioBuffer<float>& buffer, int channels, int n, int wanted);

private:
    int fit (int delay, int n) const; // the span a delay needs beside blocks of n
    void resize (int newSpan, int n);
    void write (const juce::AudioBuffer<float>& buffer, int channels, int n);
    void read (juce::AudioBuffer<float>& buffer, int channels, int n, int delay) const;
    void crossfade (juce::AudioBuffer<float>& buffer, int channels, int n, int delay, int old);
    int behind (int delay) const { return pos >= delay ? pos - delay : pos - delay + span; }

    juce::AudioBuffer<float> ring; // room for the longest delay, used as far as `span`
    float* channel[2] {};          // its two channels
    int span = 0;                  // the samples of the ring in use
    int block = 1;                 // the prepared block size
    int pos = 0;                   // where the next block goes
    int held = 0;                  // how many samples before `pos` hold the sound that went before
    int now = 0, from = 0;         // the delay heard (or fading in) and the one fading out
    Ramp fade;                     // 0 to 1 while a change fades, else settled at 1
    bool started = false;          // a block has played since the prepare
};
} // namespace zuno::brenola
