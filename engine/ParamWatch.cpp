#include "engine/ParamWatch.h"

namespace zuno::brenola
{
Engine::ParamWatch::ParamWatch (Engine& e, juce::String fieldUid, juce::AudioProcessorParameter& p)
    : engine (e), uid (std::move (fieldUid)), parameter (p)
{
}

Engine::ParamWatch::~ParamWatch() { parameter.removeListener (this); }

void Engine::ParamWatch::parameterValueChanged (int parameterIndex, float)
{
    // The macro's own moves are not learned.
    if (engine.applyingMacro.load())
        return;
    {
        // Called under the parameter's listener lock: nothing else is done under paramLock.
        const juce::ScopedLock sl (engine.paramLock);
        engine.touchedProduct = uid;
    }
    engine.touchedParam = parameterIndex;
}
} // namespace zuno::brenola
