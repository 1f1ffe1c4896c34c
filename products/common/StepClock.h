#pragma once

#include <juce_core/juce_core.h>

namespace zuno::products
{
// Finds where the steps of a pattern begin inside a block. Positions are counted in steps
// (beats × steps per beat); a position that does not follow on from the last block (a jump,
// a loop, a new rate) anchors the clock again without playing the step it lands inside.
class StepClock
{
public:
    void reset();                                                // forget where it was
    void beginBlock (double stepAtStart, double stepsPerSample); // position of the block's first sample
    bool stepAt (int sample, juce::int64& step);                 // true when a step begins at this sample
    void endBlock (int numSamples);

private:
    bool anchored = false;
    double start = 0.0;
    double rate = 0.0;
    double expected = 0.0;
    juce::int64 last = -1;
};
} // namespace zuno::products
