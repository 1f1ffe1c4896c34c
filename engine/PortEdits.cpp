#include "engine/Engine.h"
#include "model/EditHelpers.h"

#include <cmath>

// MIDI ports on and off, whose clock the rig follows, the lookahead and how late an output
// port's device sounds.
namespace zuno::brenola
{
namespace
{
    juce::ValueTree findPortEntry (const juce::ValueTree& rig, const juce::String& dir, const juce::String& name)
    {
        for (const auto& port : rig.getChildWithName (keys::PORTS))
            if (port[keys::dir].toString() == dir && port[keys::name].toString() == name)
                return port;
        return {};
    }

    // A whole number of milliseconds for a label; halves go to the even neighbour.
    juce::String wholeMs (double ms)
    {
        const auto n = std::nearbyint (ms);
        return std::abs (n) < 1.0e15 ? juce::String ((juce::int64) n) : juce::String (n);
    }
} // namespace

void Engine::setPortOn (const juce::String& dir, const juce::String& name, bool on)
{
    const auto existing = findPortEntry (rig, dir, name);
    const bool changes = ! existing.isValid() || wouldChange (existing, keys::on, on);
    if (stepDepth == 0 && changes)
        beginUndoStep (undo, juce::String ("MIDI ") + (dir == "in" ? "IN " : "OUT ") + name + (on ? " ON" : " OFF"));
    auto port = findOrAddPort (rig.getChildWithName (keys::PORTS), dir, name, &undo);
    if (port.isValid())
        port.setProperty (keys::on, on, &undo);
}

void Engine::followClock (const juce::String& port)
{
    if (! rig.isValid())
        return;
    if (stepDepth == 0 && wouldChange (rig, keys::follow, port))
        beginUndoStep (undo, port.isEmpty() ? juce::String ("CLOCK: THE RIG'S OWN") : "CLOCK: FOLLOW " + port);
    rig.setProperty (keys::follow, port, &undo);
}

void Engine::setLookahead (double ms)
{
    if (! rig.isValid() || std::isnan (ms))
        return;
    const juce::var value (props::lookahead.clamp (ms));
    if (stepDepth == 0 && wouldChange (rig, keys::lookahead, value))
        beginUndoStep (undo, "LOOKAHEAD " + wholeMs (ms) + " ms");
    rig.setProperty (keys::lookahead, value, &undo);
}

void Engine::setPortLate (const juce::String& name, double ms)
{
    auto entries = rig.getChildWithName (keys::PORTS);
    if (! entries.isValid() || std::isnan (ms))
        return;

    // An output entry that is off, without clock and without lateness means what a missing one
    // means, so it is added outside the step and may stay when the step is undone.
    auto port = findOrAddPort (entries, "out", name, nullptr);

    const juce::var value (props::portLate.clamp (ms));
    if (stepDepth == 0 && wouldChange (port, keys::late, value))
        beginUndoStep (undo, name + " LATE " + juce::String (ms, 1) + " ms");
    port.setProperty (keys::late, value, &undo);
}
} // namespace zuno::brenola
