#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola::ui
{
// The name dialog of a scene or a macro: an alert window with the title, one text editor
// "name" holding the current name, NAME on Return and CANCEL on Escape. It is modal without
// blocking and deletes itself when dismissed. On NAME with a text that is not blank, `named`
// gets it trimmed and in upper case; blank, CANCEL and Escape change nothing. The window is
// returned for whoever wants to fill it in (the tests).
juce::AlertWindow* showNameDialog (const juce::String& title, const juce::String& current,
                                   std::function<void (const juce::String& name)> named);

// A typed name as it is kept: trimmed and in upper case; empty when it is blank.
juce::String keptName (const juce::String& typed);
} // namespace zuno::brenola::ui
