#include "nodes/LineUpDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuno::brenola
{
void LineUpDelay::prepare (double sampleRate, int blockSize)
{
    const auto rate = Ramp::usableRate (sampleRate);
    block = juce::jmax (blockSize, 1);
    ring.setSize (2, juce::jmax (blockSize, 0) + (int) std::floor (rate * 0.5) + 1);
    ring.clear();
    for (int c = 0; c < 2; ++c)
        channel[c] = ring.getWritePointer (c);
    span = ring.getNumSamples();
    pos = 0;
    held = span; // silence, as it was before the start
    now = from = silent = 0;
    fade.prepare (rate, 1.0f);
    started = false;
}

void LineUpDelay::order (int delay, int at, Move move)
{
    ordered = { juce::jmax (delay, 0), juce::jmax (at, 0), move, true };
}

int LineUpDelay::fit (int delay, int n) const
{
    return juce::jmin (delay + juce::jmax (n, block) + 1, ring.getNumSamples());
}

void LineUpDelay::process (juce::AudioBuffer<float>& buffer, int channels, int n)
{
    const auto length = ring.getNumSamples();
    channels = juce::jmin (channels, 2, buffer.getNumChannels());
    if (n <= 0 || channels <= 0)
        return;
    const auto limit = length - n - 1;
    if (limit <= 0)
    {
        // A block longer than the ring: no room for any delay.
        now = from = held = silent = 0;
        fade.current = fade.target = 1.0f;
        ordered.due = false;
        return;
    }

    if (! started)
    {
        // Nothing has sounded yet: there is nothing to fade from, and the ring is all silence.
        if (ordered.due)
            now = from = juce::jmin (ordered.delay, limit);
        ordered.due = false;
        span = held = fit (now, n);
        started = true;
    }

    // Where in this block an order falls (n: not in this block).
    const auto k = ordered.due ? juce::jmin (ordered.at, n) : n;
    const auto target = ordered.due ? juce::jmin (ordered.delay, limit) : now;
    if (! ordered.due && ! fade.moving() && now == 0 && silent == 0)
    {
        held = 0; // what the ring holds grows old from here on
        return;
    }

    // The ring is used only as far as the delays need, so that each block writes where the
    // delay read a moment ago; a longer delay widens it, keeping what it holds.
    const auto needed = juce::jmax (now, target, fade.moving() ? from : 0);
    if (held == 0 || span < needed + n + 1)
        resize (fit (needed, n), n);

    write (buffer, channels, n);
    const auto before = held;
    held = juce::jmin (held + n, span);

    render (buffer, channels, 0, k);
    if (k < n)
    {
        take (target, k, before);
        render (buffer, channels, k, n);
    }
    else if (ordered.due)
    {
        ordered.at -= n;
    }

    pos += n;
    if (pos >= span)
        pos -= span;

    // A delay that shrank narrows the ring again.
    if (! fade.moving() && ! ordered.due && silent == 0 && now > 0 && span > fit (now, n) + block)
        resize (fit (now, n), n);
}

void LineUpDelay::take (int target, int k, int before)
{
    if (ordered.move == Move::jump)
    {
        // What the old delay gave is not given again: a longer delay is silent until the sound
        // after it; a shorter one goes on from the newer sound at once.
        silent = target > now ? silent + target - now : juce::jmax (silent - (now - target), 0);
        now = from = target;
        fade.current = fade.target = 1.0f;
        ordered.due = false;
        return;
    }

    if (target == now && ! fade.moving())
    {
        ordered.due = false;
        return;
    }
    // A change starts fading once the ring holds the sound its new delay reads; one that comes
    // while another fades or a jump's silence lasts waits for it to end (from the next block on).
    if (fade.moving() || silent > 0 || target > before + k)
    {
        ordered.at = 0;
        return;
    }
    from = now;
    now = target;
    fade.current = 0.0f;
    fade.target = 1.0f;
    ordered.due = false;
}

void LineUpDelay::render (juce::AudioBuffer<float>& buffer, int channels, int start, int end)
{
    auto i = start;
    if (silent > 0 && i < end)
    {
        const auto quiet = juce::jmin (silent, end - i);
        for (int c = 0; c < channels; ++c)
            buffer.clear (c, i, quiet);
        silent -= quiet;
        i += quiet;
    }
    if (i >= end)
        return;
    // (Only a block longer than the ring can hold beside these delays shortens them.)
    if (fade.moving())
        crossfade (buffer, channels, i, end - i);
    else if (now > 0)
        read (buffer, channels, i, end - i, juce::jmin (now, span - 1));
    // At 0 the block's own sound stays where it is.
}

void LineUpDelay::resize (int newSpan, int n)
{
    // The newest samples held (as many as the new span keeps beside a block) go to its start, in
    // order; the next block goes after them.
    const auto keep = juce::jmin (held, span, newSpan - n - 1);
    if (keep > 0)
        for (auto* r : channel)
        {
            if (pos >= keep)
                std::memmove (r, r + pos - keep, (size_t) keep * sizeof (float));
            else
                std::rotate (r, r + span - (keep - pos), r + span);
        }
    span = newSpan;
    pos = juce::jmax (keep, 0);
    if (pos >= span)
        pos = 0;
    held = juce::jmax (keep, 0);
}

void LineUpDelay::write (const juce::AudioBuffer<float>& buffer, int channels, int n)
{
    const auto first = juce::jmin (n, span - pos);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* r = channel[c];
        juce::FloatVectorOperations::copy (r + pos, in, first);
        juce::FloatVectorOperations::copy (r, in + first, n - first);
    }
}

void LineUpDelay::read (juce::AudioBuffer<float>& buffer, int channels, int start, int count, int delay) const
{
    auto at = behind (delay) + start;
    if (at >= span)
        at -= span;
    const auto first = juce::jmin (count, span - at);
    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c, start);
        const auto* r = channel[c];
        juce::FloatVectorOperations::copy (out, r + at, first);
        juce::FloatVectorOperations::copy (out + first, r, count - first);
    }
}

void LineUpDelay::crossfade (juce::AudioBuffer<float>& buffer, int channels, int start, int count)
{
    const auto room = span - 1;
    const auto wrapped = [this] (int at) { return at >= span ? at - span : at; };
    Ramp ramp = fade;
    for (int c = 0; c < channels; ++c)
    {
        ramp = fade; // both channels fade alike
        auto* out = buffer.getWritePointer (c, start);
        const auto* r = channel[c];
        auto a = wrapped (behind (juce::jmin (now, room)) + start),
             b = wrapped (behind (juce::jmin (from, room)) + start);
        for (int i = 0; i < count;)
        {
            const auto run = juce::jmin (count - i, span - a, span - b);
            for (int k = 0; k < run; ++k)
            {
                const auto g = ramp.advance();
                out[i + k] = r[a + k] * g + r[b + k] * (1.0f - g);
            }
            i += run;
            a = a + run == span ? 0 : a + run;
            b = b + run == span ? 0 : b + run;
        }
    }
    fade = ramp;
}
} // namespace zuno::brenola
