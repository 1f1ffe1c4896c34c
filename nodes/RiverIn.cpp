#include "nodes/RiverIn.h"

#include "nodes/Clock.h"

#include <cmath>
#include <cstring>

namespace zuno::brenola
{
namespace
{
    constexpr int headerBytes = (int) (sizeof (double) + sizeof (juce::uint16));

    // Room that only releases may fill: enough to let go of every key on every channel, and of
    // every channel's pedal and bend, however full the rest of the queue is.
    constexpr int releaseRoom = (16 * 128 + 16 + 16) * (headerBytes + 3);
    static_assert (releaseRoom < RiverIn::queueBytes / 2);

    // A note-off (or a note-on at velocity 0), a sustain pedal's release or a bend back to centre.
    bool isRelease (const juce::uint8* d, int size)
    {
        if (size < 3)
            return false;
        switch (d[0] & 0xF0)
        {
            case 0x80: return true;
            case 0x90: return d[2] == 0;
            case 0xB0: return d[1] == 64 && d[2] < 64;
            case 0xE0: return d[1] == 0 && d[2] == 0x40;
            default: return false;
        }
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
    lastBlockMs = Clock::hiResMs();
}

// What waits in the queue stays there: it goes out in the first block after the prepare.
void RiverIn::prepareToPlay (double sampleRate, int)
{
    rate = Ramp::usableRate (sampleRate);
    lastBlockMs = Clock::hiResMs();
}

void RiverIn::addMessageToQueue (const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();
    if (size <= 0 || size > 0xFFFF)
        return;
    const auto total = headerBytes + size;
    const auto reserved = isRelease (message.getRawData(), size) ? 0 : releaseRoom;
    if (collector.getFreeSpace() - reserved < total)
        return;

    const auto arrivedMs = Clock::hiResMs();
    const auto length = (juce::uint16) size;
    int start1, size1, start2, size2;
    collector.prepareToWrite (total, start1, size1, start2, size2);
    intoRing (queued, start1, &arrivedMs, (int) sizeof (arrivedMs));
    intoRing (queued, (start1 + (int) sizeof (arrivedMs)) % queueBytes, &length, (int) sizeof (length));
    intoRing (queued, (start1 + headerBytes) % queueBytes, message.getRawData(), size);
    collector.finishedWrite (total);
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
    lastBlockMs = Clock::hiResMs();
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
