#include "model/RigSchema.h"
#include "nodes/MidiGate.h"

#include "model/RigKeys.h"

#include <utility>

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

void MidiGate::add (juce::uint8 status, int data1, int data2, int position)
{
    const juce::uint8 bytes[] { status, (juce::uint8) (data1 & 0x7F), (juce::uint8) (data2 & 0x7F) };
    out.addEvent (bytes, 3, position);
}

// Every sounding note ends, then every pedal it holds down goes up and every bend it moved
// comes back to centre, each once per output channel, all at the start of the block.
void MidiGate::releaseEverything()
{
    for (auto& e : sounding)
        release (e, 0);

    std::array<bool, 16> pedalDone {}, bendDone {};
    for (size_t ch = 0; ch < 16; ++ch)
    {
        if (const auto oc = std::exchange (pedalOut[ch], 0);
            oc > 0 && ! std::exchange (pedalDone[(size_t) oc - 1], true))
            add ((juce::uint8) (0xB0 + oc - 1), 64, 0, 0);
        if (const auto oc = std::exchange (bendOut[ch], 0); oc > 0 && ! std::exchange (bendDone[(size_t) oc - 1], true))
            add ((juce::uint8) (0xE0 + oc - 1), 0, 0x40, 0);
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

    const auto asked = letGoAsked.load();
    if ((! isOn && wasOn) || asked != letGoDone)
        releaseEverything();
    wasOn = isOn;
    letGoDone = asked;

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

        // Likewise a pedal-up, or a bend back to centre, goes to where the gate put the pedal
        // down or the bend away, whatever the settings became meanwhile.
        const auto isPedal = type == 0xB0 && m.numBytes >= 3 && m.data[1] == 64;
        const auto isBend = type == 0xE0 && m.numBytes >= 3;
        const auto isPedalUp = isPedal && m.data[2] < 64;
        const auto isBendCentre = isBend && m.data[1] == 0 && m.data[2] == 0x40;
        if (isPedalUp || isBendCentre)
        {
            auto& heldOn = (isPedalUp ? pedalOut : bendOut)[(size_t) ch - 1];
            if (heldOn > 0)
            {
                add ((juce::uint8) (type + heldOn - 1), m.data[1], m.data[2], s);
                heldOn = 0;
                continue;
            }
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

        // A pedal put down, or a bend moved away, on another channel than before: the old
        // channel lets go first.
        if ((isPedal && ! isPedalUp) || (isBend && ! isBendCentre))
        {
            auto& heldOn = (isPedal ? pedalOut : bendOut)[(size_t) ch - 1];
            if (heldOn > 0 && heldOn != oc)
                add ((juce::uint8) (type + heldOn - 1), isPedal ? 64 : 0, isPedal ? 0 : 0x40, s);
            heldOn = oc;
        }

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
