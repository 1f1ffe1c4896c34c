#pragma once

#include "engine/Engine.h"
#include "ui/main/Say.h"

namespace zuno::brenola::ui
{
// A gate's menu, shown at the mouse: open or close it, its amount (audio) or its zone, input
// channel and transposition (MIDI), its editor, filling it in and learning it. Returns at once;
// the result handler keeps the gate's uid and looks the gate up again.
void showGateMenuImpl (Engine& engine, const juce::String& gateUid, Say say);
void showGateMenu (Engine& engine, const juce::String& gateUid, Say say);
} // namespace zuno::brenola::ui
