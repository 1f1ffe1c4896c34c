#pragma once

#include <atomic>

#include <juce_core/juce_core.h>

namespace zuno::brenola
{
// A gain that moves linearly towards its target, reaching any change from 0 to 1 in 20 ms.
// Touched only on the audio thread.
struct Ramp
{
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;

    // Rates of 0 or less count as 44100.
    static double usableRate (double sampleRate) { return sampleRate > 0.0 ? sampleRate : 44100.0; }

    void prepare (double sampleRate, float startAt)
    {
        step = (float) (1.0 / (juce::jmax (usableRate (sampleRate), 1.0) * 0.02));
        current = target = startAt;
    }

    // One sample's move; the gain never overshoots its target.
    float advance()
    {
        if (current < target)
            current = juce::jmin (current + step, target);
        else if (current > target)
            current = juce::jmax (current - step, target);
        return current;
    }

    bool moving() const { return current != target; }
};

// How a node comes into a rig that plays and how it leaves it. The message thread sets
// fromSilence before the node's first prepare when it comes while the rig plays (it then opens
// from silence on its ramp), and leaving when it goes (it closes to silence on its ramp); the
// audio thread sets gone once the node gives nothing more, and it may then leave the graph.
struct Passage
{
    std::atomic<bool> fromSilence { false };
    std::atomic<bool> leaving { false };
    std::atomic<bool> gone { false };
};
} // namespace zuno::brenola
