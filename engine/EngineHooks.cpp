#include "engine/Engine.h"

// The rig's live controls (learn, scenes, takes, macros) hook into the engine here.
namespace zuno::brenola
{
void Engine::handleCc (int, int, int) {}

void Engine::refreshLearned()
{
    for (int i = 0; i < LearnedTable::size; ++i)
        learned.set (i, false);
    for (int cc = 5; cc <= 56; ++cc)
        learned.set (LearnedTable::indexOf (13, cc), true);
    for (const auto& link : rig.getChildWithName (keys::LEARN))
    {
        const auto channel = (int) link[keys::channel];
        const auto cc = (int) link[keys::cc];
        if (channel >= 1 && channel <= 16 && cc >= 0 && cc <= 127)
            learned.set (LearnedTable::indexOf (channel, cc), true);
    }
}

void Engine::mapTarget (const juce::String&) { mappingMacro = 0; }
} // namespace zuno::brenola
