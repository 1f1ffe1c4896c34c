#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "nodes/LineUpBoard.h"
#include "nodes/Ramp.h"

namespace zuno::brenola
{
// The line-up delay of a node's first output pair. Each block is copied into a ring and read
// back from where the delay lies: a delay costs a few block copies, and nothing at all while it
// is 0 and stays so. The delay moves as it is ordered, at a given sample of a block:
// - crossfading over the 20 ms of every ramp from where the old delay reads to where the new one
//   does, never leaving a hole or a step; a longer delay waits first until the ring holds enough
//   of the sound before it, so that it never reads a time the ring was not written in;
// - or jumping, for a node whose path moves its delay elsewhere at the same moment: a shorter
//   delay goes on at once from the newer sound, and a longer one gives silence until the sound
//   that comes after what it gave already, which it never gives twice.
// The ring is made ready for the longest delay, but used only as far as the delay needs, so that
// a block is written where a block was read a moment ago (a rig of many fields then keeps its
// rings in the nearer caches). Touched only on the audio thread, apart from prepare.
class LineUpDelay
{
public:
    using Move = LineUpBoard::Move;

    // Room for a block of blockSize and half a second. The time before the first block is heard
    // as silence, and the first block takes the delay it is ordered at once.
    void prepare (double sampleRate, int blockSize);

    // The delay to take (0 when negative, and never more than the ring holds beside a block),
    // from `at` samples into the next block on (at its start when 0 or less): a newer order
    // replaces one still to come.
    void order (int delay, int at, Move move);

    // Delays the first `channels` channels (at most 2) of the block's n samples as ordered.
    void process (juce::AudioBuffer<float>& buffer, int channels, int n);

    // The longest delay it reads from or has been ordered: what it may still give out.
    int longest() const { return juce::jmax (now, fade.moving() ? from : 0, ordered.due ? ordered.delay : 0) + silent; }

private:
    int fit (int delay, int n) const; // the span a delay needs beside blocks of n
    void resize (int newSpan, int n);
    void write (const juce::AudioBuffer<float>& buffer, int channels, int n);
    void take (int target, int k, int before); // the order, at sample k of this block
    void render (juce::AudioBuffer<float>& buffer, int channels, int from, int to);
    void read (juce::AudioBuffer<float>& buffer, int channels, int from, int count, int delay) const;
    void crossfade (juce::AudioBuffer<float>& buffer, int channels, int from, int count);
    int behind (int delay) const { return pos >= delay ? pos - delay : pos - delay + span; }

    struct Order
    {
        int delay = 0, at = 0;
        Move move = Move::crossfade;
        bool due = false;
    };

    juce::AudioBuffer<float> ring; // room for the longest delay, used as far as `span`
    float* channel[2] {};          // its two channels
    int span = 0;                  // the samples of the ring in use
    int block = 1;                 // the prepared block size
    int pos = 0;                   // where this block goes (the next block, between blocks)
    int held = 0;                  // how many samples before `pos` hold the sound that went before
    int now = 0, from = 0;         // the delay heard (or fading in) and the one fading out
    int silent = 0;                // silence still to give after a jump to a longer delay
    Ramp fade;                     // 0 to 1 while a change fades, else settled at 1
    Order ordered;
    bool started = false; // a block has played since the prepare
};
} // namespace zuno::brenola
