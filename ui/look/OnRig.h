#pragma once

#include "engine/Engine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola::ui
{
// A menu shown on the rig on show: every menu whose choices act on the rig is shown through here.
// It closes when another rig comes in (Engine::rigCameIn), and its answer acts only on the rig it
// was shown on: a choice that comes after another rig came in (made just before it, and answered
// after) is answered as a dismissal, 0.
void showMenuOnRig (Engine& engine, const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                    std::function<void (int)> answer);

// Where showMenuOnRig hands each menu with its answer, guarded as above: the framework's own menu,
// unless a test keeps the menus and gives the answers itself.
using MenuShower =
    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)>;
MenuShower& menuShower();

// The boxes a value is typed into (a bar's value box: the framework's editable label) belong to
// the rig they were opened on, as a menu does: a component that holds such boxes listens to
// Engine::rigCameIn and closes, through here, every one open within it, dropping what was typed.
// Whatever would have taken the value in (its Return, a click elsewhere, the wheel on its bar, a
// Return already on its way through the message loop) then finds no box, and the rig that came in
// gets nothing of it.
void closeTypedBoxes (juce::Component& within);
} // namespace zuno::brenola::ui
