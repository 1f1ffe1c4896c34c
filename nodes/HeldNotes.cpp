#include "nodes/HeldNotes.h"

namespace zuno::brenola
{
void HeldNotes::follow (const juce::uint8* data, int size)
{
    if (size < 3)
        return;
    const auto kind = data[0] & 0xF0;
    if (kind != 0x90 && kind != 0x80)
        return;
    auto& slot = held[(size_t) (data[0] & 0x0F)][(size_t) (data[1] & 0x7F)];
    slot = kind == 0x90 && data[2] > 0;
}

bool HeldNotes::isHeld (int channel, int note) const
{
    return channel >= 1 && channel <= 16 && note >= 0 && note < 128 && held[(size_t) (channel - 1)][(size_t) note];
}

bool HeldNotes::any() const
{
    for (const auto& channel : held)
        for (auto note : channel)
            if (note)
                return true;
    return false;
}

void HeldNotes::addNoteOffs (juce::MidiBuffer& into) const
{
    for (size_t channel = 0; channel < held.size(); ++channel)
        for (size_t note = 0; note < held[channel].size(); ++note)
            if (held[channel][note])
            {
                const juce::uint8 off[] = { (juce::uint8) (0x80 + channel), (juce::uint8) note, 0 };
                into.addEvent (off, 3, 0);
            }
}
} // namespace zuno::brenola
