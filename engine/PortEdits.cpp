#include "engine/Engine.h"
#include "model/EditHelpers.h"

#include <cmath>

// MIDI ports on and off, whose clock the rig follows, the lookahead and how late an output
// port's device sounds.
namespace zuno::brenola
{
namespace
{
    // A whole number of milliseconds for a label; halves go to the even neighbour.
    juce::String wholeMs (double ms)
    {
        const auto n = std::nearbyint (ms);
        return std::abs (n) < 1.0e15 ? juce::String ((juce::int64) n) : juce::String (n);
    }
} // namespace

void Engine::setPortOn (const juce::String& dir, const juce::String& name, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    UndoSteps::Scope step (steps,
                           juce::String ("MIDI ") + (dir == "in" ? "IN " : "OUT ") + name + (on ? " ON" : " OFF"));
    auto port = findPort (rig, dir, name);
    if (! port.isValid())
    {
        port = makePort (dir, name);
        step.append (rig.getChildWithName (keys::PORTS), port);
    }
    step.set (port, keys::on, on);
}

void Engine::followClock (const juce::String& port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! rig.isValid())
        return;
    UndoSteps::Scope step (steps, port.isEmpty() ? juce::String ("CLOCK: THE RIG'S OWN") : "CLOCK: FOLLOW " + port);
    step.set (rig, keys::follow, port);
}

// The clock of a port is followed while the rig names the port; one that stops being followed
// (the rig's own clock chosen, another port, a rig loaded without it, the port gone from the
// lists) is forgotten, so that nothing of it lingers in the next clock or the next PLAY.
void Engine::refreshFollow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto name = rig[keys::follow].toString();
    const auto source = portLists.inputs().contains (name) ? name : juce::String();
    {
        const juce::ScopedLock sl (lock);
        if (name == followPort && source == followedSource)
            return;
        followPort = name;
        followedSource = source;
        clock.forgetFollowed();
    }
    clock.setRigTempo (props::tempo.read (rig));
}

void Engine::setLookahead (double ms)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! rig.isValid() || std::isnan (ms))
        return;
    UndoSteps::Scope step (steps, "LOOKAHEAD " + wholeMs (ms) + " ms");
    step.set (rig, keys::lookahead, props::lookahead.clamp (ms));
}

void Engine::setPortLate (const juce::String& name, double ms)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto entries = rig.getChildWithName (keys::PORTS);
    if (! entries.isValid() || std::isnan (ms))
        return;

    // An output entry that is off, without clock and without lateness means what a missing one
    // means, so it is added outside the step and may stay when the step is undone.
    auto port = findOrAddPort (entries, "out", name, nullptr);

    UndoSteps::Scope step (steps, name + " LATE " + juce::String (ms, 1) + " ms");
    step.set (port, keys::late, props::portLate.clamp (ms));
}

void Engine::setPortClock (const juce::String& name, bool clockOut)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Sending the clock to an output turns the output on too, in the same step; stopping it
    // leaves the output as it is.
    auto entries = rig.getChildWithName (keys::PORTS);
    if (! entries.isValid())
        return;
    UndoSteps::Scope step (steps, "CLOCK TO " + name + (clockOut ? " ON" : " OFF"));
    auto port = findPortIn (entries, "out", name);
    if (! port.isValid())
    {
        if (! clockOut)
            return; // a missing entry sends no clock already
        port = makePort ("out", name);
        step.append (entries, port);
    }
    step.set (port, keys::clock, clockOut);
    if (clockOut)
        step.set (port, keys::on, true);
}
} // namespace zuno::brenola
