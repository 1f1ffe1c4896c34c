#include "app/WindowHarness.h"
#include "model/RigKeys.h"
#include "ui/look/Palette.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The RANDOM and RESET docks, the HISTORY panel and the thank-you page of the running program.
class PanelsWindowTest : public WindowHarness
{
protected:
    struct Panel
    {
        const char* name;
        juce::Point<float> key;     // the centre of its header key
        juce::Rectangle<float> box; // where it opens
    };
    static inline const Panel randomPanel { "random", { 952.0f, 29.0f }, { 598.0f, 98.0f, 560.0f, 146.0f } };
    static inline const Panel resetPanel { "reset", { 1080.0f, 29.0f }, { 498.0f, 98.0f, 660.0f, 146.0f } };
    static inline const Panel historyPanel { "history", { 1048.0f, 29.0f }, { 838.0f, 98.0f, 320.0f, 400.0f } };
    static inline const juce::Rectangle<float> firstTab { 18.0f, 68.0f, 142.0f, 22.0f };
    static inline const juce::Point<float> logo { 40.0f, 28.0f };
    static inline const juce::Rectangle<float> statusLine { 200.0f, 49.0f, 780.0f, 13.0f };

    // How many pixels of an area are near a colour.
    int pixelsNear (juce::Rectangle<float> designArea, juce::Colour colour) const
    {
        const auto image = picture (designArea);
        if (! image.isValid())
            return 0;
        int count = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                count += std::abs ((int) c.getRed() - (int) colour.getRed()) <= 20
                                 && std::abs ((int) c.getGreen() - (int) colour.getGreen()) <= 20
                                 && std::abs ((int) c.getBlue() - (int) colour.getBlue()) <= 20
                             ? 1
                             : 0;
            }
        return count;
    }

    float brightest (juce::Rectangle<float> designArea) const
    {
        const auto image = picture (designArea);
        float most = 0.0f;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = juce::jmax (most, pixels.getPixelColour (x, y).getBrightness());
        return most;
    }

    // A panel is open while its header key shows its icon in the water colour, and its title
    // stands lit in its top left corner.
    bool isOpen (const Panel& panel) const
    {
        const auto water = palette().colours[Palette::water];
        const juce::Rectangle<float> key { panel.key.x - 14.0f, panel.key.y - 14.0f, 28.0f, 28.0f };
        const juce::Rectangle<float> title { panel.box.getX() + 12.0f, panel.box.getY() + 8.0f, 60.0f, 16.0f };
        return pixelsNear (key, water) > 5 && brightest (title) > 0.6f;
    }

    bool isClosed (const Panel& panel) const
    {
        const juce::Rectangle<float> key { panel.key.x - 14.0f, panel.key.y - 14.0f, 28.0f, 28.0f };
        return pixelsNear (key, palette().colours[Palette::water]) <= 5;
    }

    // Which of the three is open, as "random reset history" with a dash for each one closed.
    juce::String openPanels() const
    {
        juce::StringArray names;
        for (const auto* p : { &randomPanel, &resetPanel, &historyPanel })
            names.add (isOpen (*p) ? p->name : "-");
        return names.joinIntoString (" ");
    }

    // The pointer off the window, so that no tooltip opens over what a test looks at.
    void park() const
    {
        const auto window = mainWindowBounds();
        display->run (
            { "xdotool", "mousemove", juce::String (window.getRight() + 40), juce::String (window.getBottom() + 40) });
    }

    void press (const Panel& panel) const
    {
        click (panel.key);
        park();
    }
};

TEST_F (PanelsWindowTest, OneAtATimeEachKeptAtOnceAndEscapeClosesThem)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine) && brightest (firstTab) > 0.6f; }));

    press (randomPanel);
    ASSERT_TRUE (waitUntil ([&] { return openPanels() == "random - -"; })) << openPanels();
    screenshot ("random");

    press (resetPanel);
    ASSERT_TRUE (waitUntil ([&] { return openPanels() == "- reset -"; })) << openPanels();
    EXPECT_EQ (stored ("random"), "60|SENDS"); // written as the dock closed
    screenshot ("reset");

    press (historyPanel);
    ASSERT_TRUE (waitUntil ([&] { return openPanels() == "- - history"; })) << openPanels();
    EXPECT_EQ (stored ("reset"), "60|LEVELS GATES");
    screenshot ("history");

    // Escape closes whichever is open (the panel has the keyboard).
    for (const auto* panel : { &historyPanel, &resetPanel, &randomPanel })
    {
        if (panel != &historyPanel)
            press (*panel);
        ASSERT_TRUE (waitUntil ([&] { return isOpen (*panel); })) << panel->name;
        key ("Escape");
        EXPECT_TRUE (waitUntil ([&] { return openPanels() == "- - -"; })) << panel->name << ": " << openPanels();
    }
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (PanelsWindowTest, ReturnRollsAfterAClickAndTheHistoryGoesBackAndForth)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));
    EXPECT_EQ (stop().exitCode, 0);
    const auto before = lastRig();
    ASSERT_TRUE (before.isValid());
    ASSERT_GT (before.getChildWithName (keys::FIELDS).getNumChildren(), 0);

    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));
    press (randomPanel);
    ASSERT_TRUE (waitUntil ([&] { return isOpen (randomPanel); }));

    // LEVELS is the first chip; the click leaves the keyboard with the dock, so RETURN rolls.
    click ({ randomPanel.box.getX() + 100.0f, randomPanel.box.getY() + 50.0f });
    key ("Return");

    // HISTORY: the roll is the NOW row on top; the row below it goes back one step, and the
    // roll, now above, comes forward again.
    press (historyPanel);
    ASSERT_TRUE (waitUntil ([&] { return isOpen (historyPanel); }));
    EXPECT_EQ (stored ("random"), "60|LEVELS SENDS");
    const auto row = [] (int i) { return juce::Point<float> { 900.0f, 98.0f + 40.0f + 24.0f * (float) i + 12.0f }; };
    click (row (1));
    EXPECT_TRUE (waitForStatus ("UNDO  |  BACK 1 STEP"));
    click (row (0));
    EXPECT_TRUE (waitForStatus ("REDO  |  FORWARD 1 STEP"));
    screenshot ("history");

    // Quitting with a dock open keeps its ticks.
    press (randomPanel);
    ASSERT_TRUE (waitUntil ([&] { return isOpen (randomPanel); }));
    const juce::Point<float> routes { randomPanel.box.getX() + 450.0f, randomPanel.box.getY() + 50.0f };
    const auto tick = juce::Rectangle<float> (80.0f, 24.0f).withCentre (routes);
    // The pointer first, so that only the click changes the picture after it.
    const auto at = onScreen (routes);
    display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y) });
    juce::Image unticked;
    ASSERT_TRUE (waitUntil ([&] {
        unticked = picture (tick);
        juce::Thread::sleep (100);
        return samePicture (picture (tick), unticked);
    }));
    click (routes);
    EXPECT_TRUE (waitUntil ([&] { return ! samePicture (picture (tick), unticked); })) << "ROUTES was not ticked";
    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_EQ (stored ("random"), "60|LEVELS SENDS ROUTES");

    const auto after = lastRig();
    ASSERT_TRUE (after.isValid());
    int moved = 0;
    for (const auto& field : before.getChildWithName (keys::FIELDS))
    {
        const auto uid = field[keys::uid].toString();
        for (const auto& rolled : after.getChildWithName (keys::FIELDS))
            if (rolled[keys::uid].toString() == uid && (double) rolled[keys::level] != (double) field[keys::level])
                ++moved;
    }
    EXPECT_EQ (moved, before.getChildWithName (keys::FIELDS).getNumChildren());
    EXPECT_EQ ((double) after[keys::tempo], (double) before[keys::tempo]);
}

TEST_F (PanelsWindowTest, TheLogoOpensTheThankYouPageAClickOrSpaceClosesIt)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine) && brightest (firstTab) > 0.6f; }));

    press (historyPanel);
    ASSERT_TRUE (waitUntil ([&] { return isOpen (historyPanel); }));
    click (logo);
    park();
    ASSERT_TRUE (waitUntil ([&] { return brightest (firstTab) < 0.35f; })) << "the page did not cover the header";
    EXPECT_TRUE (isClosed (historyPanel));
    juce::Thread::sleep (2500); // every name has faded in
    screenshot ("page");

    click ({ 590.0f, 400.0f });
    park();
    EXPECT_TRUE (waitUntil ([&] { return brightest (firstTab) > 0.6f; })) << "a click did not close it";

    click (logo);
    park();
    ASSERT_TRUE (waitUntil ([&] { return brightest (firstTab) < 0.35f; }));
    key ("space");
    EXPECT_TRUE (waitUntil ([&] { return brightest (firstTab) > 0.6f; })) << "Space did not close it";
    EXPECT_EQ (stop().exitCode, 0);
}

// Big enough for the window at 175 %.
class PanelsAtEverySize : public PanelsWindowTest
{
protected:
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; }
};

TEST_F (PanelsAtEverySize, PicturesToLookAtInBothSkinsAtHalfFullAndSevenQuarters)
{
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        store ("scale", 1.0);
        ASSERT_TRUE (start());
        for (const auto percent : { 50, 100, 175 })
        {
            ASSERT_TRUE (showAtPercent (percent));
            ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));
            const auto name = "skin" + juce::String (skin) + "-" + juce::String (percent) + "-";
            SCOPED_TRACE (name);
            // These pictures are for looking at: at 50 % the keys are too small to tell lit from unlit.
            for (const auto* panel : { &randomPanel, &resetPanel, &historyPanel })
            {
                press (*panel);
                juce::Thread::sleep (500);
                screenshot (name + panel->name);
            }
            press (historyPanel);
            juce::Thread::sleep (300);
            click (logo);
            park();
            ASSERT_TRUE (waitUntil ([&] { return brightest (firstTab) < 0.35f; }));
            juce::Thread::sleep (2500);
            screenshot (name + "page");
            key ("Escape");
            ASSERT_TRUE (waitUntil ([&] { return brightest (firstTab) > 0.6f; }));
        }
        EXPECT_EQ (stop().exitCode, 0);
    }
}

// HISTORY opened on more steps than its list holds shows the NOW row (the last roll, on top) at
// every size: its bar stands at the list's left edge.
TEST_F (PanelsAtEverySize, AHistoryLongerThanItsListOpensWithNowInSight)
{
    const juce::Rectangle<float> barColumn { 850.0f, 138.0f, 6.0f, 316.0f };
    const juce::Rectangle<float> lastCorner { 1168.0f, 708.0f, 8.0f, 8.0f }; // painted last as the window grows
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        currentSkin = skin;
        store ("skin", skin);
        store ("scale", 1.0);
        ASSERT_TRUE (start());
        ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));
        press (randomPanel);
        ASSERT_TRUE (waitUntil ([&] { return isOpen (randomPanel); }));
        click ({ randomPanel.box.getX() + 100.0f, randomPanel.box.getY() + 50.0f }); // LEVELS
        key ("Return Return Return Return Return Return Return Return Return Return Return Return Return Return");
        for (const auto percent : { 50, 100, 175 })
        {
            const auto name = "skin" + juce::String (skin) + "-" + juce::String (percent) + "-";
            SCOPED_TRACE (name);
            ASSERT_TRUE (showAtPercent (percent));
            ASSERT_TRUE (waitUntil ([&] { return painted (statusLine) && painted (lastCorner); }));
            press (historyPanel); // at half size its key is too small to tell whether it is lit
            EXPECT_TRUE (
                waitUntil ([&] { return pixelsNear (barColumn, palette().colours[Palette::water]) > 3; }, 5000))
                << "the NOW row is out of sight";
            screenshot (name + "long-history");
            key ("Escape");
            juce::Thread::sleep (300);
        }
        EXPECT_EQ (stop().exitCode, 0);
    }
    currentSkin = 1;
}
} // namespace
