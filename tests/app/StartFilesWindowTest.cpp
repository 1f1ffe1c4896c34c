// The files of the program's own that a start reads (the settings, the last rig), in shapes that
// took a start down or held it for minutes: the window comes, what could not be used is set aside
// and said, and the program ends in order.
#include "app/WindowHarness.h"
#include "model/PlainXml.h"
#include "model/RigKeys.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class StartFilesWindowTest : public WindowHarness
{
protected:
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; } // room for 175 %
};

// A settings file of one value kept as an element, as the program writes the audio setup.
juce::String settingsWith (const juce::String& name, const juce::String& element)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"" + name + "\">" + element
           + "</VALUE></PROPERTIES>\n";
}
} // namespace

TEST_F (StartFilesWindowTest, SettingsTheProgramCannotUseAreSetAsideAndSaidAndTheWindowComes)
{
    const juce::String longName = "A KEYBOARD WHOSE NAME IS LONGER THAN SIXTY CHARACTERS IN ALL";
    juce::StringArray values;
    for (int i = 0; i < 99000; ++i) // each one looked for among all read before it
        values.add ("<VALUE name=\"" + juce::String::repeatedString ("k", 100) + juce::String (i) + "\" val=\"1\"/>");
    struct Case
    {
        const char* name;
        juce::String text;
    };
    const Case cases[] {
        // The framework's reader writes a value kept as an element on one line, and crashed on an
        // element right after text.
        { "text then an element in the audio setup",
          settingsWith ("audio", "<DEVICESETUP deviceType=\"JACK\">x<MIDIINPUT name=\"" + longName
                                     + "\" identifier=\"20:0\"/></DEVICESETUP>") },
        { "text then an element in a plain value",
          settingsWith ("skin", "<SKIN>x<PART name=\"" + longName + "\"><PART/></PART></SKIN>") },
        // The framework reads a channel mask in time that grows with its square.
        { "a mask of millions of channels",
          settingsWith ("audio", "<DEVICESETUP deviceType=\"JACK\" audioDeviceInChans=\""
                                     + juce::String::repeatedString ("1", 8000000)
                                     + "\" audioDeviceOutChans=\"11\"/>") },
        // It looks for each value among all it read before.
        { "99,000 values", "<PROPERTIES>" + values.joinIntoString ("\n") + "</PROPERTIES>" },
    };
    const auto aside = dataFolder().getChildFile ("settings unreadable.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        aside.deleteFile();
        ASSERT_TRUE (dataFolder().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (c.text, false, false, "\n"));

        const auto started = start();
        EXPECT_TRUE (started);
        if (! started)
            continue;
        EXPECT_TRUE (waitForStatus ("THE SETTINGS COULD NOT BE READ  |  KEPT AS " + aside.getFullPathName()))
            << statusLines().joinIntoString ("\n");
        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (aside.loadFileAsString(), c.text);
        EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
        EXPECT_NE (plainXml::read (settingsFile()), nullptr); // settings written anew
    }
}

// The reason the reader gives, as a render and a hand-over give it; in both skins (pictures in
// window-test-output).
TEST_F (StartFilesWindowTest, ALastRigRefusedForACapIsSaidWithItsReason)
{
    juce::StringArray fields;
    for (int i = 0; i < 129; ++i)
        fields.add ("<FIELD uid=\"f" + juce::String (i) + "\" product=\"ZUNO SIVO\" format=\"VST3\" kind=\"EFFECT\"/>");
    const auto text = "<RIG name=\"CROWD\"><FIELDS>" + fields.joinIntoString ("") + "</FIELDS></RIG>";
    const auto aside = dataFolder().getChildFile ("last unreadable.brenola");
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        aside.deleteFile();
        ASSERT_TRUE (lastRigFile().replaceWithText (text));

        ASSERT_TRUE (start());
        ASSERT_TRUE (showAtPercent (175));
        EXPECT_TRUE (waitForStatus ("THE LAST RIG COULD NOT BE READ  |  MORE THAN 128 FIELDS  |  KEPT AS "
                                    + aside.getFullPathName()))
            << statusLines().joinIntoString ("\n");
        juce::Thread::sleep (300);
        screenshot ("last-rig-skin" + juce::String (skin));
        EXPECT_EQ (stop().exitCode, 0);
        EXPECT_EQ (aside.loadFileAsString(), text);
    }
}

// The start searches the plug-in folders (no list yet) with a marker that names 3,000 files
// that took a search down, and the list that refuses them does not fit under a file-size limit:
// the status line says so, in both skins (pictures in window-test-output).
TEST_F (StartFilesWindowTest, APluginListThatCannotBeWrittenIsSaid)
{
    fileSizeLimitKb = 64; // what the program prints and its settings fit, the list does not
    // A server of its own, which makes the sound server library's shared files before the program
    // could (under the limit it could not make them whole): the program opens it at its start.
    ASSERT_TRUE (startSound());
    const auto list = dataFolder().getChildFile ("plugins.xml");
    juce::StringArray refused;
    for (int i = 0; i < 3000; ++i)
        refused.add ("/home/someone/.vst3/ZUNO PRODUCT NUMBER " + juce::String (i) + " THAT TOOK A SEARCH DOWN.vst3");
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        ASSERT_FALSE (list.exists());
        ASSERT_TRUE (dataFolder().getChildFile ("scanning.txt").replaceWithText (refused.joinIntoString ("\n")));
        ASSERT_TRUE (start());
        ASSERT_TRUE (showAtPercent (175));
        EXPECT_TRUE (waitForStatus ("THE PLUG-IN LIST COULD NOT BE SAVED  |  THE FILE WOULD BE TOO BIG  |  "
                                    + list.getFullPathName()))
            << statusLines().joinIntoString ("\n");
        juce::Thread::sleep (300);
        screenshot ("list-not-saved-skin" + juce::String (skin));
        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
    }
}
