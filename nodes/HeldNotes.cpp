/*
 * Keeps one flag per channel and note, plus one pedal flag and one bend flag per channel. follow
 * updates them from each outgoing message, and addNoteOffs turns them back into the messages that
 * release them.
 */
#include "nodes/HeldNotes.h"

namespace zuno::brenola
{
void HeldNotes::follow (const juce::uint8* data, int size)
{
    // Messages shorter than three bytes, such as program changes, change nothing.
    if (size < 3)
        return;
    const auto kind = data[0] & 0xF0;
    const auto channel = (size_t) (data[0] & 0x0F);
    if (kind == 0xB0 && data[1] == 64)
        pedals[channel] = data[2] >= 64;
    else if (kind == 0xE0)
        bends[channel] = data[1] != 0 || data[2] != 0x40;
    else if (kind == 0x90 || kind == 0x80)
        held[channel][(size_t) (data[1] & 0x7F)] = kind == 0x90 && data[2] > 0;
}

bool HeldNotes::isHeld (int channel, int note) const
{
    return channel >= 1 && channel <= 16 && note >= 0 && note < 128 && held[(size_t) (channel - 1)][(size_t) note];
}

bool HeldNotes::any() const
{
    for (size_t channel = 0; channel < held.size(); ++channel)
    {
        if (pedals[channel] || bends[channel])
            return true;
        for (auto note : held[channel])
            if (note)
                return true;
    }
    return false;
}

void HeldNotes::addNoteOffs (juce::MidiBuffer& into, int position) const
{
    for (size_t channel = 0; channel < held.size(); ++channel)
        for (size_t note = 0; note < held[channel].size(); ++note)
            if (held[channel][note])
            {
                // The channel index 0..15 goes straight into the status nibble: index 2 gives
                // 0x82, which is channel 3.
                const juce::uint8 off[] = { (juce::uint8) (0x80 + channel), (juce::uint8) note, 0 };
                into.addEvent (off, 3, position);
            }
    // Pedal-ups and bend resets are added only after every note-off.
    for (size_t channel = 0; channel < held.size(); ++channel)
    {
        if (pedals[channel])
        {
            const juce::uint8 up[] = { (juce::uint8) (0xB0 + channel), 64, 0 };
            into.addEvent (up, 3, position);
        }
        if (bends[channel])
        {
            const juce::uint8 centre[] = { (juce::uint8) (0xE0 + channel), 0, 0x40 };
            into.addEvent (centre, 3, position);
        }
    }
}
} // namespace zuno::brenola
