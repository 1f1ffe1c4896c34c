#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

namespace zuno::brenola
{
// What the controller dispatch remembers for as long as the program runs, whichever rig is
// open and whichever engine plays it: the last value of every MIDI channel and controller,
// and when the last learned move happened. Message thread only.
class ControllerMemory
{
public:
    // The last value of each channel 1..16 and controller 0..127 at (channel - 1) * 128 +
    // controller; -1 until its first value. The previous value of the rising-crossing test.
    static std::array<int, 2048> lastCcValues;

    // The time of the last learned move that counted for undo grouping; 0 before the first.
    static double lastLearnMs;

    // The clock of undo grouping, in milliseconds: the high-resolution counter, unless a test
    // sets its own.
    static std::function<double()> clock;
    static double now();

    // Stores a controller's new value and gives its previous one (-1 for its first).
    static int exchange (int channel, int controller, int value);

    // Back to how the program starts, with the real clock.
    static void reset();
};
} // namespace zuno::brenola
