#include "app/VirtualDisplay.h"
#include "support/TakeRecording.h"
#include "model/Folders.h"
#include "model/RigFile.h"
#include "rig/EditFixture.h"
#include "support/FileSizeLimit.h"
#include "support/LinkedFolders.h"
#include "support/MessagePump.h"
#include "support/ProductHome.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Palette.h"
#include "ui/look/ProductMenu.h"
#include "model/MacroReads.h"
#include "ui/main/MainComponent.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/MacroRow.h"
#include "ui/mixer/SceneBar.h"
#include "ui/views/HardwareDialog.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A menu's items as they show: id, text, enabled, ticked.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked;
    bool operator== (const Item& o) const
    {
        return id == o.id && text == o.text && enabled == o.enabled && ticked == o.ticked;
    }
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& i = it.getItem();
        if (i.subMenu == nullptr && ! i.isSeparator && ! i.isSectionHeader)
            items.push_back ({ i.itemID, i.text, i.isEnabled, i.isTicked });
    }
    return items;
}

// Polls until the condition holds, for at most ten seconds.
struct WindowWaits
{
    static bool until (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (condition())
                return true;
            juce::Thread::sleep (50);
        }
        return condition();
    }
};

const Item* itemWithId (const std::vector<Item>& items, int id)
{
    for (const auto& i : items)
        if (i.id == id)
            return &i;
    return nullptr;
}

struct OwnDisplay
{
    const VirtualDisplay& display = ownDisplay();
};

// The main component on an engine in a home of its own, where its rigs folder lies.
class RigCommands : public EditFixture
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display for the dialogs: " << screen.display.problem();
    }
    void TearDown() override
    {
        currentSkin = 1;
        if (path.isNotEmpty())
            setenv ("PATH", path.toRawUTF8(), 1);
    }

    // A stand-in for the desktop's opener with this text, found first on PATH until the test ends.
    juce::File opener (const juce::String& text, bool executable = true)
    {
        if (path.isEmpty())
            path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        const auto bin = home.home().getChildFile ("bin");
        bin.createDirectory();
        const auto file = bin.getChildFile ("xdg-open");
        file.replaceWithText (text, false, false, "\n");
        file.setExecutePermission (executable);
        setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);
        return file;
    }
    juce::String path; // PATH as it was before a stand-in opener

    OwnDisplay screen;
    ProductHome home { ProductHome::Start::empty };
    MainComponent main { *engine, {} };

    juce::String rigName() const { return engine->rig[keys::name].toString(); }

    // The modal question the main component asks, answered.
    static bool answer (int result)
    {
        pumpMessages();
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        if (modal == nullptr)
            return false;
        modal->exitModalState (result);
        pumpMessages();
        return true;
    }
};
} // namespace

TEST_F (RigCommands, SavingWritesTheRigsFileAndNamesAnUnnamedRigFromIt)
{
    const auto folder = home.home().getChildFile ("sets");
    ASSERT_TRUE (folder.createDirectory());
    struct Case
    {
        const char* rig;
        const char* chosen;
        const char* written; // the file's name as written
        const char* name;    // the rig's name afterwards
    };
    const Case cases[] {
        { "NEW RIG", "my set", "my set.brenola", "MY SET" },
        { "", "Live.brenola", "Live.brenola", "LIVE" },
        { "Night", "x.txt", "x.brenola", "Night" },
        { "NEW RIG", ".brenola", ".brenola", "NEW RIG" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        engine->rig.setProperty (keys::name, c.rig, nullptr);
        const auto steps = stepCount();
        main.saveRigTo (folder.getChildFile (c.chosen));
        const auto written = folder.getChildFile (c.written);
        EXPECT_EQ (main.statusText,
                   "SAVED  |  " + MainComponent::rigNameFromFile (written) + "  |  EVERY PRODUCT WITH ITS SOUND");
        juce::ValueTree read;
        juce::String error;
        ASSERT_TRUE (RigFile::read (written, read, error));
        EXPECT_EQ (read[keys::name].toString(), c.name);
        EXPECT_EQ (rigName(), c.name);
        EXPECT_EQ (engine->rigFile, written);
        EXPECT_EQ (stepCount(), steps); // naming the rig from its file is no step
    }

    main.saveRigTo (juce::File ("/proc/no/such/place.brenola"));
    EXPECT_EQ (main.statusText, "COULD NOT SAVE  |  /proc/no/such/place.brenola");

    // The proposed name is one the user sees in a file manager: never a hidden file's, never one
    // that begins with a blank.
    const std::pair<const char*, const char*> proposals[] {
        { "", "NEW RIG.brenola" },       { "night water", "NIGHT WATER.brenola" },
        { "a/b", "AB.brenola" },         { "a.b", "A.B.brenola" },
        { "..", "NEW RIG.brenola" },     { "...", "NEW RIG.brenola" },
        { ".HIDDEN", "HIDDEN.brenola" }, { "../../../etc", "ETC.brenola" },
        { " . .x ", "X.brenola" },       { "//", "NEW RIG.brenola" },
    };
    // A name of many bytes is cut between characters, so the file's name stays within what a
    // folder takes.
    const juce::String wave (juce::CharPointer_UTF8 ("\xf0\x9f\x8c\x8a"));
    EXPECT_EQ (MainComponent::proposedRigFileName (juce::String::repeatedString (wave, 100)),
               juce::String::repeatedString (wave, 61) + ".brenola");
    for (const auto& [name, file] : proposals)
        EXPECT_EQ (MainComponent::proposedRigFileName (name), file) << name;
}

TEST_F (RigCommands, TheExtensionNeverReplacesAnotherFileWithoutAsking)
{
    const auto folder = home.home().getChildFile ("sets");
    const auto existing = folder.getChildFile ("live.brenola");
    ASSERT_TRUE (RigFile::write (makeRig ("THE OLD ONE"), existing));
    engine->rig.setProperty (keys::name, "NEW ONE", nullptr);

    main.saveRigTo (folder.getChildFile ("live"));
    ASSERT_TRUE (answer (0));
    EXPECT_TRUE (existing.loadFileAsString().contains ("THE OLD ONE"));

    main.saveRigTo (folder.getChildFile ("live.txt"));
    ASSERT_TRUE (answer (1));
    EXPECT_TRUE (existing.loadFileAsString().contains ("NEW ONE"));

    // The rig's own file, reached through another name, is asked about like any other; SAVE
    // writes it as it stands.
    engine->rig.setProperty (keys::name, "NEWER", nullptr);
    ASSERT_EQ (engine->rigFile, existing);
    main.saveRigTo (folder.getChildFile ("live"));
    ASSERT_TRUE (answer (0));
    EXPECT_TRUE (existing.loadFileAsString().contains ("NEW ONE"));
    main.saveRig (false);
    EXPECT_FALSE (answer (0));
    EXPECT_TRUE (existing.loadFileAsString().contains ("NEWER"));
}

TEST_F (RigCommands, SaveAsNeverReplacesTheRigsOwnFileUnasked)
{
    // SAVE AS "set v1.1" writes "set v1.brenola"; a later SAVE AS "set v1.2" leads to the same file.
    const auto folder = home.home().getChildFile ("sets");
    const auto setFile = folder.getChildFile ("set v1.brenola");
    engine->rig.setProperty (keys::name, "FIRST TAKE", nullptr);
    main.saveRigTo (folder.getChildFile ("set v1.1"));
    EXPECT_FALSE (answer (1)); // nothing to replace yet: no question
    ASSERT_TRUE (setFile.loadFileAsString().contains ("FIRST TAKE"));
    ASSERT_EQ (engine->rigFile, setFile);

    engine->rig.setProperty (keys::name, "SECOND TAKE", nullptr);
    main.setStatus ({});
    main.saveRigTo (folder.getChildFile ("set v1.2"));
    ASSERT_TRUE (answer (0)) << "replaced without asking";
    EXPECT_TRUE (setFile.loadFileAsString().contains ("FIRST TAKE"));
    EXPECT_TRUE (main.statusText.isEmpty());

    main.saveRigTo (folder.getChildFile ("set v1.2"));
    ASSERT_TRUE (answer (1));
    EXPECT_TRUE (setFile.loadFileAsString().contains ("SECOND TAKE"));
    EXPECT_EQ (main.statusText, "SAVED  |  SET V1  |  EVERY PRODUCT WITH ITS SOUND");
}

TEST_F (RigCommands, ARigOpenedWhileTheSaveDialogRunsIsNotWrittenUnderItsName)
{
    // A save dialog that is another program leaves the window live: its answer is for the rig
    // that asked, so it is handed over with what was on show then.
    const auto folder = home.home().getChildFile ("sets");
    const auto other = folder.getChildFile ("other.brenola");
    ASSERT_TRUE (RigFile::write (makeRig ("OTHER"), other));
    engine->rig.setProperty (keys::name, "ASKED", nullptr);

    const auto asking = main.rigOnShow();
    main.openRigFile (other); // meanwhile, from MY RIGS or a second start
    const auto chosen = folder.getChildFile ("asked.brenola");
    main.saveRigTo (chosen, asking);
    EXPECT_FALSE (chosen.exists());
    EXPECT_EQ (main.statusText, "NOT SAVED  |  ANOTHER RIG CAME IN WHILE THE NAME WAS CHOSEN: SAVE IT AGAIN");
    EXPECT_EQ (rigName(), "OTHER");
    EXPECT_EQ (engine->rigFile, other);

    // Back to the rig that asked (UNDO takes the opening back): its answer holds again.
    engine->undo.undo();
    ASSERT_EQ (rigName(), "ASKED");
    main.saveRigTo (chosen, asking);
    EXPECT_TRUE (chosen.loadFileAsString().contains ("ASKED"));

    // The same while the question about replacing a file is open.
    engine->rig.setProperty (keys::name, "ASKED AGAIN", nullptr);
    main.saveRigTo (folder.getChildFile ("asked.txt"), main.rigOnShow());
    main.openRigFile (other);
    ASSERT_TRUE (answer (1));
    EXPECT_TRUE (chosen.loadFileAsString().contains ("ASKED"));
    EXPECT_FALSE (chosen.loadFileAsString().contains ("ASKED AGAIN"));
    EXPECT_FALSE (chosen.loadFileAsString().contains ("OTHER"));
    EXPECT_TRUE (main.statusText.startsWith ("NOT SAVED"));
}

TEST_F (RigCommands, MyRigsAreTheFolderSFilesByNameAndOneThatDoesNotReadChangesNothing)
{
    const auto folder = rigsFolder();
    for (const auto* name : { "gamma", "alpha", "Beta" })
        ASSERT_TRUE (RigFile::write (makeRig (juce::String (name).toUpperCase()),
                                     folder.getChildFile (name).withFileExtension ("brenola")));
    ASSERT_TRUE (RigFile::write (makeRig ("DEEP"), folder.getChildFile ("sub/deep.brenola")));
    folder.getChildFile ("notes.txt").replaceWithText ("not a rig");

    const auto rigs = MainComponent::myRigs();
    const auto items = itemsOf (main.rigMenu (rigs));
    ASSERT_EQ (rigs.size(), 3);
    for (const auto& [id, text] :
         { std::pair { 1000, "ALPHA" }, std::pair { 1001, "BETA" }, std::pair { 1002, "GAMMA" } })
    {
        const auto* item = itemWithId (items, id);
        ASSERT_NE (item, nullptr) << id;
        EXPECT_EQ (item->text, text);
    }
    EXPECT_EQ (itemWithId (items, 1003), nullptr);
    EXPECT_EQ (itemWithId (items, -1), nullptr);
    EXPECT_EQ (itemWithId (items, 7), nullptr);

    main.chooseFromRigMenu (1001, rigs);
    EXPECT_EQ (rigName(), "BETA");
    EXPECT_EQ (main.statusText, "RIG  |  BETA  |  OPENED (UNDO TAKES IT BACK)");
    EXPECT_EQ (main.rigKey.getButtonText(), "RIG:  BETA");

    rigs[2].replaceWithText ("<NOT/>");
    main.chooseFromRigMenu (1002, rigs);
    EXPECT_EQ (rigName(), "BETA");
    EXPECT_EQ (main.statusText, "RIG  |  gamma.brenola  |  NOT A RIG FILE");
    EXPECT_EQ (engine->rigFile, rigs[1]);

    // With none, the submenu says so; a factory rig and a new rig have no file.
    rigsFolder().deleteRecursively();
    const auto none = itemsOf (main.rigMenu (MainComponent::myRigs()));
    ASSERT_NE (itemWithId (none, -1), nullptr);
    EXPECT_FALSE (itemWithId (none, -1)->enabled);
    main.chooseFromRigMenu (1, {});
    EXPECT_EQ (rigName(), "NEW RIG");
    EXPECT_EQ (engine->rigFile, juce::File());
    EXPECT_EQ (main.statusText, "NEW RIG  |  AN EMPTY DITCH: + ADD A PRODUCT");
    engine->undo.undo();
    EXPECT_EQ (rigName(), "BETA");
}

TEST_F (RigCommands, TheLoadUndoSaveCaseWritesARigOnlyIntoTheFileItCameFrom)
{
    const auto folder = rigsFolder();
    const auto alpha = folder.getChildFile ("alpha.brenola"), beta = folder.getChildFile ("beta.brenola"),
               gamma = folder.getChildFile ("gamma.brenola");
    ASSERT_TRUE (RigFile::write (makeRig ("ALPHA"), alpha));
    ASSERT_TRUE (RigFile::write (makeRig ("BETA"), beta));
    const auto holds = [] (const juce::File& file, const char* name) {
        return file.loadFileAsString().contains ("name=\"" + juce::String (name) + "\"");
    };

    // alpha, then beta; UNDO brings alpha back with its file, and SAVE writes it there.
    main.openRigFile (alpha);
    main.openRigFile (beta);
    engine->steps.undoOne();
    ASSERT_EQ (rigName(), "ALPHA");
    EXPECT_EQ (engine->rigFile, alpha);
    main.saveRig (false);
    EXPECT_FALSE (answer (0)); // no dialog
    EXPECT_EQ (main.statusText, "SAVED  |  ALPHA  |  EVERY PRODUCT WITH ITS SOUND");
    EXPECT_TRUE (holds (beta, "BETA"));
    EXPECT_TRUE (holds (alpha, "ALPHA"));

    // REDO brings beta back with its file; a rig saved under another name meanwhile comes back
    // with that file.
    engine->steps.redoOne();
    EXPECT_EQ (engine->rigFile, beta);
    engine->steps.undoOne();
    main.saveRigTo (gamma);
    engine->steps.redoOne();
    EXPECT_EQ (rigName(), "BETA");
    EXPECT_EQ (engine->rigFile, beta);
    engine->steps.undoOne();
    EXPECT_EQ (rigName(), "ALPHA");
    EXPECT_EQ (engine->rigFile, gamma);

    // A factory rig has no file, and undoing it brings the file back; HISTORY back to before the
    // first opening: the rig of no file, which SAVE asks a name for.
    main.chooseFromRigMenu (1, {});
    EXPECT_EQ (engine->rigFile, juce::File());
    engine->steps.undoOne();
    EXPECT_EQ (engine->rigFile, gamma);
    engine->steps.goTo ({});
    EXPECT_EQ (engine->rigFile, juce::File());
    EXPECT_TRUE (holds (alpha, "ALPHA"));
    EXPECT_TRUE (holds (beta, "BETA"));
}

TEST_F (RigCommands, SaveWritesTheFileTheRigCameFromHoweverItWasReachedOrSpelt)
{
    // Rigs is a link to data/rigs, and tonight.brenola in it a link to ../shared/tonight.brenola;
    // UP.BRENOLA came with its extension in capitals, as a later start may hand a rig over.
    opener ("#!/bin/sh\nexit 0\n");
    const LinkedFolders tonight (home.home(), "tonight.brenola");
    const LinkedFolders mode (home.home(), "mode.syx");
    ASSERT_TRUE (tonight.made && mode.made);
    ASSERT_TRUE (tonight.held().replaceWithText (RigFile::toText (makeRig ("TONIGHT"))));
    const auto up = home.home().getChildFile ("handed/UP.BRENOLA");
    ASSERT_TRUE (RigFile::write (makeRig ("UP"), up));

    struct Case
    {
        juce::File opened, holder;
        const char* name;
    };
    for (const auto& c : { Case { tonight.named(), tonight.held(), "TONIGHT" }, Case { up, up, "UP" } })
    {
        SCOPED_TRACE (c.name);
        main.openRigFile (c.opened);
        ASSERT_EQ (rigName(), c.name);
        engine->rig.setProperty ("note", "saved again", nullptr);
        main.saveRig (false);
        EXPECT_FALSE (answer (0)); // no dialog
        EXPECT_EQ (main.statusText, "SAVED  |  " + juce::String (c.name) + "  |  EVERY PRODUCT WITH ITS SOUND");
        EXPECT_TRUE (c.holder.loadFileAsString().contains ("saved again"));
    }
    EXPECT_FALSE (tonight.astray().exists());
    EXPECT_EQ (up.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // The custom mode through the same links.
    main.saveCustomMode (mode.named());
    EXPECT_TRUE (main.statusText.startsWith ("SAVED  |  IMPORT IT")) << main.statusText;
    EXPECT_EQ (mode.held().getSize(), 996);
    EXPECT_FALSE (mode.astray().exists());
}

TEST_F (RigCommands, RenamingIsOneNamedStepAndABlankNameChangesNothing)
{
    main.renameRig ("  my rig ");
    EXPECT_EQ (rigName(), "MY RIG");
    EXPECT_EQ (steps(), juce::StringArray ({ "NAME MY RIG" }));
    main.renameRig ("   ");
    EXPECT_EQ (rigName(), "MY RIG");
    EXPECT_EQ (stepCount(), 1);
}

// A name dialog answered after another rig came in (opened, or the same rig loaded again) names
// nothing in it and says so; when the rig it was opened for is back (UNDO), its answer holds. A
// scene's name goes only onto the scene the dialog was opened for.
TEST_F (RigCommands, ANameDialogNamesOnlyTheRigAndSlotItWasOpenedFor)
{
    const auto other = home.home().getChildFile ("other.brenola");
    ASSERT_TRUE (RigFile::write (makeRig ("OTHER"), other));
    engine->rig.setProperty (keys::name, "ASKED", nullptr);
    engine->scenes.store (2);
    ASSERT_TRUE (findScene (engine->rig, 2).isValid());
    ASSERT_NE (main.sceneBar, nullptr);
    ASSERT_NE (main.mixer, nullptr);

    auto type = [] (const juce::String& text) {
        pumpMessages();
        auto* dialog =
            dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
        if (dialog != nullptr && dialog->getTextEditor ("name") != nullptr)
            dialog->getTextEditor ("name")->setText (text);
        return dialog != nullptr;
    };
    const juce::String anotherRig = "ANOTHER RIG CAME IN WHILE THE NAME WAS TYPED: ";

    struct Dialog
    {
        const char* what;
        std::function<void()> open;
        std::function<juce::String()> name;
        juce::String refused;
    };
    const std::vector<Dialog> dialogs {
        { "RENAME", [&] { main.chooseFromRigMenu (5, {}); }, [&] { return rigName(); },
          "NOT RENAMED  |  " + anotherRig + "RENAME IT AGAIN" },
        { "scene", [&] { main.sceneBar->slotChosen (2, 5); },
          [&] { return findScene (engine->rig, 2)[keys::name].toString(); },
          "NOT NAMED  |  " + anotherRig + "NAME IT AGAIN" },
        { "macro", [&] { main.mixer->macros->chosen (3, {}, 4); }, [&] { return macroName (engine->rig, 3); },
          "NOT NAMED  |  " + anotherRig + "NAME IT AGAIN" },
    };
    const std::pair<const char*, std::function<void()>> changes[] {
        { "another rig opened", [&] { main.openRigFile (other); } },
        { "the same rig loaded again", [&] { engine->loadRig (engine->rig.createCopy(), "AGAIN"); } },
    };

    for (const auto& dialog : dialogs)
    {
        SCOPED_TRACE (dialog.what);
        for (const auto& [what, change] : changes)
        {
            SCOPED_TRACE (what);
            dialog.open();
            ASSERT_TRUE (type ("my set"));
            change();
            const auto named = dialog.name();
            const auto steps = stepCount();
            ASSERT_TRUE (answer (1));
            EXPECT_EQ (dialog.name(), named);
            EXPECT_EQ (stepCount(), steps);
            EXPECT_EQ (main.statusText, dialog.refused);
            engine->undo.undo();
        }

        // The rig it was opened for back before the answer: it takes the name.
        dialog.open();
        ASSERT_TRUE (type ("my set"));
        main.openRigFile (other);
        engine->undo.undo();
        ASSERT_TRUE (answer (1));
        EXPECT_EQ (dialog.name(), "MY SET");
    }

    // The scene taken away while its name was typed, and another stored in its slot.
    main.sceneBar->slotChosen (2, 5);
    ASSERT_TRUE (type ("lost"));
    engine->scenes.clear (2);
    engine->scenes.store (2);
    ASSERT_TRUE (answer (1));
    EXPECT_NE (findScene (engine->rig, 2)[keys::name].toString(), "LOST");
    EXPECT_EQ (main.statusText, "NOT NAMED  |  SCENE 2 CHANGED WHILE THE NAME WAS TYPED: NAME IT AGAIN");
}

TEST_F (RigCommands, TheProductAndLearnMenusListWhatTheyShould)
{
    FakeMaker catalog;
    catalog.add (effect ("ZUNO SIVO"));
    catalog.add (instrument ("ZUNO RUMA"));
    catalog.add (effect ("QUINTARO"));
    std::vector<Maker::Entry> entries;
    juce::PopupMenu menu;
    fillProductMenu (menu, catalog, 1, entries);
    std::vector<Item> expected { { 1, "RUMA", true, false },
                                 { 2, "SIVO", true, false },
                                 { 3, "QUINTARO", true, false } };
    EXPECT_EQ (itemsOf (menu), expected);
    juce::StringArray headers;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().isSectionHeader)
            headers.add (it.getItem().text);
    EXPECT_EQ (headers, juce::StringArray ({ "INSTRUMENTS", "EFFECTS" }));

    entries.clear();
    juce::PopupMenu effects;
    fillProductMenu (effects, catalog, 1000, entries, effectKind);
    expected = { { 1000, "SIVO", true, false }, { 1001, "QUINTARO", true, false } };
    EXPECT_EQ (itemsOf (effects), expected);

    // The learn menu: forget only with a link, cancel while any learn waits.
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto target = "field:" + ruma + ":level";
    auto ids = [&] {
        std::vector<int> found;
        for (const auto& i : itemsOf (learnMenu (*engine, target)))
            found.push_back (i.id);
        return found;
    };
    EXPECT_EQ (ids(), std::vector<int> ({ 1 }));
    engine->controllers.learn ("tempo");
    EXPECT_EQ (ids(), std::vector<int> ({ 1, 3 }));
    engine->controllers.handle (2, 7, 64); // completes the learn of the tempo
    engine->controllers.learn (target);
    engine->controllers.handle (3, 21, 64);
    const auto items = itemsOf (learnMenu (*engine, target));
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[1].text, "FORGET MIDI  (CC 21, channel 3)");

    juce::StringArray said;
    const auto say = [&] (const juce::String& line) { said.add (line); };
    const auto shown = shownLink (*engine, target);
    chooseFromLearnMenu (*engine, target, "RUMA LEVEL", 2, say, shown);
    chooseFromLearnMenu (*engine, target, "RUMA LEVEL", 1, say, shown);
    chooseFromLearnMenu (*engine, target, "RUMA LEVEL", 3, {}, shown);
    EXPECT_EQ (said, juce::StringArray ({ "MIDI  |  RUMA LEVEL  |  FORGOTTEN",
                                          "MIDI LEARN  |  RUMA LEVEL  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER" }));
    EXPECT_TRUE (engine->controllers.learning().isEmpty());
}

// A learn menu chosen from after the rig changed under it: FORGET leaves a link it did not show,
// and MIDI LEARN arms nothing for a control that has gone.
TEST_F (RigCommands, TheLearnMenuActsOnlyOnWhatItShowedAndTheRigStillHolds)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto target = "field:" + ruma + ":level";
    engine->controllers.learn (target);
    engine->controllers.handle (3, 21, 64);
    const auto shown = shownLink (*engine, target);
    juce::StringArray said;
    const auto say = [&] (const juce::String& line) { said.add (line); };

    // Learned again on another controller while the menu was open: that link stays.
    engine->controllers.learn (target);
    engine->controllers.handle (3, 22, 64);
    chooseFromLearnMenu (*engine, target, "RUMA LEVEL", 2, say, shown);
    EXPECT_EQ (engine->controllers.links(), (std::vector<LearnedLink> { { target, 3, 22 } }));
    EXPECT_TRUE (said.isEmpty());

    // The field gone (the load of another rig): nothing is armed, nothing said.
    engine->loadRig (makeRig ("OTHER"), "OTHER");
    chooseFromLearnMenu (*engine, target, "RUMA LEVEL", 1, say, {});
    EXPECT_TRUE (engine->controllers.learning().isEmpty());
    EXPECT_TRUE (said.isEmpty());
}

TEST_F (RigCommands, TheAddMenuAddsAProductOrLooksAgainWhenThereIsNone)
{
    auto items = itemsOf (main.addMenu());
    ASSERT_FALSE (items.empty());
    EXPECT_EQ (items[0].text, "RUMA");
    EXPECT_EQ (items.back().id, 9000);
    EXPECT_EQ (itemWithId (items, -2), nullptr);

    main.showView (3);
    main.chooseFromAddMenu (1);
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(), 1);
    EXPECT_EQ (main.statusText, "ADDED  |  RUMA  |  IT RUNS TO THE MAIN OUT; DIG FROM ITS SPOUT");
    EXPECT_EQ (main.view, 0);
    EXPECT_EQ (lastStep(), "ADD RUMA");

    FakeMaker nothing;
    FakePortHub ports;
    Engine empty (nothing, ports);
    int rescans = 0;
    MainComponent::Hooks hooks;
    hooks.rescan = [&] { ++rescans; };
    MainComponent bare (empty, hooks);
    items = itemsOf (bare.addMenu());
    ASSERT_NE (itemWithId (items, -1), nullptr);
    EXPECT_FALSE (itemWithId (items, -1)->enabled);
    ASSERT_NE (itemWithId (items, -2), nullptr);
    bare.chooseFromAddMenu (-2);
    EXPECT_EQ (rescans, 1);
}

TEST_F (RigCommands, TheSkinMenuOffersOnlyTheSizesThatFitAndWritesTheSettingsAtOnce)
{
    EXPECT_FLOAT_EQ (MainComponent::largestFittingScale ({ 0, 0, 1920, 1144 }), 1.501f);
    EXPECT_FLOAT_EQ (MainComponent::largestFittingScale ({ 0, 0, 1920, 1080 }), 1016.0f / 720.0f + 0.001f);
    EXPECT_FLOAT_EQ (MainComponent::largestFittingScale ({}), 1.751f);

    main.setSize (1003, 612); // 85 %
    const auto items = itemsOf (main.skinMenu ({ 0, 0, 1920, 1144 }));
    EXPECT_EQ (*itemWithId (items, 275), (Item { 275, "175 %  (BIGGER THAN THIS SCREEN)", false, false }));
    EXPECT_EQ (*itemWithId (items, 250), (Item { 250, "150 %", true, false }));
    EXPECT_EQ (*itemWithId (items, 185), (Item { 185, "85 %", true, true }));
    EXPECT_TRUE (itemWithId (items, 1)->ticked); // the night skin is the one at start

    const auto file = home.home().getChildFile ("settings.xml");
    juce::PropertiesFile settings (file, {});
    float scaled = 0.0f;
    MainComponent::Hooks hooks;
    hooks.settings = &settings;
    hooks.setScale = [&] (float s) { scaled = s; };
    MainComponent withSettings (*engine, hooks);
    withSettings.chooseFromSkinMenu (2);
    withSettings.chooseFromSkinMenu (150);
    EXPECT_EQ (currentSkin, 0);
    EXPECT_EQ (scaled, 0.5f);
    juce::PropertiesFile reread (file, {});
    EXPECT_EQ (reread.getValue ("skin"), "0");
    EXPECT_EQ (reread.getDoubleValue ("scale"), 0.5);
}

TEST_F (RigCommands, TheCustomModeIsSavedOrSaysItCouldNot)
{
    opener ("#!/bin/sh\nexit 0\n");
    const auto file = home.home().getChildFile ("sysex/mode.syx");
    main.saveCustomMode (file);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_EQ (bytes.getSize(), 996u);
    EXPECT_EQ ((juce::uint8) bytes[0], 0xf0);
    EXPECT_EQ ((juce::uint8) bytes[506], 0xf0);
    EXPECT_TRUE (main.statusText.startsWith ("SAVED  |  IMPORT IT IN NOVATION COMPONENTS"));
    EXPECT_EQ (MainComponent::customModeFile(), rigsFolder().getSiblingFile ("ZUNO BRENOLA - Launch Control XL 3.syx"));

    main.saveCustomMode (juce::File ("/proc/no/mode.syx"));
    EXPECT_EQ (main.statusText, "COULD NOT SAVE  |  /proc/no/mode.syx");

    // Written, but its folder cannot be shown: that is what the line says, and it stays.
    opener ("#!/bin/sh\nexit 0\n", false);
    main.saveCustomMode (file);
    EXPECT_EQ (main.statusText, "COULD NOT SHOW THE FOLDER  |  " + file.getParentDirectory().getFullPathName());
}

TEST_F (RigCommands, AFullDiskOrARigTooBigToOpenAgainIsNeverCalledSaved)
{
    opener ("#!/bin/sh\nexit 0\n");
    const auto folder = home.home().getChildFile ("sets");
    ASSERT_TRUE (folder.createDirectory());
    const auto rigFile = folder.getChildFile ("delta.brenola");
    const auto modeFile = folder.getChildFile ("mode.syx");
    ASSERT_TRUE (rigFile.replaceWithText ("the good rig"));
    ASSERT_TRUE (modeFile.replaceWithText ("the good mode"));
    engine->rig.setProperty ("note", juce::String::repeatedString ("water ", 1200), nullptr); // about 7 KB

    {
        const FileSizeLimit limit (512);
        main.saveRigTo (rigFile);
        EXPECT_EQ (main.statusText, "COULD NOT SAVE  |  " + rigFile.getFullPathName());
        main.saveCustomMode (modeFile);
        EXPECT_EQ (main.statusText, "COULD NOT SAVE  |  " + modeFile.getFullPathName());
    }
    EXPECT_EQ (rigFile.loadFileAsString(), "the good rig");
    EXPECT_EQ (modeFile.loadFileAsString(), "the good mode");

    // A rig past what the reader takes is not written: it would never open again.
    engine->rig.setProperty ("note", juce::String::repeatedString ("x", (int) RigFile::maxFileBytes), nullptr);
    main.saveRigTo (rigFile);
    EXPECT_EQ (main.statusText,
               "COULD NOT SAVE  |  TOO BIG TO OPEN AGAIN: ITS PRODUCTS HOLD TOO MUCH  |  " + rigFile.getFullPathName());
    EXPECT_EQ (rigFile.loadFileAsString(), "the good rig");
}

TEST_F (RigCommands, TheHardwareDialogAddsABoxAndKeepsWhatWasNotChanged)
{
    // Read as every number of the program is, and held in 0..250 however many digits it has.
    const std::pair<const char*, double> lates[] {
        { "12.25", 12.25 },
        { "  7", 7.0 },
        { "-4", 0.0 },
        { "3ms", 3.0 },
        { "1e2", 100.0 },
        { "1e9", 250.0 },
        { "nan", 0.0 },
        { "inf", 0.0 },
        { "", 0.0 },
        { "x12", 0.0 },
        { ".5", 0.5 },
        { "1.2.3", 1.2 },
        { "250.00000000001", 250.0 },
        { "9999999999999", 250.0 },
        { "249.99999999999", 249.99999999999 },
        { "0.000000000000001", 1.0e-15 },
    };
    for (const auto& [text, value] : lates)
        EXPECT_EQ (ui::readLateness (text), value) << text;

    hub.outputList = { "Port 1", "Port 2" };
    prepare();
    juce::StringArray said;
    const ui::Say say = [&] (const juce::String& line) { said.add (line); };

    // Adding with the defaults: the first output, turned on, the first pair, heard at once.
    {
        ui::HardwareDialog dialog (*engine, {});
        EXPECT_EQ (dialog.getName(), "A BOX ON YOUR DESK");
        ui::applyHardwareSettings (*engine, {}, dialog.adding, dialog.settings(), say);
    }
    auto box = engine->rig.getChildWithName (keys::FIELDS).getChild (0);
    EXPECT_EQ (box[keys::product].toString(), "MY SYNTH");
    EXPECT_EQ (box[keys::hwPort].toString(), "Port 1");
    EXPECT_EQ ((int) box[keys::hwChannel], 0);
    EXPECT_EQ ((int) box[keys::hwPair], 1);
    EXPECT_EQ ((double) box[keys::late], 0.0);
    EXPECT_TRUE (portOn (engine->rig, "out", "Port 1"));
    EXPECT_TRUE (
        findGateBetween (engine->rig, GateKind::audio, "field:" + box[keys::uid].toString(), mainOut).isValid());
    EXPECT_EQ (steps(), juce::StringArray ({ "ADD MY SYNTH (HARDWARE)" }));
    EXPECT_EQ (said, juce::StringArray ({ "HARDWARE  |  MY SYNTH  |  DIG MIDI INTO IT FROM A KEYBOARD, FEVA OR A "
                                          "SEQUENCER; ITS SOUND COMES BACK ON INPUTS 1-2" }));
    engine->undo.undo();
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(), 0);
    engine->undo.redo();

    // A box whose port and input pair are not here now, edited without touching them.
    const auto uid = box[keys::uid].toString();
    box.setProperty (keys::hwPort, "Gone Port", nullptr);
    box.setProperty (keys::hwPair, 5, nullptr);
    box.setProperty (keys::late, 12.25, nullptr);
    {
        ui::HardwareDialog dialog (*engine, uid);
        EXPECT_EQ (dialog.getName(), "BOX SETTINGS");
        EXPECT_EQ (dialog.getComboBoxComponent ("port")->getText(), "Gone Port (NOT HERE)");
        EXPECT_EQ (dialog.getComboBoxComponent ("pair")->getText(), "INPUTS 9-10 (NOT HERE)");
        EXPECT_EQ (dialog.getTextEditorContents ("late"), "12.2"); // one decimal place shown, all kept
        dialog.getTextEditor ("name")->setText ("  synth one ");
        dialog.getComboBoxComponent ("channel")->setSelectedItemIndex (10);
        ui::applyHardwareSettings (*engine, uid, dialog.adding, dialog.settings(), say);
    }
    EXPECT_EQ (box[keys::product].toString(), "SYNTH ONE");
    EXPECT_EQ (box[keys::hwPort].toString(), "Gone Port");
    EXPECT_EQ ((int) box[keys::hwPair], 5);
    EXPECT_EQ ((int) box[keys::hwChannel], 10);
    EXPECT_EQ ((double) box[keys::late], 12.25);
    EXPECT_EQ (lastStep(), "SYNTH ONE (HARDWARE)");

    // Choosing what is here, and a lateness beyond the range.
    {
        ui::HardwareDialog dialog (*engine, uid);
        dialog.getComboBoxComponent ("port")->setSelectedItemIndex (0);
        dialog.getComboBoxComponent ("pair")->setSelectedItemIndex (0);
        dialog.getTextEditor ("late")->setText ("300");
        dialog.getTextEditor ("name")->setText ("");
        ui::applyHardwareSettings (*engine, uid, dialog.adding, dialog.settings(), say);
    }
    EXPECT_EQ (box[keys::hwPort].toString(), "");
    EXPECT_EQ ((int) box[keys::hwPair], 1);
    EXPECT_EQ ((double) box[keys::late], 250.0);
    EXPECT_EQ (box[keys::product].toString(), "");
    EXPECT_EQ (lastStep(), " (HARDWARE)");
}

TEST_F (RigCommands, FoldersAreShownWithoutAShell)
{
    // A stand-in for the desktop's opener that notes the path it is given.
    const auto noted = home.home().getChildFile ("opened.txt");
    opener ("#!/bin/sh\nprintf '%s' \"$1\" > '" + noted.getFullPathName() + "'\n");

    // A take folder named from a rig whose name would run in a shell.
    const auto touched = home.home().getChildFile ("touched");
    const auto take = takesFolder().getChildFile ("$(touch " + touched.getFullPathName() + ") `touch "
                                                  + touched.getFullPathName() + "`");
    prepare();
    recordTake (*engine, take);
    engine->takes.end();
    ASSERT_EQ (engine->takes.lastFolder(), take.getFullPathName());
    main.chooseFromRigMenu (8, {});
    // The opener makes the file before it writes the path into it: wait for the path.
    EXPECT_TRUE (WindowWaits::until ([&] { return noted.loadFileAsString().isNotEmpty(); }));
    EXPECT_EQ (noted.loadFileAsString(), take.getFullPathName());
    EXPECT_FALSE (touched.exists());

    // An opener that is there but cannot run, or none at all: it says so.
    const auto cannot = "COULD NOT SHOW THE FOLDER  |  " + rigsFolder().getFullPathName();
    for (const auto& [text, executable] :
         { std::pair { "#!/bin/sh\nexit 0\n", false }, std::pair { "#!/no/such/shell\nexit 0\n", true },
           std::pair { "not a program at all\n", true } })
    {
        opener (text, executable);
        main.setStatus ({});
        main.chooseFromRigMenu (6, {});
        EXPECT_EQ (main.statusText, cannot) << text;
    }
    setenv ("PATH", "/nowhere", 1);
    main.setStatus ({});
    main.chooseFromRigMenu (6, {});
    EXPECT_EQ (main.statusText, cannot);
    EXPECT_TRUE (rigsFolder().isDirectory());
}
