#pragma once

#include "engine/Scenes.h"

namespace zuno::brenola
{
// What the tests read and set inside a scene call: how long its crossing runs, the beat it
// waits for, and the slot it last arrived at.
struct ScenesInside
{
    static double length (const Scenes& s) { return s.length; }
    static double waitPpq (const Scenes& s) { return s.waitPpq; }
    static void setCurrent (Scenes& s, int slot) { s.last = slot; }
};
} // namespace zuno::brenola
