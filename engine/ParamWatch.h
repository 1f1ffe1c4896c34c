#pragma once

#include "engine/Engine.h"

namespace zuno::brenola
{
// Watches one parameter of a loaded product while a macro waits for a control to move, and
// notes the move for the engine's timer. It takes itself off the parameter when it goes.
struct Engine::ParamWatch : public juce::AudioProcessorParameter::Listener
{
    ParamWatch (Engine& engine, juce::String fieldUid, juce::AudioProcessorParameter& parameter);
    ~ParamWatch() override;

    // Any thread, the product's audio thread included: no allocation, one short lock.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    Engine& engine;
    const juce::String uid;
    juce::AudioProcessorParameter& parameter;

    JUCE_DECLARE_NON_COPYABLE (ParamWatch)
};
} // namespace zuno::brenola
