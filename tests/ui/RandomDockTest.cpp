/*
 * Tests RandomDock, a panel of toggle chips, quick-pick keys, an AMOUNT slider and GO, CLOSE and
 * ORIGINAL keys, built from the DockSetup that randomSetup or resetSetup supplies. The tests cover
 * its layout when wide and when small, and its state text "amount|ids", which round-trips between
 * docks. They also cover the quick picks, Return and Escape handling, the words RandomRig gives
 * amounts, and dockHeight, which grows with the rows of chips.
 */
#include "engine/RandomRig.h"
#include "ui/main/RandomDock.h"
#include "ui/main/RandomReset.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::ui;

namespace
{
// Passes the four parts of a setup to the dock's constructor.
std::unique_ptr<RandomDock> makeDock (const DockSetup& setup)
{
    return std::make_unique<RandomDock> (setup.chips, setup.quicks, setup.ticks, setup.words);
}

// The tips are made up; only the ids matter to the dock.
std::vector<RandomDock::Chip> chipsNamed (const juce::StringArray& ids)
{
    std::vector<RandomDock::Chip> chips;
    for (const auto& id : ids)
        chips.push_back ({ id, "tip of " + id });
    return chips;
}

TEST (RandomDock, ChipsShareOneRowAndTheKeysStandAtTheBottomRight)
{
    struct Case
    {
        DockSetup setup;
        int width, chipWidth;
    };
    const Case cases[] { { randomSetup(), 560, 172 }, { resetSetup(), 660, 120 } };
    for (const auto& c : cases)
    {
        auto dock = makeDock (c.setup);
        // One row of chips, so the height is 146 (see dockHeight below).
        dock->setSize (c.width, dockHeight ((int) c.setup.chips.size(), 8));
        ASSERT_EQ (dock->getHeight(), 146);
        // Chip i starts at 16 + i * (chipWidth + 6); in the reset dock, chip 2 sits at 16 + 2 *
        // 126 = 268.
        for (size_t i = 0; i < dock->chips.size(); ++i)
            EXPECT_EQ (dock->chips[i]->getBounds(),
                       juce::Rectangle<int> (16 + (int) i * (c.chipWidth + 6), 38, c.chipWidth, 24))
                << c.width << " " << i;
        // GO is 88 wide, 16 from the right edge; CLOSE is 76 wide and ends 6 left of GO (width -
        // 110).
        EXPECT_EQ (dock->goKey.getBounds(), juce::Rectangle<int> (c.width - 104, 110, 88, 24));
        EXPECT_EQ (dock->closeKey.getBounds(), juce::Rectangle<int> (c.width - 186, 110, 76, 24));
        EXPECT_TRUE (dock->wide);
        EXPECT_FALSE (dock->originalKey.isVisible());
        for (const auto& q : dock->quicks)
            EXPECT_GE (q->getWidth(), 66);
        // Only a setup whose words ask for an amount shows the slider; the reset dock has none.
        EXPECT_EQ (dock->amountSlider.isVisible(), c.setup.words.amount);
        if (c.setup.words.amount)
        {
            EXPECT_GT (dock->amountSlider.getX(), dock->quicks.back()->getRight() + 6 + 64); // room for AMOUNT
            EXPECT_LE (dock->amountSlider.getRight() + 8 + 60, c.width);                     // and for WILD  100%
        }

        // The ORIGINAL key widens while it offers the way back.
        dock->setOriginal (true, false);
        // The ORIGINAL key keeps its right edge at width - 192, 6 left of CLOSE, so widening from
        // 92 to 128 grows it leftwards.
        EXPECT_EQ (dock->originalKey.getBounds(), juce::Rectangle<int> (c.width - 284, 110, 92, 24));
        EXPECT_EQ (dock->originalKey.getButtonText(), "ORIGINAL");
        EXPECT_FALSE (dock->originalKey.getToggleState());
        dock->setOriginal (true, true);
        EXPECT_EQ (dock->originalKey.getBounds(), juce::Rectangle<int> (c.width - 320, 110, 128, 24));
        EXPECT_EQ (dock->originalKey.getButtonText(), "BACK TO RANDOM");
        EXPECT_TRUE (dock->originalKey.getToggleState());

        // The same pair again lays nothing out again.
        dock->originalKey.setBounds (1, 2, 3, 4);
        dock->setOriginal (true, true);
        EXPECT_EQ (dock->originalKey.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
    }

    // A small dock shrinks: nothing reaches past its edges.
    auto small = makeDock (resetSetup());
    // Below the wide layout, a child must fit inside the dock or be collapsed to empty bounds.
    small->setSize (200, 90);
    EXPECT_FALSE (small->wide);
    for (auto* child : small->getChildren())
        EXPECT_TRUE (small->getLocalBounds().contains (child->getBounds()) || child->getBounds().isEmpty())
            << child->getBounds().toString();
}

TEST (RandomDock, TheStateTextRoundTrips)
{
    auto dock = makeDock (randomSetup());
    // Default state: amount 60, and only SENDS ticked.
    EXPECT_EQ (dock->getState(), "60|SENDS");

    // Ticked ROUTES, then LEVELS: the text keeps chip order.
    dock->chips[2]->setToggleState (true, juce::dontSendNotification);
    dock->chips[0]->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (dock->getState(), "60|LEVELS SENDS ROUTES");

    struct Case
    {
        const char* text;
        int amount;
        const char* ticked;
    };
    // The cases run in order: out-of-range amounts clamp to 0 or 100, text reads as 0, and ids
    // match case-sensitively. "60" with no bar keeps the 100 and the empty ticks left by the case
    // before it.
    const Case cases[] {
        { "150|SENDS", 100, "SENDS" },
        { "abc|LEVELS", 0, "LEVELS" },
        { "-20|ROUTES  LEVELS", 0, "LEVELS ROUTES" },
        { "33|levels SENDS NOPE", 33, "SENDS" }, // case-sensitive; unknown ids are ignored
        { "99999999999999999999|", 100, "" },
        { "60", 100, "" }, // no bar: nothing changes
        { "7|", 7, "" },
    };
    for (const auto& c : cases)
    {
        dock->setState (c.text);
        EXPECT_EQ ((int) dock->amountSlider.getValue(), c.amount) << c.text;
        EXPECT_EQ (dock->tickedIds().joinIntoString (" "), c.ticked) << c.text;
        // GO is enabled only while at least one chip is ticked.
        EXPECT_EQ (dock->goKey.isEnabled(), juce::String (c.ticked).isNotEmpty()) << c.text;
    }
    dock->setState ("42|ROUTES SENDS");
    auto other = makeDock (randomSetup());
    // "ROUTES SENDS" comes back as "SENDS ROUTES": the second dock reorders to chip order.
    other->setState (dock->getState());
    EXPECT_EQ (other->getState(), "42|SENDS ROUTES");

    // RESET has no AMOUNT, yet keeps the value it was given.
    auto reset = makeDock (resetSetup());
    // The reset dock shows no AMOUNT, yet the state text still carries and keeps the number.
    EXPECT_EQ (reset->getState(), "60|LEVELS GATES");
    reset->setState ("25|CLOCK");
    EXPECT_EQ (reset->getState(), "25|CLOCK");
}

TEST (RandomDock, QuickPicksTickTheirChipsAndSayWhich)
{
    std::vector<RandomDock::Quick> quicks { { "BOTH", { "A", "B" } }, { "JUST A", { "A", "Z" } } };
    RandomDock dock (chipsNamed ({ "A", "B" }), quicks, {}, {});
    // A quick pick covering every chip says "Tick everything"; any other lists its ids, even Z,
    // which is no chip.
    EXPECT_EQ (dock.quicks[0]->getTooltip(), "Tick everything");
    EXPECT_EQ (dock.quicks[1]->getTooltip(), "Tick A, Z");
    EXPECT_FALSE (dock.goKey.isEnabled());

    // Of A and Z, only A names a chip, so only A is ticked.
    dock.quicks[1]->onClick();
    EXPECT_EQ (dock.tickedIds(), juce::StringArray ({ "A" }));
    EXPECT_TRUE (dock.goKey.isEnabled());
    dock.quicks[0]->onClick();
    EXPECT_EQ (dock.tickedIds(), juce::StringArray ({ "A", "B" }));

    // Every key leaves the keyboard to the dock, so that RETURN rolls after any click.
    std::vector<juce::Component*> keys { &dock.goKey, &dock.closeKey, &dock.originalKey, &dock.amountSlider };
    for (auto& c : dock.chips)
        keys.push_back (c.get());
    for (auto& q : dock.quicks)
        keys.push_back (q.get());
    for (auto* key : keys)
        EXPECT_FALSE (key->getWantsKeyboardFocus()) << key->getName();
    EXPECT_TRUE (dock.getWantsKeyboardFocus());
}

TEST (RandomDock, ReturnRollsTheTickedChipsAndEscapeCloses)
{
    auto dock = makeDock (randomSetup());
    std::vector<std::pair<juce::StringArray, float>> rolls;
    int closes = 0;
    // onRoll gets the ticked ids and the amount as a fraction: 60 becomes 0.6.
    dock->onRoll = [&] (const juce::StringArray& ids, float amount) { rolls.push_back ({ ids, amount }); };

    using K = juce::KeyPress;
    EXPECT_TRUE (dock->keyPressed (K (K::returnKey)));
    ASSERT_EQ (rolls.size(), 1u);
    EXPECT_EQ (rolls[0].first, juce::StringArray ({ "SENDS" }));
    EXPECT_FLOAT_EQ (rolls[0].second, 0.6f);

    // ESC is ours even with nobody to tell.
    EXPECT_TRUE (dock->keyPressed (K (K::escapeKey)));
    dock->onClose = [&] { ++closes; };
    EXPECT_TRUE (dock->keyPressed (K (K::escapeKey)));
    EXPECT_EQ (closes, 1);
    // Keys with modifiers, and other letters, return false, so they pass on to other handlers.
    EXPECT_FALSE (dock->keyPressed (K (K::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (dock->keyPressed (K (K::escapeKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (dock->keyPressed (K ('r')));

    // Nothing ticked: nothing rolls.
    dock->setTicks ({});
    // Return is still taken with nothing ticked, but neither it nor a direct roll() calls onRoll.
    EXPECT_TRUE (dock->keyPressed (K (K::returnKey)));
    dock->roll();
    EXPECT_EQ (rolls.size(), 1u);

    dock->setState ("100|LEVELS ROUTES");
    dock->goKey.onClick();
    ASSERT_EQ (rolls.size(), 2u);
    EXPECT_EQ (rolls[1].first, juce::StringArray ({ "LEVELS", "ROUTES" }));
    EXPECT_FLOAT_EQ (rolls[1].second, 1.0f);
}

TEST (RandomDock, TheAmountReadsAsAWord)
{
    // The bands: below 25 SUBTLE, 25 to 49 MILD, 50 to 79 BOLD, 80 and over WILD.
    const std::pair<double, const char*> cases[] { { 0.0, "SUBTLE" }, { 24.0, "SUBTLE" }, { 25.0, "MILD" },
                                                   { 49.0, "MILD" },  { 50.0, "BOLD" },   { 79.0, "BOLD" },
                                                   { 80.0, "WILD" },  { 100.0, "WILD" } };
    for (const auto& [percent, word] : cases)
        EXPECT_EQ (RandomRig::amountWord (percent), word) << percent;
}

TEST (RandomDock, DocksAreAsHighAsTheirRowsOfChips)
{
    // Rows are chips / perRow rounded up, with 30 added per extra row: 7 chips at 6 a row make 2
    // rows, 146 + 30 = 176; 13 chips make 3 rows, 206.
    const std::tuple<int, int, int> cases[] { { 3, 6, 146 }, { 5, 8, 146 },  { 1, 6, 146 },
                                              { 7, 6, 176 }, { 13, 6, 206 }, { 9, 8, 176 } };
    for (const auto& [chips, perRow, height] : cases)
        EXPECT_EQ (dockHeight (chips, perRow), height) << chips << " " << perRow;
}
} // namespace
