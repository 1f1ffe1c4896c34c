/*
 * Holds the controller dispatch's program-wide state as statics: a table of last values (-1 until
 * seen), the last learn time, and a replaceable clock; reset() restores all three.
 */
#include "engine/ControllerMemory.h"

#include <juce_events/juce_events.h>

namespace zuno::brenola
{
namespace
{
    std::array<int, 2048> unseen()
    {
        std::array<int, 2048> values {};
        values.fill (-1);
        return values;
    }

    double counterMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

std::array<int, 2048> ControllerMemory::lastCcValues = unseen();
double ControllerMemory::lastLearnMs = 0.0;
std::function<double()> ControllerMemory::clock = counterMs;

double ControllerMemory::now()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return clock != nullptr ? clock() : counterMs();
}

int ControllerMemory::exchange (int channel, int controller, int value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = (size_t) juce::jlimit (0, 2047, (channel - 1) * 128 + controller);
    return std::exchange (lastCcValues[index], value);
}

void ControllerMemory::reset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastCcValues = unseen();
    lastLearnMs = 0.0;
    clock = counterMs;
}
} // namespace zuno::brenola
