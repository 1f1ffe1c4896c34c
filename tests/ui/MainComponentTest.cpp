#include "engine/EngineFixture.h"
#include "rig/RigFile.h"
#include "ui/main/MainComponent.h"
#include "ui/main/Palette.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class MainComponentTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        currentSkin = 1;
        folder.deleteRecursively();
    }

    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
};

TEST_F (MainComponentTest, DrawsTheDesignWholeAndCentredAtAnySize)
{
    MainComponent main (*engine, {});
    EXPECT_EQ (main.getWidth(), 1180);
    EXPECT_EQ (main.getHeight(), 720);

    struct Case
    {
        int w, h;
        juce::Rectangle<float> shown;
    };
    const Case cases[] = {
        { 1180, 720, { 0, 0, 1180, 720 } },
        { 590, 720, { 0, 180, 590, 360 } },   // bands above and below
        { 2360, 720, { 590, 0, 1180, 720 } }, // bands left and right
        { 2065, 1260, { 0, 0, 2065, 1260 } },
    };
    for (const auto& c : cases)
    {
        main.setSize (c.w, c.h);
        const auto shown = main.content.getLocalBounds().toFloat().transformedBy (main.content.getTransform());
        EXPECT_NEAR (shown.getX(), c.shown.getX(), 0.01f) << c.w << " x " << c.h;
        EXPECT_NEAR (shown.getY(), c.shown.getY(), 0.01f) << c.w << " x " << c.h;
        EXPECT_NEAR (shown.getWidth(), c.shown.getWidth(), 0.01f) << c.w << " x " << c.h;
        EXPECT_NEAR (shown.getHeight(), c.shown.getHeight(), 0.01f) << c.w << " x " << c.h;
    }
}

TEST_F (MainComponentTest, StatusLinesComeFromTheEngineAndGoAfterSixSecondsUnlessALearnWaits)
{
    {
        MainComponent main (*engine, {});
        ASSERT_TRUE (engine->onStatus);
        engine->onStatus ("SCENE 1  |  STORED");
        EXPECT_EQ (main.statusText, "SCENE 1  |  STORED");

        main.timerCallback();
        EXPECT_EQ (main.statusText, "SCENE 1  |  STORED"); // just set

        main.statusTime = juce::Time::getMillisecondCounter() - 6001;
        engine->learnTarget = "play";
        main.timerCallback();
        EXPECT_EQ (main.statusText, "SCENE 1  |  STORED"); // a learn waits: it stays

        engine->learnTarget.clear();
        main.timerCallback();
        EXPECT_TRUE (main.statusText.isEmpty());

        main.setStatus ("AGAIN");
        main.statusTime = juce::Time::getMillisecondCounter() - 5900;
        main.timerCallback();
        EXPECT_EQ (main.statusText, "AGAIN");
    }
    EXPECT_FALSE (engine->onStatus); // the main component is gone: nobody to tell
}

TEST_F (MainComponentTest, TheSkinComesFromTheSettingsOnlyZeroSelectsTheFirst)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (folder.getChildFile ("settings.xml"), options);

    struct Case
    {
        juce::var stored; // void: absent
        int skin;
    };
    const Case cases[] = { { juce::var(), 1 }, { 0, 0 }, { 1, 1 }, { 2, 1 }, { -1, 1 } };
    for (const auto& c : cases)
    {
        currentSkin = 0;
        settings.removeValue ("skin");
        if (! c.stored.isVoid())
            settings.setValue ("skin", c.stored);
        MainComponent::Hooks hooks;
        hooks.settings = &settings;
        MainComponent main (*engine, hooks);
        EXPECT_EQ (currentSkin, c.skin) << c.stored.toString();
    }
    EXPECT_EQ (palette().colours[Palette::page], juce::Colour (0xff0b100f));
    currentSkin = 0;
    EXPECT_EQ (palette().colours[Palette::page], juce::Colour (0xff1a1917));

    // Without settings the skin is left as it is.
    MainComponent main (*engine, {});
    EXPECT_EQ (currentSkin, 0);
}

TEST_F (MainComponentTest, OpeningARigFileSaysHowItWent)
{
    MainComponent main (*engine, {});
    auto rig = makeRig ("Night Water");
    const auto good = folder.getChildFile ("night water.brenola");
    ASSERT_TRUE (RigFile::write (rig, good));

    main.openRigFile (good);
    EXPECT_EQ (main.statusText, "RIG  |  NIGHT WATER  |  OPENED (UNDO TAKES IT BACK)");
    EXPECT_EQ (engine->rig[keys::name].toString(), "Night Water");
    EXPECT_TRUE (engine->undo.canUndo());

    const auto bad = folder.getChildFile ("Broken.brenola");
    bad.replaceWithText ("<NOT/>");
    main.openRigFile (bad);
    EXPECT_EQ (main.statusText, "RIG  |  Broken.brenola  |  NOT A RIG FILE");
    EXPECT_EQ (engine->rig[keys::name].toString(), "Night Water");
}
} // namespace
