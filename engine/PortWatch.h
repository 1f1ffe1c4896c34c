#pragma once

#include "engine/Announcer.h"
#include "nodes/PortHub.h"

namespace zuno::brenola
{
// The system's MIDI ports as the program shows them: their lists, read in this one place (every
// half second from the engine's timer, and when the graph is built again), and an announcement
// when they change. Asking the system is an ALSA walk; everything that shows or checks a port
// reads these lists instead.
//
// Message thread only.
class PortWatch
{
public:
    explicit PortWatch (PortHub& hub) : ports (hub) {}

    const juce::StringArray& inputs() const { return ins; }
    const juce::StringArray& outputs() const { return outs; }

    // Reads both lists from the system now; announces, and gives true, when either changed.
    bool read();

    // The engine's timer: the lists read again once half a second has gone since the last read.
    // Gives true when they changed.
    bool tick (juce::uint32 nowMs);

    Announcer changes;

    static constexpr juce::uint32 readEveryMs = 500;

private:
    PortHub& ports;
    juce::StringArray ins, outs;
    juce::uint32 lastRead = 0;
    bool everRead = false;
};
} // namespace zuno::brenola
