// The settings file as the program writes it (whole or not at all, and again when it went) and
// reads it.
#include "app/Settings.h"
#include "catalog/Catalog.h"
#include "model/GivenPath.h"
#include "model/PlainXml.h"
#include "support/FileSizeLimit.h"
#include "support/LinkedFolders.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST (SettingsFile, OneThatDoesNotReadIsSetAsideAndSaidAndTheSettingsStartEmpty)
{
    GTEST_FLAG_SET (death_test_style, "fast"); // the child must share this home folder
    const ProductHome home (ProductHome::Start::empty);
    const auto file = settingsFile();
    const auto aside = dataFolder().getChildFile ("settings unreadable.xml");

    const juce::String selfReference = "<!DOCTYPE PROPERTIES [<!ENTITY a \"x&a;\">]>";
    const auto withAudio = [] (const juce::String& audio) {
        juce::XmlElement doc ("PROPERTIES");
        auto* value = doc.createNewChildElement ("VALUE");
        value->setAttribute ("name", "audio");
        value->setAttribute ("val", audio);
        return doc.toString();
    };
    struct Case
    {
        const char* name;
        juce::String text; // empty: a named pipe
    };
    const Case cases[] {
        { "an entity that names itself", selfReference + "<PROPERTIES>&a;</PROPERTIES>" },
        { "a document type naming /dev/zero", "<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\"><PROPERTIES/>" },
        { "a pipe", {} },
        { "the entity in the audio device's state", withAudio (selfReference + "<DEVICESETUP deviceType=\"&a;\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        dataFolder().deleteRecursively();
        ASSERT_TRUE (dataFolder().createDirectory());
        if (c.text.isEmpty())
            ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (file.replaceWithText (c.text));

        // Each of these took the start down or held it for ever: opened (and saved, which reads
        // every value as XML) in a child process that a hang ends too.
        EXPECT_EXIT (
            {
                alarm (10);
                juce::String problem;
                const auto settings = openSettings (&problem);
                const auto empty = settings->getAllProperties().size() == 0;
                settings->setValue ("scale", 1.5);
                const auto saved = saveSettings (*settings);
                std::_Exit (problem == "THE SETTINGS COULD NOT BE READ  |  KEPT AS " + aside.getFullPathName() && empty
                                    && saved
                                ? 0
                                : 1);
            },
            ::testing::ExitedWithCode (0), "");

        // Kept as it was, and new settings in its place.
        struct stat info = {};
        EXPECT_EQ (lstat (aside.getFullPathName().toRawUTF8(), &info), 0);
        if (c.text.isEmpty())
            EXPECT_TRUE (S_ISFIFO (info.st_mode));
        else
            EXPECT_EQ (aside.loadFileAsString(), c.text);
        if (plainXml::read (file) == nullptr)
        {
            ADD_FAILURE() << "no settings written in its place";
            continue;
        }
        EXPECT_EQ (juce::PropertiesFile (file, settingsOptions()).getValue ("scale"), "1.5");
    }
}

// A value kept as text that reads as XML the framework's reader could not take as an element
// (text, then an element) stays text when saved: the next start reads what this one wrote.
TEST (SettingsFile, WhatItWritesItReadsBack)
{
    GTEST_FLAG_SET (death_test_style, "fast"); // the child must share this home folder
    const ProductHome home (ProductHome::Start::empty);
    const juce::String mixed = "<PART>x<PART name=\"A NAME THAT TAKES MORE THAN SIXTY CHARACTERS WHEN IT IS WRITTEN "
                               "OUT\"><PART/></PART></PART>";
    const juce::String setup =
        "<DEVICESETUP deviceType=\"JACK\" audioDeviceInChans=\"101\" audioDeviceOutChans=\"11\"/>";
    juce::XmlElement doc ("PROPERTIES");
    for (const auto& [name, value] : { std::pair { "note", mixed }, std::pair { "audio", setup } })
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", name);
        e->setAttribute ("val", value);
    }
    ASSERT_TRUE (dataFolder().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText (doc.toString()));

    EXPECT_EXIT (
        {
            alarm (10);
            for (int start = 0; start < 3; ++start)
            {
                juce::String problem;
                const auto settings = openSettings (&problem);
                if (problem.isNotEmpty() || settings->getValue ("note") != mixed
                    || plainXml::parse (settings->getValue ("audio")) == nullptr)
                    std::_Exit (1);
                settings->setValue ("scale", 1.0 + start);
                if (! saveSettings (*settings))
                    std::_Exit (2);
            }
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), "");
    EXPECT_FALSE (dataFolder().getChildFile ("settings unreadable.xml").exists());
}

// The path of the rig's file is kept as it reads when it is plain text, else as "bytes:" and its
// bytes in hex, and read back as the same bytes; a value that is no absolute path so kept gives
// none. A path of half a million bytes reads back at once: the check allows it a minute (in a
// child, so that a read that never ends cannot hold the suite), where one pass over its million
// hex digits takes milliseconds and a read that grows with their square takes hours.
TEST (KeptPaths, ReadBackAsTheSameBytesInOnePass)
{
    GTEST_FLAG_SET (death_test_style, "fast");
    std::string long500k (500000, 'a');
    long500k[0] = '/';
    for (size_t i = 7; i < long500k.size(); i += 7)
        long500k[i] = i % 2 == 0 ? '\xe9' : '/'; // Latin-1 names, so that it is kept as bytes
    const std::string kept[] { "/home/u/My Set.brenola", "/r\xe9/x.brenola", "/a\nb.brenola", "/\x7f\xff", long500k };
    for (const auto& path : kept)
    {
        SCOPED_TRACE (path.substr (0, 40));
        juce::PropertySet settings;
        keepPath (settings, "rigFile", path);
        EXPECT_EQ (settings.getValue ("rigFile").startsWith ("bytes:"), path != kept[0]);
        EXPECT_EXIT (
            {
                alarm (60);
                std::_Exit (keptPath (settings, "rigFile") == path ? 0 : 1);
            },
            ::testing::ExitedWithCode (0), "");
    }

    const char* none[] { "", "relative/x.brenola", "bytes:", "bytes:2f6", "bytes:2fzz", "bytes:61", "bytes:2f 61" };
    for (const auto* value : none)
    {
        juce::PropertySet settings;
        settings.setValue ("rigFile", value);
        EXPECT_EQ (keptPath (settings, "rigFile"), "") << value;
    }
}

// The rig's file taken back at a start: what a path the user gives may name, and a file or
// nothing yet at its end; a folder, a pipe or a device there (SAVE would write beside it, or into
// it) cannot be taken, and says so as such paths are said.
TEST (KeptPaths, TakenBackOnlyWhenTheyNameAFileOrNothingYet)
{
    const ProductHome home (ProductHome::Start::empty);
    const auto at = [&] (const char* name) { return bytesOf (home.home()) + "/" + name; };
    ASSERT_TRUE (juce::File (at ("Rigs")).createDirectory());
    ASSERT_TRUE (juce::File (at ("Rigs/set.brenola")).replaceWithText ("<RIG/>"));
    ASSERT_EQ (::symlink (at ("Rigs/set.brenola").c_str(), at ("to-set.brenola").c_str()), 0);
    ASSERT_EQ (::symlink (at ("Rigs").c_str(), at ("to-rigs").c_str()), 0);
    ASSERT_EQ (::mkfifo (at ("pipe").c_str(), 0600), 0);

    const auto folder = "it is a folder";
    const auto other = "it is not a file (a pipe or a device)";
    const std::pair<std::string, juce::String> cases[] {
        { at ("Rigs/set.brenola"), {} },
        { at ("to-set.brenola"), {} },
        { at ("Rigs/not yet.brenola"), {} },
        { at ("Rigs"), folder },
        { at ("to-rigs"), folder },
        { at ("Rigs/"), folder },
        { at ("pipe"), other },
        { "/dev/null", other },
        { at ("Rigs/set.brenola/x.brenola"), systemSays (ENOTDIR) },
    };
    for (const auto& [path, problem] : cases)
    {
        SCOPED_TRACE (path);
        const auto taken = takeKeptFile (path);
        EXPECT_EQ (taken.problem, problem);
        EXPECT_EQ (taken.file == juce::File(), problem.isNotEmpty());
    }
}
