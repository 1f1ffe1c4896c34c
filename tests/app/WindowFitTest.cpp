#include "app/ProductWindow.h"
#include "ui/main/WindowScale.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zuno::brenola;

namespace
{
using Area = juce::Rectangle<int>;

TEST (WindowScale, ScaleIsClampedAndFittedToTheDisplayButNeverBelowHalf)
{
    struct Case
    {
        float stored;
        Area area;
        float expected;
    };
    const Case cases[] = {
        { 2.0f, { 0, 0, 3840, 2100 }, 1.75f },           // large display: the top of the range
        { 2.0f, { 0, 0, 1920, 1040 }, 976.0f / 720.0f }, // fitted: min (1904 / 1180, 976 / 720)
        { 0.3f, { 0, 0, 1920, 1040 }, 0.5f },            // the bottom of the range
        { 1.0f, { 0, 0, 800, 400 }, 0.5f },              // the fit is below 0.5: still 0.5
        { 1.2f, { 0, 0, 1920, 1040 }, 1.2f },            // fits as it is: the fit never raises it
        { 1.6f, {}, 1.6f },                              // no display known: clamped only
        { 3.0f, {}, 1.75f },
        { std::numeric_limits<float>::quiet_NaN(), { 0, 0, 1920, 1040 }, 1.0f }, // a broken setting
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (fitScale (c.stored, c.area), c.expected) << c.stored << " on " << c.area.toString();
    EXPECT_NEAR (fitScale (2.0f, { 0, 0, 1920, 1040 }), 1.3556f, 0.0001f);
}

TEST (WindowScale, KeepOnScreenPullsTheWindowInsideBelowTheTitleBand)
{
    struct Case
    {
        Area window, area, expected;
    };
    const Case cases[] = {
        { { 100, 100, 1180, 720 }, { 0, 0, 1920, 1040 }, { 100, 100, 1180, 720 } },  // fits: stays
        { { 1000, 600, 1180, 720 }, { 0, 0, 1920, 1040 }, { 740, 320, 1180, 720 } }, // off the right and the bottom
        { { -50, 0, 1180, 720 }, { 0, 0, 1920, 1040 }, { 0, 32, 1180, 720 } },       // above the band, left of the edge
        { { 300, 300, 2065, 1260 }, { 0, 0, 1920, 1040 }, { 0, 32, 1920, 1008 } },   // larger than the display
        { { 100, 100, 1180, 720 }, { 1920, 0, 1280, 1024 }, { 1920, 100, 1180, 720 } }, // a second display to the right
        { { 100, 100, 1180, 720 }, { 0, 0, 1920, 20 }, { 100, 32, 1180, 0 } },          // a band too low for anything
        { { 5000, 5000, 1180, 720 }, {}, { 5000, 5000, 1180, 720 } },                   // no display: left alone
    };
    for (const auto& c : cases)
        EXPECT_EQ (keepOnScreen (c.window, c.area), c.expected) << c.window.toString() << " in " << c.area.toString();
}

TEST (WindowScale, ScaleOfADraggedSizeIsTheSmallerRatio)
{
    EXPECT_FLOAT_EQ (scaleOfSize (1400, 720), 1.0f);
    EXPECT_FLOAT_EQ (scaleOfSize (590, 720), 0.5f);
    EXPECT_FLOAT_EQ (scaleOfSize (2065, 1260), 1.75f);
}

TEST (ProductWindowFit, EditorsAreScaledDownOrScrolledToFitTheDisplay)
{
    const Area screen { 0, 0, 1280, 720 }; // limit 1264 x 656
    constexpr int t = 8;

    // Resizable and too tall: scaled by 0.82 to 820 x 656, no viewport.
    auto fit = ProductWindow::fit (screen, 1000, 800, true, {}, t);
    EXPECT_EQ (fit.editorWidth, 820);
    EXPECT_EQ (fit.editorHeight, 656);
    EXPECT_FALSE (fit.viewport);
    EXPECT_TRUE (fit.resizable);

    // Not resizable: a 1000 x 656 viewport in a window resizable up to the editor and its scroll bars.
    fit = ProductWindow::fit (screen, 1000, 800, false, {}, t);
    EXPECT_EQ (fit.editorWidth, 1000);
    EXPECT_EQ (fit.editorHeight, 800);
    EXPECT_TRUE (fit.viewport);
    EXPECT_EQ (fit.viewWidth, 1000);
    EXPECT_EQ (fit.viewHeight, 656);
    EXPECT_TRUE (fit.resizable);
    EXPECT_EQ (fit.maxWidth, 1000 + t);
    EXPECT_EQ (fit.maxHeight, 800 + t);

    // Resizable, but its constrainer's minimum is still too large: raised to it, then scrolled.
    fit = ProductWindow::fit (screen, 1000, 800, true, { 900, 700 }, t);
    EXPECT_EQ (fit.editorWidth, 900);
    EXPECT_EQ (fit.editorHeight, 700);
    EXPECT_TRUE (fit.viewport);
    EXPECT_EQ (fit.viewWidth, 900);
    EXPECT_EQ (fit.viewHeight, 656);
    EXPECT_EQ (fit.maxWidth, 900 + t);

    // Fits from the start: kept, resizable exactly when the editor is.
    for (const auto resizable : { false, true })
    {
        fit = ProductWindow::fit (screen, 600, 400, resizable, {}, t);
        EXPECT_EQ (fit.editorWidth, 600);
        EXPECT_EQ (fit.editorHeight, 400);
        EXPECT_FALSE (fit.viewport);
        EXPECT_EQ (fit.resizable, resizable);
    }

    // No display known: the editor's own size is the limit.
    fit = ProductWindow::fit ({}, 3000, 2000, false, {}, t);
    EXPECT_EQ (fit.editorWidth, 3000);
    EXPECT_FALSE (fit.viewport);

    // A display smaller than the margins: nothing fits, the viewport is empty rather than negative.
    fit = ProductWindow::fit ({ 0, 0, 10, 10 }, 300, 200, false, {}, t);
    EXPECT_TRUE (fit.viewport);
    EXPECT_EQ (fit.viewWidth, 0);
    EXPECT_EQ (fit.viewHeight, 0);
}
} // namespace
