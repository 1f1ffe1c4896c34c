#pragma once

#include "engine/ControllerInput.h"
#include "engine/Macros.h"

namespace zuno::brenola
{
// What the tests read inside the controller input: its queue, its waiting program change and
// the key caught for the next-key waiter.
struct ControllerInputInside
{
    static juce::AbstractFifo& fifo (ControllerInput& c) { return c.ccFifo; }
    static int channelAt (const ControllerInput& c, int index) { return c.ccRecords[(size_t) index].channel; }
    static int controllerAt (const ControllerInput& c, int index) { return c.ccRecords[(size_t) index].controller; }
    static int valueAt (const ControllerInput& c, int index) { return c.ccRecords[(size_t) index].value; }
    static int pendingProgram (const ControllerInput& c) { return c.pendingProgram.load(); }
    static int nextKeyNote (const ControllerInput& c) { return c.nextKeyNote.load(); }
};

// How many parameters map learn watches.
struct MacrosInside
{
    static size_t watches (const Macros& m) { return m.watches.size(); }
};
} // namespace zuno::brenola
