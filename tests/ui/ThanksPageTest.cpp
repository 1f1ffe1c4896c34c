/*
 * Drives thanks::Page and thanks::NameSpot directly through their public members and event
 * handlers, without putting a window on screen. Each page test builds a page with a parent
 * component and calls showOver to lay it out over that parent. It then checks the laid-out items,
 * contentHeight and nameHeight, the scroll value or the timer. The fixture makes its LookAndFeel
 * the desktop default before each test, releases it afterwards and puts currentSkin back to 1.
 * Mouse events come from mouseAt and the leftButton and rightButton modifiers of
 * support/MouseEvents.h.
 */
#include "support/MouseEvents.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/main/NameSpot.h"
#include "ui/main/ThanksPage.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The page with the program's look as the default, so that it sets its texts in Saira as the
// program does.
class ThanksPageTest : public ::testing::Test
{
protected:
    // Made the default here so every page a test builds measures its text with this look's
    // typeface; the destructor undoes it before the look itself is destroyed.
    ThanksPageTest() { look.makeDefault(); }
    ~ThanksPageTest() override
    {
        look.releaseDefault();
        // Puts the skin back to 1 whatever a test set it to, so no test sees another test's skin.
        currentSkin = 1;
    }

    LookAndFeel look;

    // True when the items' tops never go up from one item to the next; a step up of no more than
    // 0.01 counts as rounding.
    static bool inOrder (const thanks::Page& page)
    {
        for (size_t i = 1; i < page.items.size(); ++i)
            if (page.items[i].y + 0.01f < page.items[i - 1].y)
                return false;
        return true;
    }
};

TEST_F (ThanksPageTest, TheTableHasItsForm)
{
    const auto& rows = thanks::thanksRows();
    // The real table has 82 rows. It opens with the featured row (kind 4) and closes with the kind
    // 3 row, and every row between is a heading (kind 0) or a name (kind 1).
    ASSERT_EQ (rows.size(), 82u);
    EXPECT_EQ (rows.front().kind, 4);
    EXPECT_EQ (rows.back().kind, 3);
    juce::StringArray headings;
    // Skips the first and last rows, which the two checks above already cover.
    for (size_t i = 1; i + 1 < rows.size(); ++i)
    {
        if (rows[i].kind == 0)
            headings.add (rows[i].name);
        EXPECT_TRUE (rows[i].kind == 0 || rows[i].kind == 1) << rows[i].name;
    }
    EXPECT_EQ (headings, juce::StringArray ({ "FAMILY", "FRIENDS", "COMMUNITY", "INSPIRATION" }));
    // A heading comes straight after the featured row, so no name stands outside a section.
    EXPECT_EQ (rows[1].kind, 0);
    EXPECT_GT (juce::String (rows.front().note).length(), 90); // the featured note takes two lines
}

TEST_F (ThanksPageTest, ItFitsAboveTheFooterAtEverySizeTheDesignIsShownAt)
{
    // The design surface itself, and the surface at 50 % and 175 % as a standalone page.
    for (const auto& size :
         { juce::Point<int> (1180, 720), juce::Point<int> (590, 360), juce::Point<int> (2065, 1260) })
    {
        SCOPED_TRACE (size.toString());
        juce::Component parent;
        parent.setSize (size.x, size.y);
        thanks::Page page ("ZUNO BRENOLA");
        page.showOver (parent);
        ASSERT_EQ (page.getBounds(), parent.getLocalBounds());

        // The bottom 30 pixels belong to the footer. The content must fit above it unless the
        // names have reached their smallest height of 11, where the page scrolls instead.
        const auto usable = (float) size.y - 30.0f;
        EXPECT_TRUE (page.contentHeight <= usable || page.nameHeight == 11.0f);
        EXPECT_TRUE (inOrder (page));
        // The column is at most 1100 wide, keeps 40 clear on each side and is centred. At 590 wide
        // it is 510 starting at x 40; at 2065 wide it is 1100 starting at x 482.5. Items may
        // overrun either side by 2.
        const auto column = juce::jmin (1100.0f, (float) size.x - 80.0f);
        const auto left = ((float) size.x - column) / 2.0f;
        for (const auto& item : page.items)
        {
            EXPECT_GE (item.x, left - 2.01f) << item.text;
            EXPECT_LE (item.x + item.w, left + column + 2.01f) << item.text;
            if (item.kind == 4) // names in a row stand on one line in their box
            {
                // The measured text must leave at least 3.9 of its box unused, so a name never
                // reaches the edge of its box.
                EXPECT_LE (brenola::glyphWidth (item.font, item.text), item.w - 3.9f) << item.text;
            }
        }
        // The names of one row never overlap.
        for (size_t i = 1; i < page.items.size(); ++i)
        {
            const auto& a = page.items[i - 1];
            const auto& b = page.items[i];
            // Names with the same top share a row, and each must end before the next one begins.
            if (a.kind == 4 && b.kind == 4 && a.y == b.y)
            {
                EXPECT_LE (a.x + a.w, b.x + 0.01f) << a.text << " / " << b.text;
            }
        }

        if (page.contentHeight < usable) // centred in the usable height
        {
            // The first item sits two name heights (34 at a name height of 17) below the content's
            // top, so this gives the top offset. That offset must equal half the spare height,
            // which centres the content.
            const auto shift = page.items.front().y - 34.0f * page.nameHeight / 17.0f;
            EXPECT_NEAR (shift, (usable - page.contentHeight) / 2.0f, 0.01f);
            // With nothing to scroll, the footer offers only closing.
            EXPECT_EQ (page.footerText(), "CLICK OR ESC = CLOSE");
        }
    }

    // The design surface holds everything without scrolling.
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA");
    page.showOver (parent);
    // At 1180 by 720 the usable height is 690. The names stay above the floor height of 11, so the
    // real table fits without shrinking to the minimum.
    EXPECT_LE (page.contentHeight, 690.0f);
    EXPECT_GT (page.nameHeight, 11.0f);
    EXPECT_EQ (page.items[0].text, "THANK YOU");
    EXPECT_EQ (page.items[1].text, "ZUNO BRENOLA exists because of these people.");
}

TEST_F (ThanksPageTest, TooMuchForThePageScrollsAndTheScrollStaysInBounds)
{
    // A thousand long names under one heading cannot fit at any name height, which forces the
    // smallest height of 11 and scrolling.
    std::vector<thanks::Row> rows { { 4, "Featured", "a note" }, { 0, "FAMILY", "" } };
    for (int i = 0; i < 1000; ++i)
        rows.push_back ({ 1, "Someone With A Long Placeholder Name", "" });
    rows.push_back ({ 3, "And you", "" });
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA", rows);
    page.showOver (parent);

    EXPECT_EQ (page.nameHeight, 11.0f);
    // The furthest scroll is the content height less the 690 usable above the footer.
    const auto most = page.contentHeight - (720.0f - 30.0f);
    ASSERT_GT (most, 0.0f);
    EXPECT_EQ (page.footerText(), "SCROLL = MOVE   CLICK OR ESC = CLOSE");

    using K = juce::KeyPress;
    // Worked steps: down adds 120 (0 to 120), page down adds 500 (to 620) and up takes away 120
    // (to 500).
    EXPECT_TRUE (page.keyPressed (K (K::downKey)));
    EXPECT_EQ (page.scroll, 120.0f);
    EXPECT_TRUE (page.keyPressed (K (K::pageDownKey)));
    EXPECT_EQ (page.scroll, 620.0f);
    EXPECT_TRUE (page.keyPressed (K (K::upKey)));
    EXPECT_EQ (page.scroll, 500.0f);
    // More page-downs than the content needs; the scroll stops at most.
    for (int i = 0; i < 100; ++i)
        page.keyPressed (K (K::pageDownKey));
    EXPECT_EQ (page.scroll, most);
    // A wheel turn down at the end leaves the scroll clamped at most.
    page.mouseWheelMove (mouseAt (page, { 100.0f, 100.0f }, {}),
                         juce::MouseWheelDetails { 0.0f, -1.0f, false, false, false });
    EXPECT_EQ (page.scroll, most);
    // A wheel turn up of 0.5 moves the scroll back 80, so one full wheel unit is 160.
    page.mouseWheelMove (mouseAt (page, { 100.0f, 100.0f }, {}),
                         juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_EQ (page.scroll, most - 80.0f);
    for (int i = 0; i < 100; ++i)
        page.keyPressed (K (K::pageUpKey));
    EXPECT_EQ (page.scroll, 0.0f);
    // An arrow key held with Shift is not taken by the page.
    EXPECT_FALSE (page.keyPressed (K (K::downKey, juce::ModifierKeys::shiftModifier, 0)));

    // A smaller page keeps the scroll where the end still sits above the footer.
    page.keyPressed (K (K::pageDownKey));
    for (int i = 0; i < 100; ++i)
        page.keyPressed (K (K::pageDownKey));
    // At 1000 high, 970 is usable, so the bound becomes the content height less 970, and never
    // below 0.
    parent.setSize (1180, 1000);
    page.setBounds (parent.getLocalBounds());
    EXPECT_EQ (page.scroll, juce::jmax (0.0f, page.contentHeight - 970.0f));

    // Reopening starts at the top, with the fade-in from the start.
    page.elapsed = 9.0f;
    page.showOver (parent);
    EXPECT_EQ (page.scroll, 0.0f);
    EXPECT_EQ (page.elapsed, 0.0f);
    EXPECT_EQ (page.getTimerInterval(), 33);
}

TEST_F (ThanksPageTest, ContentThatFitsDoesNotScroll)
{
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA");
    page.showOver (parent);
    using K = juce::KeyPress;
    // The scroll keys are still taken when there is nothing to scroll, and like the wheel they
    // leave the scroll at 0.
    for (const auto key : { K::downKey, K::pageDownKey, K::upKey, K::pageUpKey })
        EXPECT_TRUE (page.keyPressed (K (key)));
    page.mouseWheelMove (mouseAt (page, { 100.0f, 100.0f }, {}),
                         juce::MouseWheelDetails { 0.0f, -3.0f, false, false, false });
    EXPECT_EQ (page.scroll, 0.0f);
}

TEST_F (ThanksPageTest, ANameWiderThanTheColumnGetsARowOfItsOwn)
{
    // Sixty repeats of "Wide" make a name far wider than the 1100 column.
    const auto wide = juce::String::repeatedString ("Wide ", 60).trim();
    std::vector<thanks::Row> rows { { 0, "FRIENDS", "" }, { 1, "Ana", "" } };
    rows.push_back ({ 1, wide.toRawUTF8(), "" });
    rows.push_back ({ 1, "Bo", "" });
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA", rows);
    page.showOver (parent);

    std::vector<float> tops;
    for (const auto& item : page.items)
        if (item.kind == 4)
            tops.push_back (item.y);
    // Ana, the wide name and Bo become three name items on three different lines, so the wide name
    // shares a line with neither neighbour.
    ASSERT_EQ (tops.size(), 3u);
    EXPECT_LT (tops[0], tops[1]);
    EXPECT_LT (tops[1], tops[2]);
}

TEST_F (ThanksPageTest, AnyClickAndThePlainClosingKeysClose)
{
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA");
    int closes = 0;
    page.onClose = [&] { ++closes; };

    // A release of the left, right or middle button each closes the page once and stops its timer;
    // the page is shown again before each click.
    for (const auto& mods : { leftButton, rightButton, juce::ModifierKeys (juce::ModifierKeys::middleButtonModifier) })
    {
        page.showOver (parent);
        page.mouseUp (mouseAt (page, { 5.0f, 5.0f }, mods));
        EXPECT_FALSE (page.isTimerRunning());
    }
    EXPECT_EQ (closes, 3);

    using K = juce::KeyPress;
    const auto shift = juce::ModifierKeys::shiftModifier, ctrl = juce::ModifierKeys::ctrlModifier,
               alt = juce::ModifierKeys::altModifier;
    // Escape, Return and Space close only without Shift, Ctrl or Alt. With a modifier the key is
    // left unhandled and nothing closes, so the three plain presses bring the count to 6.
    for (const auto key : { K::escapeKey, K::returnKey, K::spaceKey })
    {
        for (const auto mods : { shift, ctrl, alt })
            EXPECT_FALSE (page.keyPressed (K (key, mods, 0)));
        EXPECT_TRUE (page.keyPressed (K (key)));
    }
    EXPECT_EQ (closes, 6);
    // Other keys are not taken and do not close.
    EXPECT_FALSE (page.keyPressed (K ('a')));
    EXPECT_EQ (closes, 6);

    // Without an owner's callback the page hides itself.
    thanks::Page alone ("ZUNO BRENOLA");
    alone.showOver (parent);
    EXPECT_TRUE (alone.isVisible());
    alone.keyPressed (K (K::escapeKey));
    EXPECT_FALSE (alone.isVisible());
}

TEST_F (ThanksPageTest, ThePointerLightsOnlyNamesInRows)
{
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA");
    page.showOver (parent);

    int name = -1, heading = -1;
    for (size_t i = 0; i < page.items.size(); ++i)
    {
        if (page.items[i].kind == 4 && name < 0)
            name = (int) i;
        // The first item is passed over, so the heading found lies further down the page.
        if (page.items[i].kind == 3 && i > 0 && heading < 0)
            heading = (int) i;
    }
    ASSERT_GE (name, 0);
    const auto& item = page.items[(size_t) name];
    page.mouseMove (mouseAt (page, { item.x, item.y }, {})); // the top left corner is inside
    EXPECT_EQ (page.hovered, name);
    // One pixel down the right edge (x + w) is outside, so the hit test includes the left edge but
    // not the right.
    page.mouseMove (mouseAt (page, { item.x + item.w, item.y + 1.0f }, {})); // the right edge is not
    EXPECT_NE (page.hovered, name);
    const auto& head = page.items[(size_t) heading];
    // The middle of a heading lights nothing; only kind 4 items are hovered.
    page.mouseMove (mouseAt (page, { head.x + head.w / 2.0f, head.y + head.h / 2.0f }, {}));
    EXPECT_EQ (page.hovered, -1);
    page.mouseMove (mouseAt (page, { item.x + 3.0f, item.y + 3.0f }, {}));
    EXPECT_EQ (page.hovered, name);
    // Leaving the page clears the light.
    page.mouseExit (mouseAt (page, { -1.0f, -1.0f }, {}));
    EXPECT_EQ (page.hovered, -1);
}

TEST_F (ThanksPageTest, TheTimerSlowsAfterThreeSeconds)
{
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA");
    page.showOver (parent);
    // Ninety ticks of 0.033 s give 2.97 s, still under three seconds, so the interval stays at 33
    // ms.
    for (int i = 0; i < 90; ++i)
        page.timerCallback();
    EXPECT_NEAR (page.elapsed, 2.97f, 0.001f);
    EXPECT_EQ (page.getTimerInterval(), 33);
    // The 91st tick passes three seconds and switches to 66 ms. The 92nd then adds 0.066, so 2.97
    // + 0.033 + 0.066 = 3.069.
    page.timerCallback();
    EXPECT_EQ (page.getTimerInterval(), 66);
    page.timerCallback();
    EXPECT_NEAR (page.elapsed, 3.069f, 0.001f);
}

TEST_F (ThanksPageTest, TheTimerRunsOnlyWhileThePageShows)
{
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA");
    EXPECT_FALSE (page.isTimerRunning());
    page.showOver (parent);
    EXPECT_TRUE (page.isTimerRunning());

    // Hidden by its owner without closing it: the page stops drawing itself.
    page.setVisible (false);
    EXPECT_FALSE (page.isTimerRunning());
    page.showOver (parent);
    EXPECT_TRUE (page.isTimerRunning());
    // Escape closes the page, which hides it and stops the timer.
    page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (page.isTimerRunning());
    EXPECT_FALSE (page.isVisible());
}

TEST_F (ThanksPageTest, TheBackgroundCoversThePageWhereverTheLightIs)
{
    // The light at both ends of its drift and in the middle, at the scales the window is shown
    // at, on the design surface and on pages of other shapes: every pixel is painted opaque.
    for (const auto& size : { juce::Point<int> (1180, 720), juce::Point<int> (333, 720), juce::Point<int> (1601, 417) })
        for (const auto scale : { 0.5f, 1.75f, 2.3f })
        {
            juce::Component parent;
            parent.setSize (size.x, size.y);
            thanks::Page page ("ZUNO BRENOLA");
            page.showOver (parent);
            // The timer is stopped so that the elapsed times set below are the ones painted.
            page.stopTimer();
            // A transparent image at the scaled size, so any pixel the page leaves unpainted keeps
            // alpha 0.
            juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) size.x * scale),
                               juce::roundToInt ((float) size.y * scale), true);
            for (const auto elapsed : { 0.0f, 22.44f, 67.32f }) // sin (0.07 elapsed) is 0, 1 and -1
            {
                SCOPED_TRACE (size.toString() + " at " + juce::String (scale) + ", " + juce::String (elapsed) + " s");
                page.elapsed = elapsed;
                // Cleared before each paint so an earlier paint cannot cover a hole.
                image.clear (image.getBounds());
                {
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    // The second argument ignores the page's alpha level, so a fade-in cannot make
                    // pixels translucent.
                    page.paintEntireComponent (g, true);
                }
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
                int holes = 0;
                for (int y = 0; y < image.getHeight(); y += 3) // every third row: a gap runs down the page
                    for (int x = 0; x < image.getWidth(); ++x)
                        holes += pixels.getPixelColour (x, y).getAlpha() != 0xff ? 1 : 0;
                EXPECT_EQ (holes, 0);
            }
        }
}

TEST_F (ThanksPageTest, ItLooksTheSameInBothSkins)
{
    juce::Component parent;
    parent.setSize (1180, 720);
    thanks::Page page ("ZUNO BRENOLA");
    page.showOver (parent);
    // With the timer stopped and elapsed fixed at 5 s, the two snapshots can differ only by the
    // skin.
    page.stopTimer();
    page.elapsed = 5.0f;

    currentSkin = 0;
    const auto first = page.createComponentSnapshot (page.getLocalBounds());
    currentSkin = 1;
    const auto second = page.createComponentSnapshot (page.getLocalBounds());
    const juce::Image::BitmapData a (first, juce::Image::BitmapData::readOnly),
        b (second, juce::Image::BitmapData::readOnly);
    int different = 0, lit = 0;
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
        {
            different += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
            // Counted on the first snapshot only. More than 1000 bright pixels shows something was
            // drawn, so the match is not between two empty images.
            lit += a.getPixelColour (x, y).getBrightness() > 0.6f ? 1 : 0;
        }
    EXPECT_EQ (different, 0);
    EXPECT_GT (lit, 1000); // the names are there
}

TEST (NameSpot, OnlyAReleaseInsideOfAnyButtonButTheRightOpensThePage)
{
    thanks::NameSpot spot;
    spot.setSize (100, 32);
    int clicks = 0;
    spot.onClick = [&] { ++clicks; };
    // A right release inside, and a left release at x 110 beyond the 100-wide spot, open nothing;
    // only the left release inside calls onClick.
    spot.mouseUp (mouseAt (spot, { 10.0f, 10.0f }, rightButton));
    spot.mouseUp (mouseAt (spot, { 110.0f, 10.0f }, leftButton, { 10.0f, 10.0f }));
    EXPECT_EQ (clicks, 0);
    spot.mouseUp (mouseAt (spot, { 10.0f, 10.0f }, leftButton));
    EXPECT_EQ (clicks, 1);
}
} // namespace
