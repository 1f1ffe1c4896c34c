#pragma once

#include "engine/Engine.h"
#include "ui/main/RandomDock.h"

#include <vector>

// What the RANDOM and RESET docks are built with. What they do to the rig is the engine's
// (RandomRig): the docks only hand over their ticks and amount.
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

} // namespace zuno::brenola
