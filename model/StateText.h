#pragma once

#include <juce_core/juce_core.h>

namespace zuno::brenola
{
// A product's saved state as the text a FIELD's `state` holds: the byte count in decimal, a
// ".", then the bytes six bits at a time in the memory block's own 64-character alphabet.
// Rig files come from anywhere, so a text is checked in full (count, length, alphabet) before
// a single byte is allocated for it.
class StateText
{
public:
    // The largest state a text may claim; a rig file cannot hold more anyway.
    static constexpr size_t maxBytes = 64 * 1024 * 1024;

    static juce::String encode (const juce::MemoryBlock& state);

    // True, with the bytes in `state`, when the text is exactly what encode makes of some block
    // of at most maxBytes; otherwise false and `state` is left as it was.
    static bool decode (const juce::String& text, juce::MemoryBlock& state);

    // The checks of decode without decoding.
    static bool isValid (const juce::String& text);

    // The byte count a valid text claims; -1 when the text is not valid.
    static juce::int64 byteCount (const juce::String& text);
};
} // namespace zuno::brenola
