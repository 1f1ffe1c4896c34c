#include "nodes/RiverIn.h"

#include "nodes/Clock.h"

#include <cmath>
#include <cstring>

namespace zuno::brenola
{
namespace
{
    constexpr int headerBytes = (int) (sizeof (double) + sizeof (juce::uint16));

    // The room one release takes in the queue: every release is a three-byte message.
    constexpr int releaseBytes = headerBytes + 3;
    static_assert ((16 * 128 + 16 + 16) * releaseBytes < RiverIn::queueBytes / 2);

    // What a message does to what can be held: the slot it touches (a key of a channel, a
    // channel's sustain pedal or its bend) and whether it holds it down or lets it go; no slot
    // for anything else.
    struct Touch
    {
        int slot = -1;
        bool down = false;
    };

    Touch touchOf (const juce::uint8* d, int size)
    {
        if (size != 3)
            return {};
        const auto channel = d[0] & 0x0F;
        switch (d[0] & 0xF0)
        {
            case 0x80: return { channel * 128 + d[1], false };
            case 0x90: return { channel * 128 + d[1], d[2] != 0 };
            case 0xB0: return d[1] == 64 ? Touch { 16 * 128 + channel, d[2] >= 64 } : Touch {};
            case 0xE0: return { 16 * 128 + 16 + channel, ! (d[1] == 0 && d[2] == 0x40) };
            default: return {};
        }
    }

    // A channel message whose data bytes are all data: the framework's parser takes a stray
    // status byte (F7 above all) for one, and a product that masks it would read another key.
    bool dataBytesAreData (const juce::uint8* d, int size)
    {
        if (d[0] < 0x80 || d[0] >= 0xF0)
            return true;
        for (int i = 1; i < size; ++i)
            if (d[i] >= 0x80)
                return false;
        return true;
    }

    // Copies between a linear span and the ring, which may wrap at its end.
    void intoRing (std::vector<juce::uint8>& ring, int at, const void* from, int count)
    {
        const auto size = (int) ring.size();
        const auto first = juce::jmin (count, size - at);
        std::memcpy (ring.data() + at, from, (size_t) first);
        std::memcpy (ring.data(), static_cast<const juce::uint8*> (from) + first, (size_t) (count - first));
    }

    void outOfRing (const std::vector<juce::uint8>& ring, int at, void* to, int count)
    {
        const auto size = (int) ring.size();
        at %= size;
        const auto first = juce::jmin (count, size - at);
        std::memcpy (to, ring.data() + at, (size_t) first);
        std::memcpy (static_cast<juce::uint8*> (to) + first, ring.data(), (size_t) (count - first));
    }
} // namespace

RiverIn::RiverIn (juce::String portName, const LearnedTable& table)
    : Plumbing (BusesProperties()), port (std::move (portName)), learned (table), queued ((size_t) queueBytes),
      scratch ((size_t) queueBytes)
{
    lastBlockMs = timeMs();
}

// What waits in the queue stays there: it goes out in the first block after the prepare.
void RiverIn::prepareToPlay (double sampleRate, int)
{
    rate = Ramp::usableRate (sampleRate);
    lastBlockMs = timeMs();
}

bool RiverIn::addMessageToQueue (const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();
    if (size <= 0 || size > 0xFFFF)
        return false;
    const auto* data = message.getRawData();
    if (! dataBytesAreData (data, size))
        return false;

    // What stays held once this message is in, each with the room its release will need. A
    // release of something held always finds its room; anything else (a release of what is not
    // held among it) goes in only beside that room.
    const auto touch = touchOf (data, size);
    const auto wasDown = touch.slot >= 0 && heldDown[(size_t) touch.slot];
    const auto heldAfter = heldCount + (touch.slot >= 0 && touch.down != wasDown ? (touch.down ? 1 : -1) : 0);
    const auto total = headerBytes + size;
    if (collector.getFreeSpace() - total < heldAfter * releaseBytes)
        return false;
    if (touch.slot >= 0)
        heldDown[(size_t) touch.slot] = touch.down;
    heldCount = heldAfter;

    const auto arrivedMs = timeMs();
    const auto length = (juce::uint16) size;
    int start1, size1, start2, size2;
    collector.prepareToWrite (total, start1, size1, start2, size2);
    intoRing (queued, start1, &arrivedMs, (int) sizeof (arrivedMs));
    intoRing (queued, (start1 + (int) sizeof (arrivedMs)) % queueBytes, &length, (int) sizeof (length));
    intoRing (queued, (start1 + headerBytes) % queueBytes, message.getRawData(), size);
    collector.finishedWrite (total);
    return true;
}

void RiverIn::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto n = audio.getNumSamples();
    if (n <= 0)
        return;

    // The messages that arrived since the last block are spread over this one by their arrival
    // times; when more than a block's time has gone, they are pressed into it.
    const auto since = lastBlockMs;
    lastBlockMs = timeMs();
    const auto span = juce::jmax (1, juce::roundToInt ((lastBlockMs - since) * 0.001 * rate));

    const auto ready = collector.getNumReady();
    if (ready <= 0)
        return;
    int start1, size1, start2, size2;
    collector.prepareToRead (ready, start1, size1, start2, size2);
    int done = 0;
    while (ready - done >= headerBytes)
    {
        double arrivedMs = 0.0;
        juce::uint16 length = 0;
        outOfRing (queued, start1 + done, &arrivedMs, (int) sizeof (arrivedMs));
        outOfRing (queued, start1 + done + (int) sizeof (arrivedMs), &length, (int) sizeof (length));
        if (ready - done < headerBytes + (int) length)
            break;
        outOfRing (queued, start1 + done + headerBytes, scratch.data(), (int) length);
        done += headerBytes + (int) length;

        const auto sample = (juce::int64) std::floor ((arrivedMs - since) * 0.001 * rate);
        const auto at = span > n ? sample * n / span : sample + (n - span);
        const auto* data = scratch.data();
        if (length >= 2 && (data[0] & 0xF0) == 0xB0)
        {
            // A learned controller is held back, except the pedal-up of a sustain pedal this
            // input let down before it was learned: that pedal would otherwise stay down.
            const auto bit = (juce::uint16) (1u << (data[0] & 0x0F));
            const auto isPedal = length >= 3 && data[1] == 64;
            const auto letsGo = isPedal && data[2] < 64 && (pedalsDown & bit) != 0;
            if (learned.holdsBack (data[0], data[1]) && ! letsGo)
                continue;
            if (isPedal)
                pedalsDown = (juce::uint16) (data[2] >= 64 ? pedalsDown | bit : pedalsDown & ~bit);
        }
        midi.addEvent (data, (int) length, (int) juce::jlimit ((juce::int64) 0, (juce::int64) n - 1, at));
    }
    collector.finishedRead (done);
}
} // namespace zuno::brenola
