#include "common/StepClock.h"

#include <cmath>

namespace zuno::products
{
namespace
{
    // Hosts add up their positions block by block; a step boundary that they place a hair too
    // early still counts as reached.
    constexpr double slack = 1.0e-7;
} // namespace

void StepClock::reset() { anchored = false; }

void StepClock::beginBlock (double stepAtStart, double stepsPerSample)
{
    if (! anchored || std::abs (stepAtStart - expected) > 1.0e-3)
        last = (juce::int64) std::ceil (stepAtStart - slack) - 1; // a step that starts right here still plays

    anchored = true;
    start = stepAtStart;
    rate = stepsPerSample;
}

bool StepClock::stepAt (int sample, juce::int64& step)
{
    const auto here = (juce::int64) std::floor (start + (double) sample * rate + slack);
    if (here <= last)
        return false;
    last = step = here;
    return true;
}

void StepClock::endBlock (int numSamples) { expected = start + (double) numSamples * rate; }
} // namespace zuno::products
