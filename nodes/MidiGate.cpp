#include "model/RigSchema.h"
#include "nodes/MidiGate.h"

#include "model/RigKeys.h"

namespace zuno::brenola
{
namespace
{
    // Room for a full release of every note the gate can hold, plus a busy block of input.
    constexpr size_t bytesPerEvent = sizeof (int32_t) + sizeof (uint16_t) + 3;
    constexpr size_t reservedEvents = 16 * 128 * 3 + 4096;
} // namespace

MidiGate::MidiGate() : Plumbing (BusesProperties()) {}

void MidiGate::configure (const juce::ValueTree& gate)
{
    configure (props::gateOn.readFlag (gate), GateShape::fromGate (gate));
}

void MidiGate::configure (bool isOn, const GateShape& shape)
{
    const auto s = shape.clamped();
    channel = s.channel;
    channelOut = s.channelOut;
    transpose = s.transpose;
    lowest = s.lowest;
    highest = s.highest;
    velLow = s.velLow;
    velHigh = s.velHigh;
    velFixed = s.velFixed;
    octDown = s.octDown;
    octUp = s.octUp;
    on = isOn;
}

void MidiGate::prepareToPlay (double, int block)
{
    out.ensureSize ((reservedEvents + (size_t) juce::jmax (block, 0) * 4) * bytesPerEvent);
    out.clear();
}

void MidiGate::release (Entry& e, int position)
{
    const auto status = (juce::uint8) (0x80 + juce::jlimit (0, 15, e.outChannel - 1));
    for (auto& note : e.notes)
    {
        if (note >= 0)
        {
            const juce::uint8 bytes[] { status, (juce::uint8) (note & 0x7F), 0 };
            out.addEvent (bytes, 3, position);
            note = -1;
        }
    }
}

void MidiGate::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    const auto isOn = on.load();
    const auto onlyChannel = channel.load();
    const auto toChannel = channelOut.load();
    const auto shift = transpose.load();
    const auto low = lowest.load();
    const auto high = highest.load();
    const auto velMin = velLow.load();
    const auto velMax = velHigh.load();
    const auto fixed = velFixed.load();
    const auto down = octDown.load();
    const auto up = octUp.load();

    out.clear();

    if (! isOn && wasOn)
        for (auto& e : sounding)
            release (e, 0);
    wasOn = isOn;

    for (const auto m : midi)
    {
        if (m.numBytes < 1)
            continue;
        const auto s = m.samplePosition;
        const auto st = (int) m.data[0];
        const auto isChannelMessage = st < 0xF0;
        const auto ch = isChannelMessage ? (st & 0x0F) + 1 : 0;
        const auto type = st & 0xF0;
        const auto isNoteOn = type == 0x90 && m.numBytes >= 3 && m.data[2] > 0;
        const auto isNoteOff = m.numBytes >= 3 && (type == 0x80 || (type == 0x90 && m.data[2] == 0));

        // A note-off ends what its note started whatever the settings became meanwhile, so it
        // comes before the channel filter. It is never passed on itself.
        if (isNoteOff)
        {
            release (sounding[(size_t) ((ch - 1) * 128 + (m.data[1] & 0x7F))], s);
            continue;
        }

        if (isChannelMessage && onlyChannel > 0 && ch != onlyChannel)
            continue;

        const auto oc = toChannel > 0 ? toChannel : ch;

        if (isNoteOn)
        {
            const auto note = m.data[1] & 0x7F;
            const auto v = (int) m.data[2];
            if (! isOn || v > velMax || v < velMin || note < low || note > high)
                continue;

            auto& e = sounding[(size_t) ((ch - 1) * 128 + note)];
            release (e, s); // a re-struck note first ends what it started
            e.outChannel = oc;

            const auto w = note + shift;
            const auto velocity = (juce::uint8) juce::jmin (fixed > 0 ? (fixed & 0xFF) : v, 127);
            const auto status = (juce::uint8) (0x90 + juce::jlimit (0, 15, oc - 1));
            size_t slot = 0;
            auto send = [&] (int outNote) {
                if (outNote < 0 || outNote > 127)
                    return;
                const juce::uint8 bytes[] { status, (juce::uint8) outNote, velocity };
                out.addEvent (bytes, 3, s);
                e.notes[slot++] = outNote;
            };
            send (w);
            if (down)
                send (w - 12);
            if (up)
                send (w + 12);
            continue;
        }

        if (! isOn)
            continue;

        if (isChannelMessage && toChannel > 0)
        {
            juce::uint8 bytes[3] {};
            const auto count = juce::jmin (m.numBytes, 3);
            std::copy (m.data, m.data + count, bytes);
            bytes[0] = (juce::uint8) (type + (toChannel - 1));
            out.addEvent (bytes, count, s);
        }
        else
        {
            out.addEvent (m.data, m.numBytes, s);
        }
    }

    midi.clear();
    midi.addEvents (out, 0, -1, 0);
}
} // namespace zuno::brenola
