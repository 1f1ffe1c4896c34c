#include "app/WindowHarness.h"
#include "model/RigModel.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The mixer page of the running program on the factory rig it starts with (AGUA PRIMERA:
// VELDAN, sending into SIVO, a return), played through a sound server of the test's own.
class MixerWindowTest : public WindowHarness
{
protected:
    // Big enough for the window at 175 %.
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; }

    // Places on the design: the mixer's first strip (VELDAN) starts at (26, 170), its return
    // SIVO 124 px right of it; the master stands at x 1030.
    static inline const juce::Rectangle<float> veldanMeter { 106.0f, 338.0f, 10.0f, 318.0f };
    static inline const juce::Rectangle<float> sivoMeter { 230.0f, 338.0f, 10.0f, 318.0f };
    static inline const juce::Rectangle<float> masterMeters { 1116.0f, 222.0f, 26.0f, 444.0f };
    static inline const juce::Rectangle<float> veldanReadout { 32.0f, 664.0f, 92.0f, 14.0f };
    static inline const juce::Point<float> veldanFader { 65.0f, 420.0f };
    static inline const juce::Point<float> sceneOne { 786.0f, 79.0f };
    static inline const juce::Point<float> restingPlace { 700.0f, 56.0f }; // the status band: no tooltip there

    ::testing::AssertionResult showMixer()
    {
        key ("ctrl+4");
        if (waitUntil ([&] { return painted (masterMeters.expanded (20.0f)); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the mixer page was not drawn";
    }

    // A left drag held down from one point of the design through some more, as a hand does it.
    void dragThrough (juce::Point<float> from, std::initializer_list<juce::Point<float>> through) const
    {
        const auto start = onScreen (from);
        display->run ({ "xdotool", "mousemove", juce::String (start.x), juce::String (start.y), "mousedown", "1" });
        for (const auto& p : through)
        {
            juce::Thread::sleep (60);
            const auto at = onScreen (p);
            display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y) });
        }
        juce::Thread::sleep (60);
        display->run ({ "xdotool", "mouseup", "1" });
    }

    void rest() const
    {
        const auto at = onScreen (restingPlace);
        display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y) });
    }

    // Whether the area's picture moves: two pictures taken a little apart differ.
    bool moving (juce::Rectangle<float> area) const
    {
        return waitUntil (
            [&] {
                const auto first = picture (area);
                juce::Thread::sleep (150);
                return ! samePicture (first, picture (area));
            },
            20000);
    }

    static float levelOf (const juce::ValueTree& rig, const juce::String& product)
    {
        for (const auto& field : rig.getChildWithName (keys::FIELDS))
            if (field[keys::product].toString() == product)
                return (float) (double) field[keys::level];
        return -1.0f;
    }
};

TEST_F (MixerWindowTest, TheMetersMoveWhileTheRigPlaysInBothSkinsAtEverySize)
{
    ASSERT_TRUE (startSound());
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        store ("scale", 1.0);
        ASSERT_TRUE (start());
        display->run ({ "xdotool", "windowmove", mainWindow(), "0", "0" });
        ASSERT_TRUE (showMixer());
        key ("space");

        EXPECT_TRUE (moving (veldanMeter)) << "VELDAN's meter stood still";
        EXPECT_TRUE (moving (sivoMeter)) << "SIVO's meter stood still";
        EXPECT_TRUE (moving (masterMeters)) << "the master's meters stood still";

        for (const auto percent : { 100, 50, 175 })
        {
            resize (1180 * percent / 100, 720 * percent / 100);
            ASSERT_TRUE (waitUntil ([&] { return mainWindowBounds().getWidth() == 1180 * percent / 100; }));
            ASSERT_TRUE (waitUntil ([&] { return painted (masterMeters.expanded (20.0f)); }));
            juce::Thread::sleep (300);
            screenshot ("skin" + juce::String (skin) + "-" + juce::String (percent));
        }
        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_FALSE (result.err.contains ("NO AUDIO DEVICE")) << result.err;
    }
}

TEST_F (MixerWindowTest, ALevelDraggedIsOneUndoStepAndASceneCalledBringsTheLevelBack)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    ASSERT_TRUE (showMixer());

    click (sceneOne);
    ASSERT_TRUE (waitForStatus ("SCENE 1  |  STORED"));
    rest();
    const auto before = restingPicture (veldanReadout);
    ASSERT_TRUE (before.isValid());

    dragThrough (veldanFader, { veldanFader.translated (0.0f, 15.0f), veldanFader.translated (0.0f, 30.0f),
                                veldanFader.translated (0.0f, 60.0f), veldanFader.translated (0.0f, 90.0f) });
    rest();
    ASSERT_TRUE (waitUntil ([&] { return ! samePicture (picture (veldanReadout), before); }))
        << "the readout did not move with the fader";
    const auto dragged = restingPicture (veldanReadout);

    // One UNDO takes the whole drag back.
    key ("ctrl+z");
    ASSERT_TRUE (waitForStatus ("UNDO  |  VELDAN LEVEL"));
    EXPECT_TRUE (waitUntil ([&] { return samePicture (picture (veldanReadout), before); }))
        << "one undo did not take the whole drag back";
    key ("ctrl+shift+z");
    ASSERT_TRUE (waitForStatus ("REDO  |  VELDAN LEVEL"));
    EXPECT_TRUE (waitUntil ([&] { return samePicture (picture (veldanReadout), dragged); }));

    // The scene stored before the drag brings the level back (at once: the transport stands).
    click (sceneOne);
    ASSERT_TRUE (waitForStatus ("SCENE 1  |  SCENE 1  |  ON THE NEXT BAR"));
    rest();
    EXPECT_TRUE (waitUntil ([&] { return samePicture (picture (veldanReadout), before); }))
        << "the scene did not bring the level back";
    screenshot ("after-scene");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_FLOAT_EQ (levelOf (lastRig(), "ZUNO VELDAN"), 0.6f);
}

TEST_F (MixerWindowTest, PlusReturnAddsAnEffectAndTheSceneMenuNamesAScene)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (showMixer());

    // The menu opens under the key with the effects only; QUINTARO is the second.
    click ({ 81.0f, 137.0f });
    ASSERT_FALSE (openedMenu().isEmpty()) << "no menu";
    click ({ 66.0f, 213.0f });
    ASSERT_TRUE (waitForStatus ("RETURN  |  QUINTARO  |  TURN ITS KNOB UP ON ANY STRIP"));

    // The slot menu opens left of the pointer (the pointer is right of the display's middle);
    // NAME... is its fifth item. Without a window manager the dialog is given the keyboard here.
    click (sceneOne);
    ASSERT_TRUE (waitForStatus ("SCENE 1  |  STORED"));
    const auto at = onScreen (sceneOne);
    display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "3" });
    ASSERT_FALSE (openedMenu().isEmpty()) << "no menu";
    display->run ({ "xdotool", "mousemove", juce::String (at.x - 236), juce::String (at.y + 120), "click", "1" });
    juce::String dialog;
    ASSERT_TRUE (waitUntil ([&] {
        dialog = display->run ({ "xdotool", "search", "--name", "^NAME SCENE 1$" }).trim();
        return dialog.isNotEmpty();
    })) << "no name dialog";
    display->run ({ "xdotool", "windowfocus", juce::StringArray::fromLines (dialog)[0] });
    display->run ({ "xdotool", "key", "ctrl+a" });
    display->run ({ "xdotool", "type", "--delay", "30", "  soft start " });
    screenshot ("name-dialog");
    display->run ({ "xdotool", "key", "Return" });
    EXPECT_TRUE (waitUntil ([&] { return windowNamed ("NAME SCENE 1", 0).isEmpty(); })) << "the dialog stayed";

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto rig = lastRig();
    EXPECT_EQ (findScene (rig, 1)[keys::name].toString(), "SOFT START");
    juce::StringArray returns;
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
        if ((bool) field[keys::ret])
            returns.add (field[keys::product].toString());
    EXPECT_EQ (returns, juce::StringArray ("ZUNO SIVO", "ZUNO QUINTARO"));
}
} // namespace
