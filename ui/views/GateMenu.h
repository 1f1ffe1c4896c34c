#pragma once

#include "engine/Engine.h"
#include "ui/look/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// A gate's menu, shown at the mouse: open or close it, its amount (audio) or its zone, input
// channel and transposition (MIDI), its editor, filling it in and learning it. Returns at once;
// the result handler keeps the gate's uid and looks the gate up again.
void showGateMenuImpl (Engine& engine, const juce::String& gateUid, Say say);
void showGateMenu (Engine& engine, const juce::String& gateUid, Say say);

// The menu's items and what choosing each does, apart from showing it (the tests drive these).
// The menu is empty when the rig holds no such gate. `shownOpen` is whether the gate was open
// when the menu was built (it offered CLOSE, else OPEN): the item does what it said.
juce::PopupMenu gateMenu (Engine& engine, const juce::String& gateUid);
bool gateIsOpen (const Engine& engine, const juce::String& gateUid);
void chooseFromGateMenu (Engine& engine, const juce::String& gateUid, bool shownOpen, int result, const Say& say);

// The menu's item ids.
namespace gateItems
{
    constexpr int openOrClose = 1, fillIn = 2, learnAmount = 3, learnOpen = 4, shape = 5;
    constexpr int amount = 100;    // + the amount in percent: 110 to 200
    constexpr int channel = 300;   // + the input channel, 0 (every channel) to 16
    constexpr int transpose = 448; // + the transposition in semitones, -24 to 24
    constexpr int allKeys = 500, belowMiddleC = 501, middleCAndUp = 502, splitBelowNextKey = 503,
                  splitFromNextKey = 504;
} // namespace gateItems
} // namespace zuno::brenola::ui
