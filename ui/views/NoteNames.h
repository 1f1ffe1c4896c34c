#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zuno::brenola::ui
{
// A key's name with sharps and its octave, middle C (60) being C3: 0 is C-2, 127 is G8. Empty
// for a number outside 0 to 127.
juce::String noteName (int note);

// The key a typed text names: a note name ("C3", "c#4", "Db2", "B-1", with sharps or flats) or a
// number; held in 0 to 127. Nothing for a text that names no key.
std::optional<int> noteFromText (const juce::String& text);
} // namespace zuno::brenola::ui
