/*
 * Tests that the main component's RANDOM, RESET and HISTORY keys open their panels one at a time,
 * place each at fixed bounds inside the content component, and save each dock's state string into
 * a properties file under the keys "random" and "reset". The fixture builds a rig with two fields
 * and two audio gates. makeMain hands the settings object to MainComponent through its Hooks, and
 * saved reads the file back through a second PropertiesFile, so a value counts only once it is on
 * disk. The remaining cases cover closes that wait for the message loop, Escape against a pending
 * MIDI learn, the logo's page, the docks' report messages and the history panel's status line.
 */
#include "rig/EditFixture.h"
#include "support/MessagePump.h"
#include "ui/look/Palette.h"
#include "ui/main/HistoryPanel.h"
#include "ui/main/MainComponent.h"
#include "ui/main/RandomDock.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The main component with a settings file of its own, and a rig with something to roll.
class RandomResetPanels : public EditFixture
{
protected:
    // The second gate runs from one field into the other at 0.3, beside the first field's
    // full-level gate into the main out.
    RandomResetPanels()
    {
        const auto a = addField ("ZUNO RUMA", instrumentKind);
        const auto b = addField ("ZUNO SIVO", effectKind);
        addGate (audioKind, "field:" + a, mainOut, 1.0);
        addGate (audioKind, "field:" + a, "field:" + b, 0.3);
    }

    // Deleting the folder means the next test starts with no settings file and so sees only
    // default dock states.
    ~RandomResetPanels() override { folder.deleteRecursively(); }

    // Members initialise in declaration order, so folder and file can be taken from folderName,
    // and settings from file.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File file = folder.getChildFile ("settings.xml");
    std::unique_ptr<juce::PropertiesFile> settings =
        std::make_unique<juce::PropertiesFile> (file, juce::PropertiesFile::Options());

    // Every component made here shares the engine and the settings object, so a second one reads
    // what the first left on disk.
    std::unique_ptr<MainComponent> makeMain()
    {
        MainComponent::Hooks hooks;
        hooks.settings = settings.get();
        return std::make_unique<MainComponent> (*engine, std::move (hooks));
    }

    // The settings as saved on disk.
    juce::String saved (const juce::String& key) const
    {
        // Opened afresh on each call, so it reflects the file as written now and not the
        // component's in-memory settings.
        juce::PropertiesFile onDisk (file, juce::PropertiesFile::Options());
        return onDisk.getValue (key);
    }

    // Which panels are open, as "random reset history" with a dash for a closed one.
    static juce::String open (const MainComponent& main)
    {
        // With only the reset dock open this gives "- reset -".
        return juce::String (main.randomDock != nullptr ? "random" : "-") + " "
               + (main.resetDock != nullptr ? "reset" : "-") + " " + (main.history != nullptr ? "history" : "-");
    }

    // The order matches open(): with only RESET on, the result is "010".
    static juce::String keysLit (const MainComponent& main)
    {
        juce::String lit;
        for (const auto* key : { &main.randomKey, &main.resetKey, &main.historyKey })
            lit << (key->getToggleState() ? "1" : "0");
        return lit;
    }
};

TEST_F (RandomResetPanels, OneAtATimeEachWhereItBelongsWithItsStateKept)
{
    auto main = makeMain();
    main->randomKey.onClick();
    EXPECT_EQ (open (*main), "random - -");
    EXPECT_EQ (keysLit (*main), "100");
    EXPECT_EQ (main->randomDock->getBounds(), juce::Rectangle<int> (598, 98, 560, 146));
    EXPECT_EQ (main->randomDock->getParentComponent(), &main->content);
    // A fresh settings file gives the dock its default state.
    EXPECT_EQ (main->randomDock->getState(), "60|SENDS");
    main->randomDock->setState ("35|LEVELS");

    // RESET closes RANDOM first, and RANDOM's state is on disk at once.
    main->resetKey.onClick();
    EXPECT_EQ (open (*main), "- reset -");
    EXPECT_EQ (keysLit (*main), "010");
    // Opening RESET saved RANDOM's state as it was when it closed, before the component went away.
    EXPECT_EQ (saved ("random"), "35|LEVELS");
    EXPECT_EQ (main->resetDock->getBounds(), juce::Rectangle<int> (498, 98, 660, 146));
    EXPECT_EQ (main->resetDock->getState(), "60|LEVELS GATES");
    EXPECT_FALSE (main->resetDock->amountSlider.isVisible());
    main->resetDock->setTicks ({ "CLOCK" });

    main->historyKey.onClick();
    EXPECT_EQ (open (*main), "- - history");
    EXPECT_EQ (keysLit (*main), "001");
    // Only the part after the bar changed: setTicks replaced the parts and left the number that
    // came before it.
    EXPECT_EQ (saved ("reset"), "60|CLOCK");
    EXPECT_EQ (main->history->getBounds(), juce::Rectangle<int> (838, 98, 320, 400));

    // A second click on the key of the open panel closes it, and every key is left off.
    main->historyKey.onClick();
    EXPECT_EQ (open (*main), "- - -");
    EXPECT_EQ (keysLit (*main), "000");

    // Opened again, each dock is as it was left, and stays on the design at any window size.
    main->randomKey.onClick();
    EXPECT_EQ (main->randomDock->getState(), "35|LEVELS");
    // The window shrinks below the dock's right edge, yet its bounds do not change.
    main->setSize (590, 360);
    EXPECT_EQ (main->randomDock->getBounds(), juce::Rectangle<int> (598, 98, 560, 146));
    main->randomDock->setState ("80|ROUTES");

    // Quitting with a dock open keeps it too.
    main.reset();
    EXPECT_EQ (saved ("random"), "80|ROUTES");
    main = makeMain();
    main->resetKey.onClick();
    EXPECT_EQ (main->resetDock->getState(), "60|CLOCK");

    // Without settings the docks start from their defaults and keep nothing.
    main.reset();
    // Empty Hooks give no settings object, so closing and reopening the dock brings back its
    // default state.
    MainComponent plain (*engine, {});
    plain.randomKey.onClick();
    EXPECT_EQ (plain.randomDock->getState(), "60|SENDS");
    plain.randomDock->setState ("10|LEVELS");
    plain.randomKey.onClick();
    plain.randomKey.onClick();
    EXPECT_EQ (plain.randomDock->getState(), "60|SENDS");
}

TEST_F (RandomResetPanels, CloseFromInsideWaitsForTheNextTurnOfTheLoop)
{
    auto main = makeMain();
    main->randomKey.onClick();
    // The close key only posts the close, so until the loop turns the panel stays open.
    main->randomDock->closeKey.onClick();
    EXPECT_EQ (open (*main), "random - -"); // the click is still running
    pumpMessages();
    EXPECT_EQ (open (*main), "- - -");
    // The close that finally ran also saved the state.
    EXPECT_EQ (saved ("random"), "60|SENDS");

    // A close posted for a panel that was closed another way and opened again does nothing.
    main->historyKey.onClick();
    // onClose posts a close, and the key then shuts the panel and opens a new one before the loop
    // turns; the posted close must leave the new panel open.
    main->history->onClose();
    main->historyKey.onClick();
    main->historyKey.onClick();
    pumpMessages();
    EXPECT_EQ (open (*main), "- - history");

    // Nor one that arrives after the main component has gone.
    main->history->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    main.reset();
    pumpMessages();

    main = makeMain();
    main->resetKey.onClick();
    main->resetDock->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_EQ (open (*main), "- - -");
}

TEST_F (RandomResetPanels, EscapeCancelsALearnFirstThenClosesTheOpenPanel)
{
    auto main = makeMain();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // For each panel the first Escape only cancels the learn and the second closes the panel and
    // releases its key.
    for (auto* key : { &main->historyKey, &main->resetKey, &main->randomKey })
    {
        key->onClick();
        engine->controllers.learn ("tempo");
        EXPECT_TRUE (main->keyPressed (escape));
        EXPECT_TRUE (engine->controllers.learning().isEmpty());
        EXPECT_NE (open (*main), "- - -");
        EXPECT_TRUE (main->keyPressed (escape));
        EXPECT_EQ (open (*main), "- - -");
        EXPECT_FALSE (key->getToggleState());
    }
    // RESET was closed untouched, so its default state is what reaches the file.
    EXPECT_EQ (saved ("reset"), "60|LEVELS GATES");
}

TEST_F (RandomResetPanels, TheLogoClosesThePanelAndAPanelClosesThePage)
{
    auto main = makeMain();
    main->historyKey.onClick();
    // The logo closes the open panel and shows the thanks page, and opening a panel hides the page
    // again.
    main->thanksSpot.onClick();
    EXPECT_EQ (open (*main), "- - -");
    EXPECT_TRUE (main->thanksPage.isVisible());

    main->resetKey.onClick();
    EXPECT_FALSE (main->thanksPage.isVisible());
    EXPECT_EQ (open (*main), "- reset -");
    main->thanksSpot.onClick();
    EXPECT_EQ (saved ("reset"), "60|LEVELS GATES");
    EXPECT_EQ (open (*main), "- - -");
}

TEST_F (RandomResetPanels, RollOriginalAndResetReportInTheDockAsOneStepEach)
{
    auto main = makeMain();
    main->randomKey.onClick();
    auto* dock = main->randomDock.get();
    dock->setState ("100|LEVELS SENDS");
    // Return rolls with the dock's state: an amount of 100 gives the WILD word, and all of it is
    // one undo step.
    EXPECT_TRUE (dock->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (stepCount(), 1);
    EXPECT_EQ (lastStep(), "RANDOM LEVELS SENDS (WILD)");
    EXPECT_EQ (dock->message, "ROLLED  LEVELS SENDS  (NEVER TEMPO, THE PORTS, THE MAIN OUT, OR INSIDE A PRODUCT)");
    // The report appears in the dock's own message, and the main status line stays empty.
    EXPECT_TRUE (main->statusText.isEmpty());
    EXPECT_TRUE (dock->originalKey.isVisible());
    EXPECT_EQ (dock->originalKey.getButtonText(), "ORIGINAL");

    // The same key swaps both ways, and its text names the swap it will make next.
    dock->originalKey.onClick();
    EXPECT_EQ (stepCount(), 2);
    EXPECT_EQ (lastStep(), "ORIGINAL");
    EXPECT_EQ (dock->originalKey.getButtonText(), "BACK TO RANDOM");

    // A new rig drops the sound from before the rolls: the key goes at the next tick.
    engine->loadRig (makeRig ("NEW"), "NEW RIG");
    // The loaded rig has no snapshots, and the dock learns this on the main component's timer
    // tick.
    main->timerCallback();
    EXPECT_FALSE (dock->originalKey.isVisible());
    engine->setMasterLevel (0.5f); // something for RESET to take back

    main->resetKey.onClick();
    // GO resets the parts in the dock's default state, the LEVELS and GATES shown by the label.
    main->resetDock->goKey.onClick();
    EXPECT_EQ (lastStep(), "RESET LEVELS GATES");
    EXPECT_EQ (main->resetDock->message, "RESET  LEVELS GATES  (UNDO TAKES IT BACK)");
}

TEST_F (RandomResetPanels, TheHistoryPanelSaysOnTheStatusLine)
{
    auto main = makeMain();
    engine->setTempo (100.0);
    engine->setTempo (110.0);
    main->historyKey.onClick();
    auto& panel = *main->history;
    // Row 0 is the latest step, the second tempo change.
    EXPECT_EQ (panel.rowText (0), "NOW   TEMPO");
    panel.goTo (panel.getNumRows() - 1);
    // Going to the last row undoes both tempo steps, so the rig's tempo is 120 again, the value
    // before them.
    EXPECT_EQ (main->statusText, "UNDO  |  BACK 2 STEPS");
    EXPECT_EQ ((double) engine->rig[keys::tempo], 120.0);
}
} // namespace
