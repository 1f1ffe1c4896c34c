#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace zuno::brenola
{
// Ends hosted products and their windows where no callback of the message loop can still reach
// them.
//
// On Linux the framework's message loop goes in rounds: it asks which descriptors are ready,
// copies the callback of each, then calls them one after the other, even one whose descriptor an
// earlier callback of the round has let go. Its VST3 host gives every hosted product and every
// product window one shared run loop, which registers the products' descriptors and is freed
// with the last product or window. Were that last one to go in the middle of a round (a rig
// replaced, a product removed), a product's callback already copied for the round would run on
// the freed run loop. What is handed here goes in a callback of its own instead, the last of its
// round: its descriptor has the highest number the process may open. Other platforms have no
// such loop: there it goes at once.
//
// Message thread only. Whatever still waits goes when this does.
class RoundEnd
{
public:
    RoundEnd();
    ~RoundEnd();

    // Runs the ending at the end of the message loop's current round (in the order given).
    void later (std::function<void()> ending);

    // Runs every ending that waits, now: for where no round is under way (shutdown).
    void now();

    // The descriptor whose callback closes each round (-1 where there is none).
    int descriptor() const { return fd; }

private:
    void wake();

    std::vector<std::function<void()>> waiting;
    int fd = -1;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE (RoundEnd)
};
} // namespace zuno::brenola
