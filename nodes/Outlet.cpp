#include "nodes/Outlet.h"

#include <cmath>

namespace zuno::brenola
{
namespace
{
    // Room for a busy block of MIDI, so that the audio thread never has to grow the buffer.
    constexpr size_t midiBytesPerBlock = 32768;

    void addByte (juce::MidiBuffer& into, juce::uint8 status) { into.addEvent (&status, 1, 0); }

    void addSongPosition (juce::MidiBuffer& into, double beat)
    {
        const auto sixteenths = (juce::int64) std::floor (beat * 4.0);
        const juce::uint8 bytes[] = { 0xF2, (juce::uint8) (sixteenths & 0x7F),
                                      (juce::uint8) ((sixteenths >> 7) & 0x7F) };
        into.addEvent (bytes, 3, 0);
    }
} // namespace

Outlet::Outlet (juce::String portName, const Clock& c, std::unique_ptr<Sink> s)
    : Plumbing (BusesProperties()), port (std::move (portName)), clock (c), sink (std::move (s))
{
}

Outlet::~Outlet()
{
    letGo();
    sink.reset();
}

void Outlet::letGo()
{
    if (sink != nullptr && (deviceRunning || held.any()))
    {
        juce::MidiBuffer last;
        if (deviceRunning)
            addByte (last, 0xFC);
        held.addNoteOffs (last);
        sink->send (last, sampleRate, lastDelayMs);
    }
    held = {};
    deviceRunning = false;
}

void Outlet::releaseResources()
{
    letGo();
    wasClockOut = false; // the device was stopped: the next block tells it where the rig is
}

void Outlet::prepareToPlay (double rate, int)
{
    sampleRate = Ramp::usableRate (rate);
    pending.ensureSize (midiBytesPerBlock);
}

void Outlet::addClock (bool joining)
{
    if (clock.started)
    {
        if (clock.blockStart <= 0.0)
        {
            addByte (pending, 0xFA);
        }
        else
        {
            addSongPosition (pending, clock.blockStart);
            addByte (pending, 0xFB);
        }
    }
    else if (joining && clock.blockPlaying)
    {
        // A device that starts hearing the clock while the transport plays is told where it is
        // and set going, whether it was stopped or running on its own.
        addSongPosition (pending, clock.blockStart);
        addByte (pending, 0xFB);
    }
    else if (clock.jumped && clock.blockPlaying)
    {
        addSongPosition (pending, clock.blockStart);
    }

    if (clock.stopped)
        addByte (pending, 0xFC);

    if (! (clock.blockPlaying && clock.blockStart < clock.blockEnd && clock.blockTempo > 0.0))
        return;

    // A tick that lies exactly on the block start belongs to this block, not to the previous one.
    const auto first = (juce::int64) std::ceil (clock.blockStart * 24.0 - 1e-7);
    const auto last = (juce::int64) std::ceil (clock.blockEnd * 24.0 - 1e-7);
    const auto samplesPerBeat = clock.blockRate * 60.0 / clock.blockTempo;
    const auto lastSample = juce::jmax (clock.blockLength - 1, 0);
    for (auto i = first; i < last; ++i)
    {
        const auto offset = std::floor (samplesPerBeat * ((double) i / 24.0 - clock.blockStart) + 1e-6);
        const juce::uint8 tick = 0xF8;
        pending.addEvent (&tick, 1, (int) juce::jlimit (0.0, (double) lastSample, offset));
    }
}

void Outlet::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    pending.clear();

    const auto sendClock = clockOut.load();
    if (sendClock)
        addClock (! wasClockOut);
    else if (wasClockOut && clock.blockPlaying)
        addByte (pending, 0xFC);
    wasClockOut = sendClock;
    deviceRunning = sendClock && clock.blockPlaying;

    for (const auto m : midi)
    {
        held.follow (m.data, m.numBytes);
        pending.addEvent (m.data, m.numBytes, m.samplePosition);
    }
    midi.clear();

    if (pending.isEmpty() || sink == nullptr)
        return;
    const auto delay = delayMs.load();
    sink->send (pending, sampleRate, delay);
    lastDelayMs = delay;
}
} // namespace zuno::brenola
