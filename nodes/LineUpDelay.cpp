#include "nodes/LineUpDelay.h"

#include <cmath>

namespace zuno::brenola
{
void LineUpDelay::prepare (double sampleRate, int blockSize)
{
    const auto rate = Ramp::usableRate (sampleRate);
    ring.setSize (2, juce::jmax (blockSize, 0) + (int) std::floor (rate * 0.5) + 1);
    ring.clear();
    pos = 0;
    held = ring.getNumSamples(); // silence, as it was before the start
    now = from = 0;
    fade.prepare (rate, 1.0f);
    started = false;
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
        // Nothing has sounded yet: there is nothing to fade from.
        now = from = target;
        started = true;
    }
    if (! fade.moving() && now == 0 && target == 0)
    {
        held = 0; // what the ring holds grows old from here on
        return;
    }

    write (buffer, channels, n);
    const auto before = held;
    held = juce::jmin (held + n, length);

    // A change starts fading once the ring holds the sound its new delay reads; one that comes
    // while another fades waits for it to end.
    if (! fade.moving() && target != now && target <= before)
    {
        from = now;
        now = target;
        fade.current = 0.0f;
        fade.target = 1.0f;
    }

    if (fade.moving())
        crossfade (buffer, channels, n, juce::jmin (now, limit), juce::jmin (from, limit));
    else if (now > 0)
        read (buffer, channels, n, juce::jmin (now, limit));

    pos += n;
    if (pos >= length)
        pos -= length;
}

void LineUpDelay::write (const juce::AudioBuffer<float>& buffer, int channels, int n)
{
    const auto first = juce::jmin (n, ring.getNumSamples() - pos);
    for (int c = 0; c < channels; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* r = ring.getWritePointer (c);
        juce::FloatVectorOperations::copy (r + pos, in, first);
        juce::FloatVectorOperations::copy (r, in + first, n - first);
    }
}

void LineUpDelay::read (juce::AudioBuffer<float>& buffer, int channels, int n, int delay) const
{
    const auto start = behind (delay);
    const auto first = juce::jmin (n, ring.getNumSamples() - start);
    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* r = ring.getReadPointer (c);
        juce::FloatVectorOperations::copy (out, r + start, first);
        juce::FloatVectorOperations::copy (out + first, r, n - first);
    }
}

void LineUpDelay::crossfade (juce::AudioBuffer<float>& buffer, int channels, int n, int delay, int old)
{
    const auto length = ring.getNumSamples();
    Ramp ramp = fade;
    for (int c = 0; c < channels; ++c)
    {
        ramp = fade; // both channels fade alike
        auto* out = buffer.getWritePointer (c);
        const auto* r = ring.getReadPointer (c);
        auto a = behind (delay), b = behind (old);
        for (int i = 0; i < n;)
        {
            const auto run = juce::jmin (n - i, length - a, length - b);
            for (int k = 0; k < run; ++k)
            {
                const auto g = ramp.advance();
                out[i + k] = r[a + k] * g + r[b + k] * (1.0f - g);
            }
            i += run;
            a = a + run == length ? 0 : a + run;
            b = b + run == length ? 0 : b + run;
        }
    }
    fade = ramp;
}
} // namespace zuno::brenola
