#include "engine/PortWatch.h"

namespace zuno::brenola
{
bool PortWatch::read()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastRead = juce::Time::getMillisecondCounter();
    everRead = true;
    auto nowIns = ports.inputs();
    auto nowOuts = ports.outputs();
    if (nowIns == ins && nowOuts == outs)
        return false;
    ins = std::move (nowIns);
    outs = std::move (nowOuts);
    changes.announce();
    return true;
}

bool PortWatch::tick (juce::uint32 nowMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return (! everRead || nowMs - lastRead >= readEveryMs) && read();
}
} // namespace zuno::brenola
