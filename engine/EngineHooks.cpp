#include "engine/Engine.h"

// The rig's live controls (learn, scenes, takes, macros) hook into the engine here.
namespace zuno::brenola
{
void Engine::callScene (int) {}
void Engine::advanceScene (double) {}
void Engine::finishTake() {}
void Engine::takeStep() {}
} // namespace zuno::brenola
