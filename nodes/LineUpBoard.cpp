/*
 * Hands delay plans from the message thread to the audio thread through four slots, each moved
 * between free, writing, waiting and taken by compare-and-swap on its state. The message thread
 * claims a slot with draft, fills it, and gives it a place in line with publish. In beginBlock,
 * the audio thread takes the oldest waiting plan once the one in force has lasted, or the newest
 * after restart.
 */
#include "nodes/LineUpBoard.h"

#include <algorithm>

namespace zuno::brenola
{
void LineUpBoard::Plan::clear()
{
    move = Move::crossfade;
    // The entries are left as they are, because size 0 already puts them out of find's reach.
    lookahead = lookaheadFrom = lookaheadAt = lasts = size = 0;
}

bool LineUpBoard::Plan::add (juce::uint32 node, int delay, int at)
{
    if (size >= capacity)
        return false;
    // Entries must arrive in rising node order, since find relies on that order for its binary
    // search.
    jassert (size == 0 || entries[(size_t) size - 1].node < node);
    entries[(size_t) size++] = { node, delay, at };
    return true;
}

const LineUpBoard::Entry* LineUpBoard::Plan::find (juce::uint32 node) const
{
    const auto* end = entries.data() + size;
    const auto* it =
        std::lower_bound (entries.data(), end, node, [] (const Entry& e, juce::uint32 n) { return e.node < n; });
    return it != end && it->node == node ? it : nullptr;
}

LineUpBoard::Plan& LineUpBoard::draft (bool& replaces)
{
    for (;;)
    {
        // A free slot, else the newest that waits, taken back from the line before the audio
        // thread can take it.
        int newest = -1;
        for (int i = 0; i < slots; ++i)
        {
            auto state = (int) free;
            if (states[(size_t) i].compare_exchange_strong (state, writing, std::memory_order_acquire))
            {
                replaces = false;
                drafted = i;
                plans[(size_t) i].clear();
                return plans[(size_t) i];
            }
            if (state == waiting && (newest < 0 || order[(size_t) i].load() > order[(size_t) newest].load()))
                newest = i;
        }
        auto state = (int) waiting;
        // The audio thread may take that plan between the scan and this exchange; if so, the whole
        // search runs again.
        if (newest >= 0 && states[(size_t) newest].compare_exchange_strong (state, writing, std::memory_order_acquire))
        {
            replaces = true;
            drafted = newest;
            plans[(size_t) newest].clear();
            return plans[(size_t) newest];
        }
    }
}

void LineUpBoard::publish()
{
    if (drafted < 0)
        return;
    // The place in line is stored before the release store of waiting, so the audio thread sees it
    // as soon as it sees the plan wait.
    order[(size_t) drafted].store (++published);
    states[(size_t) std::exchange (drafted, -1)].store (waiting, std::memory_order_release);
}

void LineUpBoard::restart() { fresh.store (true, std::memory_order_release); }

void LineUpBoard::beginBlock (int n)
{
    // The previous chunk's length counts only now. With lasts at 1000 and chunks of 512, a plan
    // just taken stays in force at the next call (512) and gives way at the call after (1024).
    sinceTaken += lastBlock;
    lastBlock = juce::jmax (n, 0);
    afresh = fresh.load (std::memory_order_acquire);
    if (! afresh && inForce != nullptr && sinceTaken < inForce->lasts)
        return;

    // The oldest plan that waits (after a prepare, the newest: the others no longer count).
    for (;;)
    {
        int next = -1;
        for (int i = 0; i < slots; ++i)
            if (states[(size_t) i].load (std::memory_order_acquire) == waiting
                && (next < 0
                    || (afresh ? order[(size_t) i].load() > order[(size_t) next].load()
                               : order[(size_t) i].load() < order[(size_t) next].load())))
                next = i;
        if (next < 0)
            return;
        auto state = (int) waiting;
        if (! states[(size_t) next].compare_exchange_strong (state, taken, std::memory_order_acq_rel))
            continue; // the message thread took it back to write it anew
        if (afresh)
        {
            fresh.store (false, std::memory_order_relaxed);
            for (int i = 0; i < slots; ++i)
            {
                auto older = (int) waiting;
                if (i != next && order[(size_t) i].load() < order[(size_t) next].load())
                    states[(size_t) i].compare_exchange_strong (older, free, std::memory_order_acq_rel);
            }
        }
        // The slot left behind becomes free for draft only here, so the plan in force is not
        // rewritten while nodes read it.
        if (inForceSlot >= 0)
            states[(size_t) inForceSlot].store (free, std::memory_order_release);
        inForceSlot = next;
        inForce = &plans[(size_t) next];
        sinceTaken = 0;
        generations.store (generations.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return;
    }
}
} // namespace zuno::brenola
