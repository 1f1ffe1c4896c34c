#pragma once

#include "engine/Engine.h"
#include "ui/main/RandomDock.h"

#include <vector>

// What RANDOM, RESET and the ORIGINAL key do to the rig, and what their docks are built with.
// Every change goes straight to the rig tree through the engine's undo manager, inside one named
// step per action; the docks only hand over their ticks and amount.
namespace zuno::brenola
{
// The chips, quick picks, first ticks and texts of a dock.
struct DockSetup
{
    std::vector<ui::RandomDock::Chip> chips;
    std::vector<ui::RandomDock::Quick> quicks;
    juce::StringArray ticks;
    ui::RandomDock::Words words;
};

DockSetup randomSetup();
DockSetup resetSetup();

// The height of a dock with this many chips when at most `perRow` stand in a row.
int dockHeight (int chips, int perRow);

// Rolls the ticked parts (LEVELS, SENDS, ROUTES) by the amount 0..1 as one undo step, drawing
// from the generator; keeps the rig from before the first roll and the rig after this one.
// Returns the dock's message.
juce::String rollRig (Engine& engine, const juce::StringArray& ids, float amount, juce::Random& random);

// Puts the ticked parts (FIELDS, LEVELS, WIRING, GATES, CLOCK, in that order whatever the order
// of the ids) back to the start as one undo step. Returns the dock's message.
juce::String resetRig (Engine& engine, const juce::StringArray& ids);

// Swaps between the sound before the first roll and the last roll (levels, on switches and
// gate amounts of the fields and gates still there), as one undo step. Nothing without a roll.
void swapOriginal (Engine& engine);
} // namespace zuno::brenola
