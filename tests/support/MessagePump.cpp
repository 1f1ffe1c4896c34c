#include "support/MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (it has no public one without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zuno::brenola::test
{
void pumpMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace zuno::brenola::test
