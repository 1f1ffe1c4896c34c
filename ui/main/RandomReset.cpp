/*
 * Builds the RANDOM and RESET dock setups from RandomRig's chip ids, so the ids a dock hands back
 * are the engine's own. Also gives the pixel height a dock needs for its chip rows.
 */
#include "ui/main/RandomReset.h"

#include "engine/RandomRig.h"

namespace zuno::brenola
{
namespace
{
    // Short local names for the engine's ids; each one is a chip's text and what a roll hands
    // back.
    const auto& levels = RandomRig::levels;
    const auto& sends = RandomRig::sends;
    const auto& routes = RandomRig::routes;
    const auto& gatesChip = RandomRig::gates;
    const auto& wiring = RandomRig::wiring;
    const auto& clockChip = RandomRig::clock;
    const auto& fieldsChip = RandomRig::fields;
} // namespace

DockSetup randomSetup()
{
    DockSetup setup;
    setup.chips = {
        { levels, "every field's LEVEL (never its ON / OFF)" },
        { sends, "the AMOUNT of every gate that isn't the main out" },
        { routes, "opens and closes the side channels (sends, chains to outputs); the water to the main out always "
                  "keeps running" },
    };
    // A pick's ids must equal chip ids exactly, or they tick nothing.
    setup.quicks = {
        { "THE WATER", { sends, routes } },
        { "THE FIELDS", { levels } },
        { "ALL", { levels, sends, routes } },
    };
    // RANDOM opens with only the sends chip ticked.
    setup.ticks = { sends };
    return setup;
}

DockSetup resetSetup()
{
    DockSetup setup;
    setup.chips = {
        { levels, "every field back to 0 dB, and ON (THE FIELDS)" },
        { gatesChip, "every gate OPEN, at full (a send at half)" },
        { wiring, "every gate filled in, then every product straight to the main out; the first instrument on the "
                  "keys (BACK TO THE BANKS)" },
        { clockChip, "TEMPO 120, the rig's own clock, no clock to any MIDI OUT" },
        { fieldsChip, "every product taken off the rig (UNDO brings them back with their sound)" },
    };
    setup.quicks = {
        { "SOUND ONLY", { levels, gatesChip } },
        { "ALL BUT THE FIELDS", { levels, gatesChip, wiring, clockChip } },
        { "EVERYTHING", { levels, gatesChip, wiring, clockChip, fieldsChip } },
    };
    setup.ticks = { levels, gatesChip };
    auto& w = setup.words;
    w.title = "RESET";
    w.go = "RESET";
    w.close = "CANCEL";
    w.goTip = "RESET (RETURN): what is ticked goes back to the start, as one undo step";
    w.closeTip = "CANCEL (ESC): nothing changes. The RESET key opens it again";
    w.hint = "THE MIDI MAP, PORTS, SKIN AND SIZE STAY. UNDO TAKES IT BACK.";
    // Hides the AMOUNT slider; onRoll still gets the slider's value, 0.6 unless setState changed
    // it.
    w.amount = false;
    return setup;
}

// Five chips at three per row: c is 3, rows is (5 + 2) / 3 = 2, and the height is 2 × 30 + 116 =
// 176. The 30 matches the dock's row pitch, a 24-pixel key plus a 6-pixel gap.
int dockHeight (int chips, int perRow)
{
    const auto c = juce::jmin (chips, perRow);
    // Dividing by 1 when c is below 2 keeps the division away from zero when chips or perRow is 0.
    const auto rows = (chips + c - 1) / (c < 2 ? 1 : c);
    return rows * 30 + 116;
}
} // namespace zuno::brenola
