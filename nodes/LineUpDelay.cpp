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
    now = from = 0;
    fade.prepare (rate, 1.0f);
    started = false;
}

int LineUpDelay::fit (int delay, int n) const
{
    return juce::jmin (delay + juce::jmax (n, block) + 1, ring.getNumSamples());
}

void LineUpDelay::process (juce::AudioBuffer<float>& buffer, int channels, int n, int wanted)
{
    const auto length = ring.getNumSamples();
    channels = juce::jmin (channels, 2, buffer.getNumChannels());
    const auto limit = length - n - 1;
    if (n <= 0 || channels <= 0)
        return;
    if (limit <= 0)
    {
        // A block longer than the ring: no room for any delay.
        now = from = held = 0;
        fade.current = fade.target = 1.0f;
        return;
    }

    const auto target = juce::jlimit (0, limit, wanted);
    if (! started)
    {
        // Nothing has sounded yet: there is nothing to fade from, and the ring is all silence.
        now = from = target;
        span = held = fit (target, n);
        started = true;
    }
    if (! fade.moving() && now == 0 && target == 0)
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

    // A change starts fading once the ring holds the sound its new delay reads; one that comes
    // while another fades waits for it to end.
    if (! fade.moving() && target != now && target <= before)
    {
        from = now;
        now = target;
        fade.current = 0.0f;
        fade.target = 1.0f;
    }

    // (Only a block longer than the ring can hold beside these delays shortens them.)
    const auto room = span - n - 1;
    if (fade.moving())
        crossfade (buffer, channels, n, juce::jmin (now, room), juce::jmin (from, room));
    else if (now > 0)
        read (buffer, channels, n, juce::jmin (now, room));

    pos += n;
    if (pos >= span)
        pos -= span;

    // A delay that shrank narrows the ring again.
    if (! fade.moving() && now > 0 && span > fit (juce::jmax (now, target), n) + block)
        resize (fit (juce::jmax (now, target), n), n);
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

void LineUpDelay::read (juce::AudioBuffer<float>& buffer, int channels, int n, int delay) const
{
    const auto start = behind (delay);
    const auto first = juce::jmin (n, span - start);
    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* r = channel[c];
        juce::FloatVectorOperations::copy (out, r + start, first);
        juce::FloatVectorOperations::copy (out + first, r, n - first);
    }
}

void LineUpDelay::crossfade (juce::AudioBuffer<float>& buffer, int channels, int n, int delay, int old)
{
    Ramp ramp = fade;
    for (int c = 0; c < channels; ++c)
    {
        ramp = fade; // both channels fade alike
        auto* out = buffer.getWritePointer (c);
        const auto* r = channel[c];
        auto a = behind (delay), b = behind (old);
        for (int i = 0; i < n;)
        {
            const auto run = juce::jmin (n - i, span - a, span - b);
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
