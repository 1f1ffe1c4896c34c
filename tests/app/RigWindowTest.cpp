#include "app/WindowHarness.h"
#include "model/RigFile.h"
#include "model/RigModel.h"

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
