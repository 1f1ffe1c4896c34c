#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace zuno::brenola
{
// The controllers that the rig's MIDI inputs hold back: one flag per MIDI channel and
// controller. Written on the message thread, read per control change on the audio thread,
// one atomic load each and no lock; a reader may see a table that is partly old and partly new.
class LearnedTable
{
public:
    static constexpr int channels = 16;
    static constexpr int controllers = 128;
    static constexpr int size = channels * controllers;

    LearnedTable()
    {
        for (auto& flag : flags)
            flag.store (false);
    }

    // The entry of channel 1..16 and controller 0..127.
    static constexpr int indexOf (int channel, int controller) { return (channel - 1) * controllers + controller; }

    // Indexes outside the table are ignored.
    void set (int index, bool learned)
    {
        if (index >= 0 && index < size)
            flags[(size_t) index].store (learned);
    }

    bool isSet (int index) const { return index >= 0 && index < size && flags[(size_t) index].load(); }

    // Whether a control change with this status byte and controller number is held back.
    bool holdsBack (juce::uint8 status, juce::uint8 controller) const
    {
        return flags[(size_t) ((status & 0x0F) * controllers + (controller & 0x7F))].load();
    }

private:
    std::array<std::atomic<bool>, (size_t) size> flags;

    JUCE_DECLARE_NON_COPYABLE (LearnedTable)
};
} // namespace zuno::brenola
