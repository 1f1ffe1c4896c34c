/*
 * Reads the input and output port listings from the hub and compares them with the last ones kept.
 * For each direction it notes the names that stayed listed while their device identifier vanished.
 * It then stores the new listings and announces the change. tick limits how often read runs, and
 * the replugged names pile up until they are taken.
 */
#include "engine/PortWatch.h"

namespace zuno::brenola
{
namespace
{
    // Adds to `into` each name listed both before and now that lost a device it had.
    void noteReplugged (const PortHub::Listing& before, const PortHub::Listing& now, juce::StringArray& into)
    {
        for (int i = 0; i < before.names.size(); ++i)
        {
            const auto& name = before.names[i];
            // Same name, but its old identifier is nowhere in the new listing, so a different
            // device now sits behind the name.
            if (now.names.contains (name) && ! now.identifiers.contains (before.identifiers[i]))
                into.addIfNotAlreadyThere (name);
        }
    }
} // namespace

bool PortWatch::read()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastRead = juce::Time::getMillisecondCounter();
    everRead = true;
    auto nowIns = ports.inputPorts();
    auto nowOuts = ports.outputPorts();
    // An unchanged listing leaves the replugged names untouched and announces nothing.
    if (nowIns == ins && nowOuts == outs)
        return false;
    noteReplugged (ins, nowIns, repluggedIns);
    noteReplugged (outs, nowOuts, repluggedOuts);
    ins = std::move (nowIns);
    outs = std::move (nowOuts);
    changes.announce();
    return true;
}

bool PortWatch::tick (juce::uint32 nowMs)
{
    // The first tick always reads. Unsigned subtraction keeps the elapsed time right when the
    // millisecond counter wraps.
    JUCE_ASSERT_MESSAGE_THREAD
    return (! everRead || nowMs - lastRead >= readEveryMs) && read();
}
} // namespace zuno::brenola
