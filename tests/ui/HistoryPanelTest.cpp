#include "model/RigModel.h"
#include "support/MouseEvents.h"
#include "ui/main/HistoryPanel.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::ui;
using namespace zuno::brenola::test;

namespace
{
// An undo manager with a tree to edit, and a panel that shows it and keeps what it says.
class HistoryPanelTest : public ::testing::Test
{
protected:
    HistoryPanelTest()
    {
        panel.say = [this] (const juce::String& line) { said.add (line); };
        panel.setSize (320, 400);
    }

    // One named step that sets x.
    void step (const juce::String& label)
    {
        UndoSteps::Scope scope (steps, label);
        scope.set (tree, "x", ++count);
    }

    juce::StringArray rows()
    {
        juce::StringArray texts;
        for (int r = 0; r < panel.getNumRows(); ++r)
            texts.add (panel.rowText (r));
        return texts;
    }

    juce::UndoManager undo { 30000, 50 };
    UndoSteps steps { undo };
    juce::ValueTree tree { "T" };
    int count = 0;
    HistoryPanel panel { steps };
    juce::StringArray said;
};

TEST_F (HistoryPanelTest, AFreshHistoryIsOneRowOpenedAndNow)
{
    EXPECT_EQ (panel.getNumRows(), 1);
    EXPECT_EQ (panel.rowText (0), "NOW   OPENED");
    EXPECT_EQ (panel.rowTime (0), "");
    EXPECT_EQ (panel.nowRow(), 0);

    panel.goTo (0);
    EXPECT_TRUE (said.isEmpty());
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (HistoryPanelTest, AClickGoesBackOrForwardAsFarAsTheRowAndSaysHowFar)
{
    for (const auto* label : { "TEMPO", "RUMA LEVEL", "DIG RUMA > SIVO", "SIVO PAN", "ADD FEVA" })
        step (label);
    panel.refresh();
    EXPECT_EQ (rows(), juce::StringArray (
                           { "NOW   ADD FEVA", "SIVO PAN", "DIG RUMA > SIVO", "RUMA LEVEL", "TEMPO", "OPENED" }));
    EXPECT_EQ (panel.rowTime (5), "");
    const auto time = panel.rowTime (0); // the time of day, HH:MM:SS
    EXPECT_EQ (time.length(), 8);
    EXPECT_EQ (time.retainCharacters (":").length(), 2);

    // Two back: two redo rows above NOW, the furthest on top.
    panel.goTo (2);
    EXPECT_EQ (said.joinIntoString ("/"), "UNDO  |  BACK 2 STEPS");
    EXPECT_EQ ((int) tree["x"], 3);
    EXPECT_EQ (rows(), juce::StringArray (
                           { "ADD FEVA", "SIVO PAN", "NOW   DIG RUMA > SIVO", "RUMA LEVEL", "TEMPO", "OPENED" }));
    EXPECT_EQ (panel.redoRows(), 2);

    panel.goTo (1);
    EXPECT_EQ (said[1], "REDO  |  FORWARD 1 STEP");
    panel.goTo (1); // NOW: nothing happens, nothing is said
    EXPECT_EQ (said.size(), 2);
    panel.goTo (0);
    EXPECT_EQ (said[2], "REDO  |  FORWARD 1 STEP");
    EXPECT_EQ ((int) tree["x"], 5);

    panel.goTo (panel.getNumRows() - 1); // OPENED undoes every kept step
    EXPECT_EQ (said[3], "UNDO  |  BACK 5 STEPS");
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FALSE (tree.hasProperty ("x"));

    panel.goTo (0);
    EXPECT_EQ (said[4], "REDO  |  FORWARD 5 STEPS");
    EXPECT_EQ ((int) tree["x"], 5);
}

TEST_F (HistoryPanelTest, OnlyTheStepsTheManagerMadeAreCounted)
{
    for (const auto* label : { "A", "B", "C" })
        step (label);
    panel.refresh();

    // Two undone elsewhere since the list was read: OPENED asks for three, one is left.
    undo.undo();
    undo.undo();
    panel.goTo (3);
    EXPECT_EQ (said.joinIntoString ("/"), "UNDO  |  BACK 1 STEP");
    EXPECT_EQ (rows()[0], "C"); // and the list reads the manager again

    // Nothing left to undo: nothing is said.
    undo.redo();
    panel.refresh();
    undo.undo();
    panel.goTo (3);
    EXPECT_EQ (said.size(), 1);
}

TEST_F (HistoryPanelTest, AClickGoesToTheStepItsRowShowedWhateverCameInSince)
{
    for (const auto* label : { "A", "B", "C" })
        step (label);
    panel.refresh();
    ASSERT_EQ (rows(), juce::StringArray ({ "NOW   C", "B", "A", "OPENED" }));

    // A step comes in (a learned knob, a scene) after the list was read and before the click on B.
    step ("D");
    const juce::Point<float> at { 10.0f, 10.0f };
    panel.listBoxItemClicked (1, mouseAt (panel, at, leftButton, at));
    EXPECT_EQ ((int) tree["x"], 2);
    EXPECT_EQ (said.joinIntoString ("/"), "UNDO  |  BACK 2 STEPS");
    EXPECT_EQ (rows()[2], "NOW   B");

    // The right button goes nowhere.
    panel.listBoxItemClicked (3, mouseAt (panel, at, rightButton, at));
    EXPECT_EQ ((int) tree["x"], 2);
    EXPECT_EQ (said.size(), 1);
}

TEST_F (HistoryPanelTest, AClickOnOneOfRowsThatReadTheSameGoesToThatRow)
{
    // Steps of one label made in one millisecond, as two hands or a tick make them.
    for (int i = 0; i < 4; ++i)
        step ("TEMPO");
    panel.refresh();
    ASSERT_EQ (rows(), juce::StringArray ({ "NOW   TEMPO", "TEMPO", "TEMPO", "TEMPO", "OPENED" }));

    const juce::Point<float> at { 10.0f, 10.0f };
    panel.listBoxItemClicked (3, mouseAt (panel, at, leftButton, at));
    EXPECT_EQ ((int) tree["x"], 1);
    EXPECT_EQ (said.joinIntoString ("/"), "UNDO  |  BACK 3 STEPS");
    EXPECT_EQ (rows()[3], "NOW   TEMPO");
}

TEST_F (HistoryPanelTest, LabelsAndTimesComeFromTheStepNames)
{
    step ("");
    undo.beginNewTransaction ("NO TIME");
    tree.setProperty ("y", 1, &undo);
    undo.beginNewTransaction ("lower\x1f"
                              "123\x1f"
                              "456");
    tree.setProperty ("z", 1, &undo);
    undo.beginNewTransaction (juce::String ("LATE") + juce::String::charToString (0x1f) + "abc");
    tree.setProperty ("w", 1, &undo);
    panel.refresh();

    EXPECT_EQ (rows(), juce::StringArray ({ "NOW   LATE", "LOWER", "NO TIME", "CHANGE", "OPENED" }));
    EXPECT_EQ (panel.rowTime (0), "");
    EXPECT_EQ (panel.rowTime (1), juce::Time (123).formatted ("%H:%M:%S"));
    EXPECT_EQ (panel.rowTime (2), "");
    EXPECT_NE (panel.rowTime (3), "");
}

TEST_F (HistoryPanelTest, EditsMadeElsewhereShowWithinATick)
{
    panel.list.setSize (296, 100); // four rows in sight
    for (int i = 0; i < 12; ++i)
        step ("STEP " + juce::String (i));
    for (int i = 0; i < 6; ++i)
        undo.undo();
    EXPECT_EQ (panel.getNumRows(), 1);

    panel.timerCallback();
    EXPECT_EQ (panel.getNumRows(), 13);
    EXPECT_EQ (panel.nowRow(), 6);
    const auto shown = panel.list.getViewport()->getViewArea();
    EXPECT_LE (shown.getY(), 6 * 24);
    EXPECT_GE (shown.getBottom(), 7 * 24);
}

// HISTORY makes the panel before it places it: opened on more steps than the list holds, wherever
// the rig stands in them, the NOW row is in sight.
TEST_F (HistoryPanelTest, OpenedOnAHistoryLongerThanItsListNowIsInSight)
{
    for (int i = 0; i < 14; ++i)
        step ("STEP " + juce::String (i));
    for (const auto undone : { 0, 1, 6, 13, 14 })
    {
        for (int i = 0; i < undone; ++i)
            undo.undo();
        HistoryPanel opened { steps };
        opened.setBounds (838, 98, 320, 400);
        ASSERT_EQ (opened.getNumRows(), 15);
        ASSERT_EQ (opened.nowRow(), undone);
        const auto shown = opened.list.getViewport()->getViewArea();
        EXPECT_LT (shown.getHeight(), 15 * 24) << "the list holds every row";
        EXPECT_LE (shown.getY(), undone * 24) << undone << " undone";
        EXPECT_GE (shown.getBottom(), (undone + 1) * 24) << undone << " undone";
        for (int i = 0; i < undone; ++i)
            undo.redo();
    }
}

TEST_F (HistoryPanelTest, EscapeAndCloseAskTheOwnerToClose)
{
    int closes = 0;
    using K = juce::KeyPress;
    EXPECT_TRUE (panel.keyPressed (K (K::escapeKey))); // nobody to ask: still ours
    panel.onClose = [&] { ++closes; };
    EXPECT_TRUE (panel.keyPressed (K (K::escapeKey)));
    panel.closeKey.onClick();
    EXPECT_EQ (closes, 2);
    EXPECT_FALSE (panel.keyPressed (K (K::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel.keyPressed (K (K::returnKey)));
    EXPECT_EQ (panel.closeKey.getBounds(), juce::Rectangle<int> (228, 364, 76, 24));
    EXPECT_EQ (panel.list.getBounds(), juce::Rectangle<int> (12, 40, 296, 316));
}
} // namespace
