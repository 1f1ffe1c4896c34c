#pragma once

#include "engine/Engine.h"

namespace zuno::brenola::test
{
// A control held as a user holds one: pressed when made, each move written while it is held,
// let go when it goes (or at end()).
//
//     Drag drag (*engine, "field:<uid>:level");
//     drag ([&] { engine->setFieldLevel (uid, 0.5f); });
//     drag ([&] { engine->setFieldLevel (uid, 0.6f); }); // the same step
class Drag
{
public:
    explicit Drag (Engine& engine, const juce::String& target = {}) : gesture (engine.steps) { gesture.begin (target); }
    ~Drag() { gesture.end(); }

    template <typename Edit> void operator() (Edit&& edit)
    {
        const auto hold = gesture.hold();
        edit();
    }

    void end() { gesture.end(); }

    UndoSteps::Gesture gesture;
};
} // namespace zuno::brenola::test
