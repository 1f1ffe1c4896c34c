#include "app/WindowHarness.h"
#include "model/RigFile.h"
#include "model/RigModel.h"

#include <unistd.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The rig file commands and the header's menus, as a user meets them.
class RigWindowTest : public WindowHarness
{
protected:
    juce::File rigsFolder() const { return home->home().getChildFile ("Music/Hylex/ZUNO BRENOLA/Rigs"); }

    int linesWith (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : statusLines())
            n += line.contains (text) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (RigWindowTest, SavingANewRigAsksWhereOnceThenSavesWithoutAsking)
{
    ASSERT_TRUE (lastRigFile().create());
    ASSERT_TRUE (lastRigFile().replaceWithText ("<RIG name=\"NEW RIG\" tempo=\"120\"/>"));
    ASSERT_TRUE (start());

    key ("ctrl+s");
    const auto dialog = windowNamed ("SAVE THE RIG");
    ASSERT_TRUE (dialog.isNotEmpty()) << "no save dialog";
    // The framework's own chooser: its file name field sits 64 pixels above its bottom edge.
    const auto box = boundsOf (dialog);
    clickAt ({ box.getX() + box.getWidth() / 2, box.getBottom() - 64 });
    keyInto (dialog, "ctrl+a");
    typeInto (dialog, "my set");
    keyInto (dialog, "Return");

    ASSERT_TRUE (waitForStatus ("SAVED  |  MY SET  |  EVERY PRODUCT WITH ITS SOUND"))
        << statusLines().joinIntoString ("\n");
    const auto saved = rigsFolder().getChildFile ("my set.brenola");
    juce::ValueTree rig;
    juce::String error;
    ASSERT_TRUE (RigFile::read (saved, rig, error));
    EXPECT_EQ (rig[keys::name].toString(), "MY SET");

    key ("ctrl+s");
    EXPECT_TRUE (waitUntil ([&] { return linesWith ("SAVED  |  MY SET") == 2; }));
    EXPECT_TRUE (windowNamed ("SAVE THE RIG", 500).isEmpty());

    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_EQ (lastRig()[keys::name].toString(), "MY SET");
    EXPECT_EQ (stored ("rigFile"), saved.getFullPathName());
}

TEST_F (RigWindowTest, EndsInOrderWhileAMenuOrADialogIsOpen)
{
    // SIGTERM at logout finds whatever the user left open: the menus and dialogs go before the
    // look they are drawn with, and the rig is saved.
    struct Case
    {
        const char* what;
        std::function<void()> open;
        const char* window;
    };
    const Case cases[] = {
        { "the skin menu",
          [&] {
              click ({ 1144.0f, 29.0f });
          },
          "menu" },
        { "the save dialog", [&] { key ("ctrl+s"); }, "SAVE THE RIG" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (start());
        c.open();
        ASSERT_TRUE (windowNamed (c.window).isNotEmpty());
        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_FALSE (result.err.contains ("JUCE Assertion failure")) << result.err;
        EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
    }
}

TEST_F (RigWindowTest, TheSkinMenuWritesTheSkinAndTheSizeAtOnce)
{
    ASSERT_TRUE (start());
    click ({ 1144.0f, 29.0f });
    auto menu = windowNamed ("menu");
    ASSERT_TRUE (menu.isNotEmpty());
    keyInto (menu, "Down Down Return"); // ZUNO
    EXPECT_TRUE (waitUntil ([&] { return stored ("skin") == "0"; })) << stored ("skin");

    click ({ 1144.0f, 29.0f });
    menu = windowNamed ("menu");
    ASSERT_TRUE (menu.isNotEmpty());
    keyInto (menu, "Down Down Down Down Down Return"); // 70 %
    EXPECT_TRUE (waitUntil ([&] { return stored ("scale").getDoubleValue() == (double) 0.7f; })) << stored ("scale");
    EXPECT_TRUE (waitUntil ([&] { return mainWindowBounds().getWidth() == 826; })) << mainWindowBounds().toString();
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (RigWindowTest, ARigOpensFromMyRigsAndUndoTakesItBack)
{
    ASSERT_TRUE (RigFile::write (makeRig ("ALPHA"), rigsFolder().getChildFile ("alpha.brenola")));
    ASSERT_TRUE (start());

    key ("ctrl+o");
    const auto menu = windowNamed ("menu");
    ASSERT_TRUE (menu.isNotEmpty());
    keyInto (menu, "Down Down Right");
    const auto submenu = windowNamed ("menu"); // the newest one on top
    keyInto (submenu, "Return");
    ASSERT_TRUE (waitForStatus ("RIG  |  ALPHA  |  OPENED (UNDO TAKES IT BACK)"))
        << statusLines().joinIntoString ("\n");

    key ("ctrl+z");
    EXPECT_TRUE (waitForStatus ("UNDO  |  RIG ALPHA")) << statusLines().joinIntoString ("\n");
    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
}

// Rigs whose names the framework would take for a home folder or a step out, or that begin with a
// dot: SAVE AS saves under the name it proposes, in the rigs folder, and REC makes its take's
// folder in the takes folder, each named so that a file manager shows it.
TEST_F (RigWindowTest, ARigNamedWithATildeOrDotsSavesAndRecordsInItsFolders)
{
    const auto takes = home->home().getChildFile ("Music/Hylex/ZUNO BRENOLA/Takes");
    struct Case
    {
        const char* rigName;
        const char* fileName; // in the rigs folder
        const char* saidAs;   // on the status line
        const char* takeName; // the take's folder starts so, in the takes folder
    };
    const Case cases[] {
        { "~TOUR", "~TOUR.brenola", "~TOUR", "~TOUR " },
        { "~", "~.brenola", "~", "~ " },
        { "~/x", "~X.brenola", "~X", "~X " },
        { ".", "NEW RIG.brenola", "NEW RIG", "NEW RIG " },
        { "..", "NEW RIG.brenola", "NEW RIG", "NEW RIG " },
        { ".HIDDEN", "HIDDEN.brenola", "HIDDEN", "HIDDEN " },
    };
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    auto recAt = 0.0f;                           // where REC is, once found
    const auto inRigs = [&] (const char* name) { // the name as it is, "~" and all
        return juce::File::createFileWithoutCheckingPath (rigsFolder().getFullPathName() + "/" + name);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rigName);
        const auto handed = work.getChildFile ("handed.brenola");
        juce::ValueTree rig ("RIG");
        rig.setProperty (keys::name, c.rigName, nullptr);
        rig.setProperty (keys::tempo, 120, nullptr);
        ASSERT_TRUE (handed.replaceWithText (rig.toXmlString()));
        ASSERT_EQ (runToEnd ({ handed.getFullPathName() }).exitCode, 0);
        ASSERT_TRUE (waitUntil ([&] { return linesWith ("RIG  |  HANDED  |  OPENED") == (int) (&c - cases) + 1; }))
            << statusLines().joinIntoString ("\n");

        // REC makes the take's folder as it is armed; a second press cancels it and takes it away.
        takes.deleteRecursively();
        const auto armed = linesWith ("REC  |  ARMED"), cancelled = linesWith ("REC  |  CANCELLED");
        if (recAt == 0.0f)
            recAt = armRec();
        else
            click ({ recAt, 29.0f });
        ASSERT_GT (recAt, 0.0f) << statusLines().joinIntoString ("\n");
        ASSERT_TRUE (waitUntil ([&] { return linesWith ("REC  |  ARMED") == armed + 1; }))
            << statusLines().joinIntoString ("\n");
        const auto folders = takes.findChildFiles (juce::File::findDirectories, false);
        ASSERT_EQ (folders.size(), 1) << statusLines().joinIntoString ("\n");
        EXPECT_TRUE (folders[0].getFileName().startsWith (c.takeName)) << folders[0].getFullPathName();
        click ({ recAt, 29.0f });
        EXPECT_TRUE (waitUntil ([&] { return linesWith ("REC  |  CANCELLED") == cancelled + 1; }))
            << statusLines().joinIntoString ("\n");

        inRigs (c.fileName).deleteFile();
        key ("ctrl+shift+s");
        const auto dialog = windowNamed ("SAVE THE RIG");
        ASSERT_TRUE (dialog.isNotEmpty()) << "no save dialog";
        const auto box = boundsOf (dialog);
        clickAt ({ box.getX() + box.getWidth() / 2, box.getBottom() - 64 });
        const auto saved = juce::String ("SAVED  |  ") + c.saidAs + "  |  EVERY PRODUCT WITH ITS SOUND";
        const auto savedBefore = linesWith (saved);
        keyInto (dialog, "Return");
        EXPECT_TRUE (waitUntil ([&] { return linesWith (saved) == savedBefore + 1; }))
            << statusLines().joinIntoString ("\n");
        EXPECT_TRUE (inRigs (c.fileName).existsAsFile());
    }
    EXPECT_FALSE (juce::File::createFileWithoutCheckingPath ("/~TOUR.brenola").exists());
    EXPECT_EQ (stop().exitCode, 0);
}

// The program's own file dialog (the desktop has none here): what is typed reaches the program
// as typed, and "la/.." is the folder above the link's target, as for the system.
TEST_F (RigWindowTest, WhatIsTypedIntoTheOwnDialogMeansWhatItMeansToTheSystem)
{
    // Rigs/la is a link to W/deep/a: la/../x is W/deep/x; as text it would be Rigs/x.
    const auto deep = work.getChildFile ("W/deep");
    ASSERT_TRUE (deep.getChildFile ("a").createDirectory());
    ASSERT_TRUE (rigsFolder().createDirectory());
    ASSERT_EQ (symlink (deep.getChildFile ("a").getFullPathName().toRawUTF8(),
                        rigsFolder().getChildFile ("la").getFullPathName().toRawUTF8()),
               0);
    ASSERT_TRUE (RigFile::write (makeRig ("DEEP R"), deep.getChildFile ("r.brenola")));
    ASSERT_TRUE (RigFile::write (makeRig ("RIGS R"), rigsFolder().getChildFile ("r.brenola")));
    ASSERT_TRUE (start());

    const auto typeIntoDialog = [&] (const juce::String& title, const juce::String& typed) {
        const auto dialog = windowNamed (title);
        ASSERT_TRUE (dialog.isNotEmpty()) << "no dialog " << title;
        const auto box = boundsOf (dialog);
        clickAt ({ box.getX() + box.getWidth() / 2, box.getBottom() - 64 });
        keyInto (dialog, "ctrl+a");
        typeInto (dialog, typed);
        keyInto (dialog, "Return");
    };
    struct Case
    {
        juce::String typed, saidAs;
        juce::File file;
    };
    const Case saves[] {
        { "la/../x60", "X60", deep.getChildFile ("x60.brenola") },
        { rigsFolder().getFullPathName() + "/la/../abs", "ABS", deep.getChildFile ("abs.brenola") },
    };
    for (const auto& c : saves)
    {
        SCOPED_TRACE (c.typed);
        key ("ctrl+shift+s");
        typeIntoDialog ("SAVE THE RIG", c.typed);
        EXPECT_TRUE (waitForStatus ("SAVED  |  " + c.saidAs + "  |  EVERY PRODUCT WITH ITS SOUND"))
            << statusLines().joinIntoString ("\n");
        EXPECT_TRUE (c.file.existsAsFile());
        EXPECT_FALSE (rigsFolder().getChildFile (c.file.getFileName()).exists());
    }

    // OPEN, from the rig menu.
    key ("ctrl+o");
    const auto menu = windowNamed ("menu");
    ASSERT_TRUE (menu.isNotEmpty());
    keyInto (menu, "Down Down Down Down Return");
    typeIntoDialog ("OPEN A RIG", "la/../r.brenola");
    EXPECT_TRUE (waitForStatus ("RIG  |  R  |  OPENED")) << statusLines().joinIntoString ("\n");
    EXPECT_EQ (stop().exitCode, 0);
    EXPECT_EQ (lastRig()[keys::name].toString(), "DEEP R");
    EXPECT_EQ (stored ("rigFile"), deep.getChildFile ("r.brenola").getFullPathName());
}

// A save into an append-only folder: the rename over the rig file and the removal of the hidden
// temporary are both refused. The line says the save failed and names what it left behind, in
// both skins at 175 % (pictures in window-test-output).
namespace
{
class RigWindowAtSevenQuarters : public RigWindowTest
{
protected:
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; }
};
} // namespace

TEST_F (RigWindowAtSevenQuarters, ASaveThatLeavesItsTemporaryBehindNamesIt)
{
    const auto kept = home->home().getChildFile ("kept");
    ASSERT_TRUE (kept.createDirectory());
    const auto file = kept.getChildFile ("set.brenola");
    const auto text = juce::String ("<RIG name=\"SET\" tempo=\"120\"/>");
    ASSERT_TRUE (file.replaceWithText (text));
    const auto path = kept.getFullPathName().toStdString();
    if (std::system (("chattr +a '" + path + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no append-only folders here (chattr, or not the super-user)";
    struct Undo
    {
        std::string path;
        ~Undo() { [[maybe_unused]] const auto undone = std::system (("chattr -a '" + path + "'").c_str()); }
    } undo { path };

    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        store ("rigFile", file.getFullPathName());
        ASSERT_TRUE (lastRigFile().replaceWithText (text));
        ASSERT_TRUE (start());
        ASSERT_TRUE (showAtPercent (175));
        key ("ctrl+s");
        EXPECT_TRUE (waitForStatus ("COULD NOT SAVE  |  " + file.getFullPathName()
                                    + "  |  LEFT BEHIND: " + kept.getChildFile (".set.brenola.").getFullPathName()))
            << statusLines().joinIntoString ("\n");
        juce::Thread::sleep (300);
        screenshot ("left-behind-skin" + juce::String (skin));
        EXPECT_EQ (stop().exitCode, 0);
        EXPECT_EQ (file.loadFileAsString(), text);
    }
}
