#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The program's one reader of numbers written as text: what the player types into a field,
// the numbers of a rig file, the pair of an endpoint id, the amounts a dock stores. Each caller
// gives the range it keeps (the rig's are in its schema) and the value that stands for a text
// that holds no number.
namespace zuno::brenola::numberText
{
// The number a text begins with: blanks skipped, an optional sign, digits with at most one
// point (at least one digit), then an optional exponent (e or E, an optional sign, digits).
// Reading stops at the first character that does not fit; "nan" and "inf" are not numbers.
// Any count of digits reads: a value too large for a double is an infinity of its sign, one
// too small is 0.
std::optional<double> leading (const juce::String& text);

// Whether the whole text, blanks at either end aside, is that one number.
bool isWhole (const juce::String& text);

// The leading number held in [lo, hi]; `fallback` when the text begins with no number.
double read (const juce::String& text, double lo, double hi, double fallback);

// The same as a whole number: the leading number without its fraction, held in [lo, hi].
int readInt (const juce::String& text, int lo, int hi, int fallback);
} // namespace zuno::brenola::numberText
