// The settings file as the program writes it: whole or not at all, and again when it went.
#include "app/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/LinkedFolders.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

TEST (SettingsFile, IsWrittenWholeOrNotAtAllAndAgainWhenItWent)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("brenola-settings-" + juce::Uuid().toString());
    const auto file = folder.getChildFile ("settings.xml");
    {
        juce::PropertiesFile settings (file, settingsOptions());
        settings.setValue ("skin", "0");
        settings.setValue ("scale", 1.25);
        ASSERT_TRUE (saveSettings (settings));
        const auto good = file.loadFileAsString();

        // A disk with no room keeps the old file and says so; the framework does not try again
        // on its way out either.
        settings.setValue ("audio", juce::String::repeatedString ("x", 4000));
        {
            const FileSizeLimit limit (1024);
            juce::String why;
            EXPECT_FALSE (saveSettings (settings, &why));
            EXPECT_EQ (why, "the file would be too big");
        }
        EXPECT_EQ (file.loadFileAsString(), good);
        settings.removeValue ("audio");
        ASSERT_TRUE (saveSettings (settings));

        // Its folder removed while the program runs: written again although nothing changed.
        folder.deleteRecursively();
        EXPECT_FALSE (settings.needsToBeSaved());
        EXPECT_TRUE (saveSettings (settings));
    }
    juce::PropertiesFile reread (file, settingsOptions());
    EXPECT_EQ (reread.getValue ("skin"), "0");
    EXPECT_EQ (reread.getDoubleValue ("scale"), 1.25);
    EXPECT_FALSE (reread.containsKey ("audio"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // no temporaries
    folder.deleteRecursively();
}

TEST (SettingsFile, IsWrittenWhereItsLinksLead)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("brenola-settings-" + juce::Uuid().toString());
    const LinkedFolders linked (root, "settings.xml");
    ASSERT_TRUE (linked.made);
    {
        juce::PropertiesFile settings (linked.named(), settingsOptions());
        settings.setValue ("skin", "0");
        juce::String why;
        EXPECT_TRUE (saveSettings (settings, &why)) << why;
    }
    EXPECT_EQ (juce::PropertiesFile (linked.held(), settingsOptions()).getValue ("skin"), "0");
    EXPECT_TRUE (root.getChildFile ("data/rigs/settings.xml").isSymbolicLink()); // the link stays
    EXPECT_FALSE (linked.astray().exists());
    root.deleteRecursively();
}
