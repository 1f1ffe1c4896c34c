/*
 * Checks TempoField's drag, wheel, double-click and disabled behaviour by wiring its callbacks
 * into a recorder. Each reported bpm is kept with a flag saying whether it would open a new undo
 * step, so a test can tell one gesture from several separate changes. The drag helper presses at a
 * fixed point, moves by offsets measured from that point and releases, so each offset is absolute
 * rather than added to the one before.
 */
#include "support/MouseEvents.h"
#include "ui/main/TempoField.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A tempo field that notes every change it reports, and whether that change begins a step: the
// first of a drag's gesture, or any change outside one.
struct Field
{
    Field()
    {
        field.setSize (96, 28);
        // A gesture start arms fresh, so only the first change inside the gesture counts as
        // opening a step.
        field.onGestureStart = [this] { inGesture = fresh = true; };
        field.onGestureEnd = [this] { inGesture = false; };
        field.onChange = [this] (double bpm) {
            // Outside a gesture every change opens a step; inside one, std::exchange returns true
            // once and then clears fresh.
            changes.push_back ({ bpm, ! inGesture || std::exchange (fresh, false) });
        };
        field.onLearn = [this] { ++learns; };
    }

    // Each dy is measured from the press point, so { -4, -8, 0 } goes 4 px up, 8 px up, then back
    // to the start.
    void drag (double from, const std::vector<float>& dys, juce::ModifierKeys mods)
    {
        field.value = from;
        const juce::Point<float> start { 40.0f, 14.0f };
        field.mouseDown (mouseAt (field, start, mods, start));
        for (auto dy : dys)
            field.mouseDrag (mouseAt (field, start.translated (0.0f, dy), mods, start));
        field.mouseUp (mouseAt (field, start, {}, start));
    }

    TempoField field;
    std::vector<std::pair<double, bool>> changes;
    bool inGesture = false, fresh = false;
    int learns = 0;
};
} // namespace

TEST (TempoField, DraggingMovesByAQuarterOrAFiftiethAPixelToATenthAndIsOneStep)
{
    struct Case
    {
        const char* what;
        double from;
        std::vector<float> dys;
        bool shift;
        std::vector<std::pair<double, bool>> changes;
    };
    // Plain drags move a quarter of a bpm per pixel and SHIFT drags a fiftieth: -10 px gives 122.5
    // or 120.2, and -3 px with SHIFT gives 100.06, shown as 100.1.
    const Case cases[] {
        { "up ten pixels", 120.0, { -10.0f }, false, { { 122.5, true } } },
        { "up ten with shift", 120.0, { -10.0f }, true, { { 120.2, true } } },
        { "a whole drag, back to where it began",
          120.0,
          { -4.0f, -8.0f, 0.0f },
          false,
          { { 121.0, true }, { 122.0, false }, { 120.0, false } } },
        { "rounded to a tenth, halves away from zero", 100.0, { -3.0f }, true, { { 100.1, true } } }, // 100.06
        { "down to the floor and no further", 35.0, { 1000.0f, 1200.0f }, false, { { 30.0, true } } },
        { "up to the ceiling", 299.0, { -100.0f }, false, { { 300.0, true } } },
        { "a drag that changes nothing says nothing", 120.0, { 0.0f, 0.4f }, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Field f;
        f.drag (c.from, c.dys, c.shift ? leftWithShift : leftButton);
        // Only changes in value are reported, so the counts must match before the values are
        // compared.
        ASSERT_EQ (f.changes.size(), c.changes.size());
        for (size_t i = 0; i < c.changes.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (f.changes[i].first, c.changes[i].first) << i;
            EXPECT_EQ (f.changes[i].second, c.changes[i].second) << i;
        }
        EXPECT_FALSE (f.field.dragging);
    }
}

TEST (TempoField, WheelAndDoubleClickAreStepsOfTheirOwn)
{
    Field f;
    const juce::Point<float> at { 40.0f, 14.0f };
    auto wheel = [&] (float dx, float dy) {
        juce::MouseWheelDetails d {};
        d.deltaX = dx;
        d.deltaY = dy;
        f.field.mouseWheelMove (mouseAt (f.field, at, {}, at), d);
    };

    f.field.value = 300.0;
    // Each wheel event reports, even one held at the ceiling, and moves by 1 whatever the size of
    // the delta.
    wheel (0.0f, 0.5f);  // at the ceiling: still said
    wheel (0.3f, 0.0f);  // sideways counts as down
    wheel (0.0f, -0.5f); // down, no rounding to a tenth
    f.field.value = 87.3;
    // A double-click resets to 120 from any value.
    f.field.mouseDoubleClick (mouseAt (f.field, at, leftButton, at, 2));
    const std::vector<std::pair<double, bool>> expected {
        { 300.0, true }, { 299.0, true }, { 298.0, true }, { 120.0, true }
    };
    EXPECT_EQ (f.changes, expected);
}

TEST (TempoField, ADisabledFieldOnlyLearns)
{
    Field f;
    f.field.setEnabled (false);
    const juce::Point<float> at { 40.0f, 14.0f };
    // With the field disabled, the left-button press, drag, release, double-click and wheel report
    // nothing and do not learn.
    f.field.mouseDown (mouseAt (f.field, at, leftButton, at));
    f.field.mouseDrag (mouseAt (f.field, at.translated (0.0f, -20.0f), leftButton, at));
    f.field.mouseUp (mouseAt (f.field, at, {}, at));
    f.field.mouseDoubleClick (mouseAt (f.field, at, leftButton, at, 2));
    f.field.mouseWheelMove (mouseAt (f.field, at, {}, at), juce::MouseWheelDetails {});
    EXPECT_TRUE (f.changes.empty());
    EXPECT_EQ (f.learns, 0);

    // A right-button press still calls onLearn on a disabled field and starts no drag.
    f.field.mouseDown (mouseAt (f.field, at, rightButton, at));
    EXPECT_EQ (f.learns, 1);
    EXPECT_FALSE (f.field.dragging);
}
