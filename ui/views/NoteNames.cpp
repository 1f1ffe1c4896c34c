#include "ui/views/NoteNames.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace zuno::brenola::ui
{
juce::String noteName (int note)
{
    if (note < 0 || note > 127)
        return {};
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

namespace
{
    // Reads blanks, an optional sign and at least one digit from the front of the text and moves
    // past them; moves nowhere when there is no number. The value is capped far outside the
    // keyboard so that long numbers cannot overflow.
    std::optional<int> readInteger (juce::String::CharPointerType& text)
    {
        auto t = text;
        t.incrementToEndOfWhitespace();
        auto negative = false;
        if (*t == '-' || *t == '+')
        {
            negative = *t == '-';
            ++t;
        }
        if (! juce::CharacterFunctions::isDigit (*t))
            return std::nullopt;
        int value = 0;
        while (juce::CharacterFunctions::isDigit (*t))
        {
            value = juce::jmin (value * 10 + (int) (*t - '0'), 100000);
            ++t;
        }
        text = t;
        return negative ? -value : value;
    }
} // namespace

std::optional<int> noteFromText (const juce::String& text)
{
    const auto upper = text.trim().toUpperCase();
    auto t = upper.getCharPointer();
    int note = 0;

    if (const auto number = readInteger (t))
    {
        note = *number;
    }
    else
    {
        // C D E F G A B, as semitones above C.
        static const juce::String letters ("C D EF G A B");
        const auto semitone = letters.indexOfChar (*t);
        if (*t == ' ' || semitone < 0)
            return std::nullopt;
        ++t;
        auto shift = 0;
        if (*t == '#')
            shift = 1;
        else if (*t == 'B')
            shift = -1;
        if (shift != 0)
            ++t;
        const auto octave = readInteger (t);
        if (! octave)
            return std::nullopt;
        note = (*octave + 2) * 12 + semitone + shift;
    }

    t.incrementToEndOfWhitespace();
    if (! t.isEmpty())
        return std::nullopt;
    return juce::jlimit (0, 127, note);
}
} // namespace zuno::brenola::ui
