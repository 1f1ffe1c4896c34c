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
} // namespace zuno::brenola
