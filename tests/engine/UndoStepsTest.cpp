#include "engine/UndoSteps.h"
#include "model/RigModel.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

namespace
{
// A tree, its history and who writes into it.
struct UndoStepsTest : public ::testing::Test
{
    juce::UndoManager undo;
    UndoSteps steps { undo };
    juce::ValueTree tree { "T" };

    juce::StringArray labels() const
    {
        juce::StringArray result;
        for (const auto& name : undo.getUndoDescriptions())
            result.add (undoStepLabel (name));
        return result;
    }

    // One edit as the engine's operations write one: a scope of its own label.
    void edit (const juce::String& label, const juce::Identifier& key, const juce::var& value)
    {
        UndoSteps::Scope step (steps, label);
        step.set (tree, key, value);
    }
};
} // namespace

TEST_F (UndoStepsTest, ScopesNestIntoTheOutermostAndAStepBeginsOnlyWithAChange)
{
    {
        UndoSteps::Scope outer (steps, "OUTER");
        edit ("A", "a", 1);
        {
            UndoSteps::Scope inner (steps, "INNER");
            inner.set (tree, "b", 2);
            inner.set (tree, "b", 2); // no change, no action
        }
        outer.set (tree, "c", 3);
    }
    EXPECT_EQ (labels(), juce::StringArray ("OUTER"));
    EXPECT_EQ (tree.getNumProperties(), 3);

    // Scopes that change nothing leave nothing, not even a name for the next one to inherit.
    edit ("SAME", "a", 1);
    {
        UndoSteps::Scope none (steps, "NOTHING");
        none.remove (tree, "nope");
    }
    tree.setProperty ("d", 4, &undo); // a raw write (none of the program's) joins what is open
    EXPECT_EQ (labels(), juce::StringArray ("OUTER"));

    undo.undo();
    EXPECT_EQ (tree.getNumProperties(), 0);

    // An apart scope is a step of its own even inside another's writing.
    {
        UndoSteps::Scope outer (steps, "OUTER");
        outer.set (tree, "a", 1);
        {
            UndoSteps::Scope apart (steps, "APART", true);
            apart.set (tree, "b", 1);
        }
        outer.set (tree, "c", 1);
    }
    EXPECT_EQ (labels(), juce::StringArray ({ "OUTER", "APART", "OUTER" }));
}

TEST_F (UndoStepsTest, AGestureKeepsItsOwnStepAndGoesOnInANewOneAfterAnythingElse)
{
    UndoSteps::Gesture drag (steps);
    const auto move = [&] (double v) {
        const auto hold = drag.hold();
        edit ("LEVEL", "level", v);
    };

    // What comes between two moves of a held gesture: an edit, an undo, a redo, a nothing.
    struct Case
    {
        const char* what;
        std::function<void()> between;
        juce::StringArray history; // newest first, after the second move
    };
    const Case cases[] = {
        { "nothing", [] {}, { "LEVEL" } },
        { "an edit", [&] { edit ("PAN", "pan", 0.5); }, { "LEVEL", "PAN", "LEVEL" } },
        { "an edit that changes nothing", [&] { edit ("PAN", "level", 0.1); }, { "LEVEL" } },
        { "an undo and a redo",
          [&] {
              undo.undo();
              undo.redo();
          },
          { "LEVEL", "LEVEL" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        undo.clearUndoHistory();
        tree.removeAllProperties (nullptr);
        edit ("BEFORE", "x", 1);

        drag.begin ("field:a:level");
        EXPECT_TRUE (steps.isHeld ("field:a:level"));
        move (0.1);
        c.between();
        move (0.2);
        drag.end();
        EXPECT_FALSE (steps.isHeld ("field:a:level"));

        auto history = labels();
        history.removeString ("BEFORE");
        EXPECT_EQ (history, c.history);
        EXPECT_EQ ((double) tree["level"], 0.2);
    }

    // Not begun (a wheel turn, a key), each change is a step of its own; an edit made while
    // another owner writes never falls into the gesture's step.
    undo.clearUndoHistory();
    move (0.3);
    move (0.4);
    EXPECT_EQ (labels(), juce::StringArray ({ "LEVEL", "LEVEL" }));
}

TEST_F (UndoStepsTest, UndoRedoAndGoingToAStepSayWhatWasTaken)
{
    EXPECT_EQ (steps.undoOne(), "");
    edit ("ONE", "a", 1);
    edit ("TWO", "a", 2);
    edit ("THREE", "a", 3);
    const auto names = steps.undoNames();

    EXPECT_EQ (steps.undoOne(), "THREE");
    EXPECT_EQ (steps.redoOne(), "THREE");
    EXPECT_EQ (steps.redoOne(), "");

    // By the step itself: also when another step came in since the names were read.
    edit ("FOUR", "a", 4);
    EXPECT_EQ (steps.goTo (names[2]), -3); // back to ONE
    EXPECT_EQ ((int) tree["a"], 1);
    EXPECT_EQ (steps.goTo (names[0]), 2); // forward to THREE
    EXPECT_EQ ((int) tree["a"], 3);
    EXPECT_EQ (steps.goTo (names[0]), 0);
    EXPECT_EQ (steps.goTo ("GONE\x1f"
                           "12"),
               0);
    EXPECT_EQ (steps.goTo ({}), -3); // the state before every step
    EXPECT_FALSE (tree.hasProperty ("a"));
}

TEST_F (UndoStepsTest, GesturesHeldAtOnceShareOneStepAndEveryStepHasItsOwnName)
{
    UndoSteps::Gesture left (steps), right (steps), wheel (steps);
    const auto move = [&] (UndoSteps::Gesture& hand, const juce::String& label, const juce::Identifier& key, double v) {
        const auto hold = hand.hold();
        edit (label, key, v);
    };

    // Two hands taking turns: one step for the spell, named by the hand that wrote first, holding
    // each control once. A wheel turn meanwhile (not held) is a step of its own, after which the
    // hands go on in a step of their own again.
    left.begin ("field:a:level");
    right.begin ("field:b:pan");
    for (int i = 0; i < 50; ++i)
    {
        move (left, "A LEVEL", "level", i);
        move (right, "B PAN", "pan", -i);
    }
    EXPECT_EQ (labels(), juce::StringArray ("A LEVEL"));
    move (wheel, "C LEVEL", "c", 1);
    move (right, "B PAN", "pan", 7);
    move (left, "A LEVEL", "level", 7);
    left.end();
    right.end();
    EXPECT_EQ (labels(), juce::StringArray ({ "B PAN", "C LEVEL", "A LEVEL" }));

    undo.undo();
    undo.undo();
    undo.undo();
    EXPECT_EQ (tree.getNumProperties(), 0);

    // Steps made within one millisecond keep names of their own: going to the older of two rows
    // that read the same goes there.
    undo.clearUndoHistory();
    for (int i = 1; i <= 5; ++i)
        edit ("SAME", "x", i);
    const auto names = steps.undoNames();
    auto distinct = names;
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), 5);
    EXPECT_EQ (steps.goTo (names[3]), -3);
    EXPECT_EQ ((int) tree["x"], 2);
}
