/*
 * Drives the running program through XInput on the display WindowHarness starts it on. One test
 * finds windows by title, checks them against the harness's own view, and opens and closes the
 * save dialog with keys. The other checks that the paint probe hears a program that paints and not
 * one stopped with SIGSTOP.
 */
#include "app/WindowHarness.h"
#include "app/XInput.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The test's own hands on the running program: what the random-input test relies on.
class XInputWindowTest : public WindowHarness
{
protected:
    // Polls until a showing top-level window has exactly this title. If several match, the last in
    // the lowest-first list (the topmost) wins. If the wait gives up, 0 comes back.
    unsigned long windowTitled (const XInput& hands, const juce::String& title) const
    {
        unsigned long found = 0;
        waitUntil ([&] {
            for (const auto& w : hands.windows())
                if (w.title == title)
                    found = w.id;
            return found != 0;
        });
        return found;
    }
};

TEST_F (XInputWindowTest, KeysReachTheProgramAndItsDialogsAreSeenByTitle)
{
    ASSERT_TRUE (lastRigFile().create());
    ASSERT_TRUE (lastRigFile().replaceWithText ("<RIG name=\"NEW RIG\" tempo=\"120\"/>"));
    ASSERT_TRUE (start());
    XInput hands (display->name());
    ASSERT_TRUE (hands.ready()) << hands.problem();

    const auto mainId = windowTitled (hands, "ZUNO BRENOLA");
    ASSERT_EQ (juce::String (mainId), mainWindow());
    EXPECT_EQ (hands.windowAt (mainWindowBounds().getCentre()), mainId);

    // Key events go to the window holding the keyboard, so each window is given it before its keys
    // are pressed.
    hands.focus (mainId);
    hands.press ("ctrl+s");
    const auto dialog = windowTitled (hands, "SAVE THE RIG");
    ASSERT_NE (dialog, 0u) << "no save dialog";
    hands.focus (dialog);
    hands.press ("Escape");
    EXPECT_TRUE (waitUntil ([&] { return windowNamed ("SAVE THE RIG", 0).isEmpty(); })) << "the dialog stayed";
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (XInputWindowTest, TheProbeHearsAProgramThatPaintsAndNotAStoppedOne)
{
    ASSERT_TRUE (start());
    XInput hands (display->name());
    ASSERT_TRUE (hands.ready()) << hands.problem();
    const auto mainId = (unsigned long) mainWindow().getLargeIntValue();
    juce::Random random (1);

    EXPECT_EQ (hands.repaints (mainId, 10000, random), XInput::Answer::painted);
    program->sendSignal (SIGSTOP);
    // While stopped, the program leaves the square unpainted and the nudge goes unanswered too.
    // The square stays the last question, so after SIGCONT paintsWhenNudged hears it painted.
    EXPECT_EQ (hands.repaints (mainId, 1500, random), XInput::Answer::silent);
    EXPECT_EQ (hands.paintsWhenNudged (500), XInput::Answer::silent);
    program->sendSignal (SIGCONT);
    EXPECT_EQ (hands.paintsWhenNudged (10000), XInput::Answer::painted); // the question asked while it stood
    EXPECT_EQ (hands.repaints (mainId, 10000, random), XInput::Answer::painted);
    // Window 0 has no bounds, so there is no point to ask at.
    EXPECT_EQ (hands.repaints (0, 1000, random), XInput::Answer::notAsked);
    EXPECT_EQ (stop().exitCode, 0);
}
} // namespace
