#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace zuno::brenola
{
// The program-wide skin: 0 is "ZUNO", any other value "BRENOLA" (the night-water skin, the
// one the program starts with). Read and written on the message thread only.
extern int currentSkin;

// The colours of a skin by role, and whether titles use the wide display face.
// Roles: 0 page, 1 panel, 2 rule, 3 well, 4 key face, 5 dim line, 6 edge, 7 secondary text,
// 8 main text, 9 water, 10 gold, 11 alarm.
struct Palette
{
    enum Role
    {
        page = 0,
        panel,
        rule,
        well,
        keyFace,
        dimLine,
        edge,
        secondaryText,
        mainText,
        water,
        gold,
        alarm
    };

    std::array<juce::Colour, 12> colours;
    bool displayFont = false;
};

// The palette of the current skin.
const Palette& palette();

// A colour of the current skin by role, with its alpha replaced (0xd9 is 85 %).
juce::Colour paletteColour (Palette::Role role, juce::uint8 alpha = 0xff);

// The two faces compiled into the program.
enum class EmbeddedFace
{
    saira,    // Saira Condensed SemiBold: the look's default sans-serif face
    syncopate // Syncopate Bold: the display face of skin 1
};

// A new typeface made from the face's bytes, or null when they cannot be loaded.
juce::Typeface::Ptr embeddedTypeface (EmbeddedFace face);

// The default sans-serif face (Saira Condensed SemiBold once the look is the default look) at
// a height, plain, with an extra kerning factor of 0.06: the face of keys, menus and labels.
juce::Font sansFont (float height);

// The platform's default monospaced face (DejaVu Sans Mono here) at a height, with a kerning.
juce::Font monoFont (float height, float kerning);

// The width of a text's glyph box (the union of its glyphs' bounds) set on one line in a font.
float glyphWidth (const juce::Font& font, const juce::String& text);

// The face of titles and labels in the current skin for a nominal height: the sans-serif face
// enlarged to at least 14 in skin 0, the Syncopate display face shrunk to 72 % in skin 1.
juce::Font displayFont (float height);

// The WCAG 2.0 contrast ratio of two colours (1 to 21); alpha plays no part.
float contrastRatio (juce::Colour a, juce::Colour b);

// The colour itself when it reaches the ratio against the background, else the first colour of
// its hue that does, walking its lightness towards white on a dark background and towards black
// on a light one (white or black when none does). Always opaque. 5 for text, 3 for faint text.
juce::Colour ensureContrast (juce::Colour colour, juce::Colour background, float minimumRatio);

// Secondary text kept readable on the panel colour: help lines, empty states, small labels.
juce::Colour contrastText();
} // namespace zuno::brenola
