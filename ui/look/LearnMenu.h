#pragma once

#include "engine/Engine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola
{
// The MIDI learn menu of one learnable control: learn it, forget what it learned, or cancel a
// learn that waits. Shown next to the anchor; the result comes later, when the engine may have
// gone with the window, so the handler holds only what it needs.
void showLearnMenu (Engine& engine, const juce::String& target, juce::Component* anchor,
                    std::function<void (const juce::String&)> say);

// The menu's items and what choosing each does, apart from showing it (the tests drive this).
// FORGET forgets the control's controller only while the rig still holds the link the menu showed
// (`shownLink` when it opened); MIDI LEARN arms only while the rig still holds the control.
juce::PopupMenu learnMenu (Engine& engine, const juce::String& target);
LearnedLink shownLink (Engine& engine, const juce::String& target);
void chooseFromLearnMenu (Engine& engine, const juce::String& target, const juce::String& label, int result,
                          const std::function<void (const juce::String&)>& say, const LearnedLink& shown);
} // namespace zuno::brenola
