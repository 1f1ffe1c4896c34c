/*
 * Tracks, per MIDI input port, which keys, sustain pedals and pitch bends it has left held on each
 * of the 16 channels, and makes the messages that undo them. kindOf sorts a raw message into the
 * few kinds that matter. follow records them, takesBack tests whether a message undoes something
 * recorded, and release and letGoOf emit undoing messages while clearing the record. keepOnly
 * keeps the map of ports in step with a list of names.
 */
#include "engine/HeldInputs.h"

#include <utility>

namespace zuno::brenola
{
namespace
{
    enum class Kind
    {
        other,
        keyOn,
        keyOff,
        pedalDown,
        pedalUp,
        bendAway,
        bendCentre
    };

    Kind kindOf (const juce::MidiMessage& m)
    {
        // Every kind tracked here needs a status byte and two data bytes, so shorter messages are
        // ignored.
        if (m.getRawDataSize() < 3)
            return Kind::other;
        const auto* d = m.getRawData();
        switch (d[0] & 0xF0)
        {
            // A note-on with velocity 0 counts as a note-off.
            case 0x90: return d[2] > 0 ? Kind::keyOn : Kind::keyOff;
            case 0x80: return Kind::keyOff;
            // Only controller 64 counts, and values of 64 or more mean the pedal is down.
            case 0xB0: return d[1] != 64 ? Kind::other : d[2] >= 64 ? Kind::pedalDown : Kind::pedalUp;
            // Only the exact centre (LSB 0, MSB 0x40, the 14-bit value 8192) counts as back to
            // centre; any other bend, however close, is away.
            case 0xE0: return d[1] == 0 && d[2] == 0x40 ? Kind::bendCentre : Kind::bendAway;
            default: return Kind::other;
        }
    }
} // namespace

void HeldInputs::Held::follow (const juce::MidiMessage& m)
{
    const auto kind = kindOf (m);
    if (kind == Kind::other)
        return;
    const auto* d = m.getRawData();
    // The low nibble is the zero-based channel, 0 to 15, which indexes the arrays directly.
    const auto ch = (size_t) (d[0] & 0x0F);
    switch (kind)
    {
        case Kind::keyOn:
        // Masking the note to 7 bits keeps the index inside the 128 entries.
        case Kind::keyOff: keys[ch][(size_t) (d[1] & 0x7F)] = kind == Kind::keyOn; break;
        case Kind::pedalDown:
        case Kind::pedalUp: pedals[ch] = kind == Kind::pedalDown; break;
        case Kind::bendAway:
        case Kind::bendCentre: bends[ch] = kind == Kind::bendAway; break;
        case Kind::other: break;
    }
}

bool HeldInputs::Held::takesBack (const juce::MidiMessage& m) const
{
    const auto kind = kindOf (m);
    if (kind != Kind::keyOff && kind != Kind::pedalUp && kind != Kind::bendCentre)
        return false;
    const auto* d = m.getRawData();
    const auto ch = (size_t) (d[0] & 0x0F);
    return kind == Kind::keyOff ? keys[ch][(size_t) (d[1] & 0x7F)] : kind == Kind::pedalUp ? pedals[ch] : bends[ch];
}

void HeldInputs::Held::release (const std::function<void (const juce::MidiMessage&)>& take)
{
    // std::exchange clears each flag as it reads it, so a second release emits nothing. JUCE's
    // message factories take channels 1 to 16, hence ch + 1.
    for (int ch = 0; ch < 16; ++ch)
        for (int note = 0; note < 128; ++note)
            if (std::exchange (keys[(size_t) ch][(size_t) note], false))
                take (juce::MidiMessage::noteOff (ch + 1, note, (juce::uint8) 0));
    for (int ch = 0; ch < 16; ++ch)
        if (std::exchange (pedals[(size_t) ch], false))
            take (juce::MidiMessage::controllerEvent (ch + 1, 64, 0));
    for (int ch = 0; ch < 16; ++ch)
        if (std::exchange (bends[(size_t) ch], false))
            take (juce::MidiMessage::pitchWheel (ch + 1, 0x2000));
}

void HeldInputs::Held::letGoOf (int channel, int controller, const std::function<void (const juce::MidiMessage&)>& take)
{
    // The channel here is 1 to 16 and indexes as channel - 1. Any other controller, or a channel
    // out of range, does nothing.
    if (controller == 64 && channel >= 1 && channel <= 16 && std::exchange (pedals[(size_t) channel - 1], false))
        take (juce::MidiMessage::controllerEvent (channel, 64, 0));
}

HeldInputs::Held* HeldInputs::find (const juce::String& port)
{
    const auto it = ports.find (port);
    return it != ports.end() ? &it->second : nullptr;
}

void HeldInputs::keepOnly (const juce::StringArray& names)
{
    for (auto it = ports.begin(); it != ports.end();)
        it = names.contains (it->first) ? std::next (it) : ports.erase (it);
    for (const auto& name : names)
        ports[name];
}
} // namespace zuno::brenola
