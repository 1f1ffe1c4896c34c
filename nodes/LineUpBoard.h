#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace zuno::brenola
{
// The line-up's hand-over from the message thread to the audio thread. Every delay of the rig is
// worked out at once, as one plan, and the audio thread takes plans one after the other between
// two blocks, each once the last has run its course: so delays that move together move in the
// same block, in the order of their plan, whatever the audio thread is doing while a plan is
// written. A node finds its own delay in the plan by its node id.
//
// How a plan moves the delays it changes:
// - crossfade (the lookahead itself, a lateness or the rate changed, or nothing plays): each delay
//   fades from where the old one reads to where the new one does, `at` samples after the plan is
//   taken (a longer delay waits until its ring holds what it will read);
// - jump (the same lookahead, the rig's paths changed while it plays): each delay moves at once
//   at its `at`, the moment the sound it has given so far has left it, and what it gave already
//   is not given again. Where a delay moves from a product to the gates before it, the gates move
//   first and the product the lookahead later, so the path's sound goes on as it was.
class LineUpBoard
{
public:
    static constexpr int capacity = 1024; // delaying nodes at once: more than a rig's fields and gates
    static constexpr int slots = 4;       // the plan in force, two waiting and the one being written

    enum class Move
    {
        crossfade,
        jump
    };

    struct Entry
    {
        juce::uint32 node = 0;
        int delay = 0; // samples
        int at = 0;    // samples after the plan is taken
    };

    struct Plan
    {
        Move move = Move::crossfade;
        int lookahead = 0;     // samples: how far the rig's sound runs behind the river
        int lookaheadFrom = 0; // the lookahead the plan changes from, and when the sound takes the new one
        int lookaheadAt = 0;
        int lasts = 0; // samples after it is taken: when its last move has ended
        int size = 0;
        std::array<Entry, capacity> entries; // sorted by node

        void clear();
        bool add (juce::uint32 node, int delay, int at); // (in node order; false when full)
        const Entry* find (juce::uint32 node) const;
    };

    // Message thread. A plan to fill, which goes to the audio thread with publish(): in a free
    // slot, or, while every slot is in force or waits, in place of the newest that waits (the
    // audio thread plays no block, or plays far fewer than the rig changes); `replaces` says
    // which, so that the new plan moves from what the nodes hold before the one it replaces.
    Plan& draft (bool& replaces);
    void publish();

    // Message thread, while no block runs (the engine is prepared): the newest plan is taken at
    // the next block, at once, and every node takes its delay from it as it is prepared.
    void restart();

    // Audio thread, before each chunk the graph runs: the next plan is taken once the one in
    // force has run its course (the chunk's length counts from the next call on).
    void beginBlock (int n);

    // Audio thread, for the nodes during a chunk: the plan in force (null before the first), a
    // number that changes with every plan taken, and the samples of the plan in force that came
    // before this chunk.
    const Plan* plan() const { return inForce; }
    juce::uint32 generation() const { return generations.load (std::memory_order_relaxed); }
    int age() const { return (int) juce::jmin (sinceTaken, (juce::int64) std::numeric_limits<int>::max()); }
    bool takenAfresh() const { return afresh; } // the plan in force was taken after a prepare

private:
    enum State
    {
        free,
        writing,
        waiting,
        taken
    };
    std::array<Plan, slots> plans;
    std::array<std::atomic<int>, slots> states {};
    std::array<std::atomic<juce::uint32>, slots> order {}; // a waiting plan's place in line, set before it waits
    juce::uint32 published = 0;                            // the message thread's count
    int drafted = -1;                                      // the slot being written
    std::atomic<juce::uint32> generations { 0 };
    std::atomic<bool> fresh { false };

    // The audio thread's own.
    int inForceSlot = -1;
    const Plan* inForce = nullptr;
    juce::int64 sinceTaken = 0;
    int lastBlock = 0;
    bool afresh = false;
};

// What a node follows of the board: its own delay in each plan taken, from the block the plan is
// taken in, and, for a node that comes while the rig plays, when its sound may come in. Set by the
// engine before the node's first block; a node without a board follows the delay it is given.
struct LineUpPlace
{
    LineUpBoard* board = nullptr;
    juce::uint32 node = 0;

    // Audio thread, before the node's block: the order for its delay of a plan just taken, or of
    // the delay given (a node's first block takes the plan in force, else the delay given).
    template <typename Delay> void follow (Delay& delay, int given)
    {
        if (board == nullptr || node == 0)
        {
            if (first || given != lastGiven)
                delay.order (given, 0, LineUpBoard::Move::crossfade);
            first = false;
            lastGiven = given;
            return;
        }
        const auto wasFirst = first;
        if (const auto* entry = look())
        {
            if (wasFirst)
                delay.order (entry->delay, 0, LineUpBoard::Move::crossfade);
            else
                delay.order (entry->delay, entry->at - board->age(), board->plan()->move);
        }
        else if (wasFirst)
        {
            delay.order (given, 0, LineUpBoard::Move::crossfade);
        }
    }

    // A node without a delay: only when it may come in.
    void follow()
    {
        if (board != nullptr && node != 0)
            look();
    }

    // For a node that comes while the rig plays, after follow: the samples of this block of n it
    // stays silent before its sound may come in. It comes in with the plan that brought it, once
    // the sound of the old timing has passed where it joins (at once where that stays); a node
    // found in no plan comes in after 32768 samples.
    int waitBeforeComing (int n)
    {
        if (! found)
        {
            waited += n;
            if (board != nullptr && node != 0 && waited < 32768)
                return n;
            found = true;
            left = 0;
        }
        const auto wait = juce::jmin (left, n);
        left -= wait;
        return wait;
    }

    // As the node is prepared: its next block is its first.
    void restart()
    {
        first = true;
        found = false;
        waited = left = 0;
    }

private:
    // Its entry in a plan taken since the last look (and at the first look, in the plan in force).
    const LineUpBoard::Entry* look()
    {
        const auto generation = board->generation();
        if (! first && generation == seen)
            return nullptr;
        first = false;
        seen = generation;
        const auto* plan = board->plan();
        const auto* entry = plan != nullptr ? plan->find (node) : nullptr;
        if (entry != nullptr && ! found)
        {
            found = true;
            left = juce::jmax (entry->at - board->age(), 0);
        }
        return entry;
    }

    juce::uint32 seen = 0;
    int lastGiven = 0, waited = 0, left = 0;
    bool first = true, found = false;
};
} // namespace zuno::brenola
