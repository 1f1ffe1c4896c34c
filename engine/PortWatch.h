#pragma once

#include "engine/Announcer.h"
#include "nodes/PortHub.h"

#include <utility>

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

    const juce::StringArray& inputs() const { return ins.names; }
    const juce::StringArray& outputs() const { return outs.names; }

    // Reads both lists from the system now; announces, and gives true, when either changed,
    // also when only the device behind a name did.
    bool read();

    // The names of the inputs (outputs) still listed whose device went since the last call:
    // each was unplugged and plugged back (or replaced) between two reads, so what was opened on
    // it is dead. Named once, then forgotten.
    juce::StringArray takeRepluggedInputs() { return std::exchange (repluggedIns, {}); }
    juce::StringArray takeRepluggedOutputs() { return std::exchange (repluggedOuts, {}); }

    // The engine's timer: the lists read again once half a second has gone since the last read.
    // Gives true when they changed.
    bool tick (juce::uint32 nowMs);

    Announcer changes;

    static constexpr juce::uint32 readEveryMs = 500;

private:
    PortHub& ports;
    PortHub::Listing ins, outs;
    juce::StringArray repluggedIns, repluggedOuts;
    juce::uint32 lastRead = 0;
    bool everRead = false;
};
} // namespace zuno::brenola
