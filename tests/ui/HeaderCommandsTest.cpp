#include "app/VirtualDisplay.h"
#include "model/FactoryRigs.h"
#include "model/RigFile.h"
#include "nodes/FieldNode.h"
#include "rig/EditFixture.h"
#include "support/MessagePump.h"
#include "support/ProductHome.h"
#include "ui/look/OnRig.h"
#include "ui/main/MainComponent.h"
#include "ui/mixer/ChannelStrip.h"
#include "ui/mixer/MasterStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/views/GatesView.h"
#include "ui/views/RiverView.h"
#include "ui/views/DitchView.h"

#include <array>
#undef KeyPress // an X event's name, and the framework's key

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A menu's items that can be chosen, with the submenus' own: id and text.
std::vector<std::pair<int, juce::String>> choices (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, juce::String>> found;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& i = it.getItem();
        if (i.subMenu == nullptr && ! i.isSeparator && ! i.isSectionHeader && i.isEnabled)
            found.emplace_back (i.itemID, i.text);
    }
    return found;
}

int idOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (const auto& [id, itemText] : choices (menu))
        if (itemText == text)
            return id;
    return 0;
}

// The main component on an engine of fake products, in a home of its own; on a display of the
// test's own when it opens windows.
template <bool onScreen> class HeaderFixture : public EditFixture
{
protected:
    void SetUp() override
    {
        if (onScreen && ! screen)
            GTEST_SKIP() << "no display for the windows";
    }
    void TearDown() override { currentSkin = 1; }

    const bool screen = onScreen && onOwnDisplay(); // before anything looks for a display
    ProductHome home { ProductHome::Start::empty };
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (*engine, MainComponent::Hooks {});

    // RUMA (a constant 0.25) into the main out, playing, with the window on show.
    juce::String showRumaPlaying()
    {
        const auto ruma = addField ("ZUNO RUMA", instrumentKind);
        addGate (audioKind, "field:" + ruma, mainOut);
        prepare();
        main->rebuildViews();
        main->setSize (1180, 720);
        main->addToDesktop (0);
        main->setVisible (true);
        return ruma;
    }
};

using HeaderCommands = HeaderFixture<false>;
using HeaderOnScreen = HeaderFixture<true>;

TEST_F (HeaderCommands, TheMidiMenuListsWhatIsLearnedAndForgetsItOneByOneOrAll)
{
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    std::vector<LearnedLink> targets;
    auto menu = main->midiMenu (targets);
    EXPECT_TRUE (targets.empty());
    EXPECT_EQ (idOf (menu, "FORGET ALL"), 0); // nothing learned: nothing to forget

    // Two controls learned: each is listed with its controller, under its own id.
    for (const auto& [target, cc] :
         { std::pair { juce::String ("tempo"), 7 }, std::pair { "field:" + ruma + ":level", 21 } })
    {
        engine->controllers.learn (target);
        engine->controllers.handle (3, cc, 64);
    }
    menu = main->midiMenu (targets);
    EXPECT_EQ (targets, (std::vector<LearnedLink> { { "tempo", 3, 7 }, { "field:" + ruma + ":level", 3, 21 } }));
    const auto tempoId = idOf (menu, "FORGET  TEMPO  (CC 7, CH 3)");
    const auto levelId = idOf (menu, "FORGET  RUMA LEVEL  (CC 21, CH 3)");
    EXPECT_NE (tempoId, 0);
    EXPECT_EQ (levelId, tempoId + 1);
    ASSERT_NE (idOf (menu, "FORGET ALL"), 0);
    juce::StringArray submenus;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr)
            submenus.add (it.getItem().text);
    EXPECT_EQ (submenus, juce::StringArray ("LEARNED (2)"));

    // One forgotten by its id; an id past the list does nothing.
    main->chooseFromMidiMenu (levelId + 5, targets);
    EXPECT_EQ (engine->rig.getChildWithName (keys::LEARN).getNumChildren(), 2);
    main->chooseFromMidiMenu (levelId, targets);
    EXPECT_EQ (main->statusText, "MIDI  |  FORGOTTEN");
    std::vector<LearnedLink> left;
    main->midiMenu (left);
    EXPECT_EQ (left, (std::vector<LearnedLink> { { "tempo", 3, 7 } }));

    // FORGET ALL, from a menu that listed both.
    engine->controllers.learn ("field:" + ruma + ":level");
    engine->controllers.handle (3, 21, 64);
    main->chooseFromMidiMenu (idOf (menu, "FORGET ALL"), targets);
    EXPECT_EQ (main->statusText, "MIDI  |  EVERYTHING FORGOTTEN");
    EXPECT_EQ (engine->rig.getChildWithName (keys::LEARN).getNumChildren(), 0);

    // A learn started from the menu waits; the MIDI key pressed meanwhile cancels it and opens
    // no menu.
    main->chooseFromMidiMenu (idOf (menu, "MIDI LEARN  -  PLAY / STOP"), targets);
    EXPECT_EQ (engine->controllers.learning(), "play");
    EXPECT_EQ (main->statusText, "MIDI LEARN  |  PLAY / STOP  |  PRESS A BUTTON ON YOUR CONTROLLER");
    main->showMidiMenu();
    EXPECT_TRUE (engine->controllers.learning().isEmpty());
    EXPECT_EQ (main->statusText, "MIDI LEARN  |  CANCELLED");
    EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false);
}

// The MIDI menu answered after the rig changed under it. Another rig came in: the menu forgets
// nothing of it, however alike their links (one controller learned the same way in every rig).
// The same rig changed: FORGET ALL forgets only the links it listed that the rig still holds, and
// a FORGET whose link has gone forgets nothing; either says nothing when nothing was forgotten.
TEST_F (HeaderCommands, TheMidiMenuForgetsOnlyWhatItListedOfTheRigItWasShownOn)
{
    auto linked = [] (juce::ValueTree rig, std::initializer_list<LearnedLink> links) {
        auto learn = rig.getChildWithName (keys::LEARN);
        if (! learn.isValid())
            rig.appendChild (learn = juce::ValueTree (keys::LEARN), nullptr);
        for (const auto& l : links)
        {
            juce::ValueTree link (keys::LINK);
            link.setProperty (keys::channel, l.channel, nullptr).setProperty (keys::cc, l.cc, nullptr);
            link.setProperty (keys::target, l.target, nullptr);
            learn.appendChild (link, nullptr);
        }
        return rig;
    };
    engine->loadRig (linked (makeRig ("SHOWN"), { { "tempo", 1, 20 }, { "master", 1, 21 } }), "SHOWN");
    juce::PopupMenu shown;
    std::function<void (int)> answer;
    ui::menuShower() = [&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&,
                            std::function<void (int)> given) {
        shown = menu;
        answer = std::move (given);
    };
    main->showMidiMenu();
    ui::menuShower() = nullptr;
    ASSERT_TRUE (answer);

    // Another rig comes in, holding the tempo and the master as they were listed, and its play.
    engine->loadRig (linked (makeRig ("NEW"), { { "tempo", 1, 20 }, { "master", 1, 21 }, { "play", 1, 22 } }), "NEW");
    const auto steps = stepCount();
    main->statusText = "BEFORE";
    answer (idOf (shown, "FORGET ALL"));
    EXPECT_EQ (engine->controllers.links(),
               (std::vector<LearnedLink> { { "tempo", 1, 20 }, { "master", 1, 21 }, { "play", 1, 22 } }));
    EXPECT_EQ (main->statusText, "BEFORE");
    EXPECT_EQ (stepCount(), steps);

    // The same rig: the tempo forgotten and REC learned while the menu was open.
    std::vector<LearnedLink> listed;
    const auto menu = main->midiMenu (listed);
    engine->controllers.forget (LearnedLink { "tempo", 1, 20 });
    engine->controllers.learn ("rec");
    engine->controllers.handle (1, 23, 64);
    main->statusText = "BEFORE";
    main->chooseFromMidiMenu (idOf (menu, "FORGET  TEMPO  (CC 20, CH 1)"), listed);
    EXPECT_EQ (engine->controllers.links().size(), 3u);
    EXPECT_EQ (main->statusText, "BEFORE");
    main->chooseFromMidiMenu (idOf (menu, "FORGET ALL"), listed);
    EXPECT_EQ (engine->controllers.links(), (std::vector<LearnedLink> { { "rec", 1, 23 } }));
    EXPECT_EQ (main->statusText, "MIDI  |  EVERYTHING FORGOTTEN");
    main->statusText = "BEFORE";
    main->chooseFromMidiMenu (idOf (menu, "FORGET ALL"), listed);
    EXPECT_EQ (engine->controllers.links().size(), 1u);
    EXPECT_EQ (main->statusText, "BEFORE"); // nothing of what was listed is left: nothing said
}

TEST_F (HeaderCommands, AFactoryRigFromTheRigMenuTakesThePlaceOfTheRigAndItsFile)
{
    // The fake catalog holds only some of each factory rig's products.
    const auto& rigs = factory::rigs();
    ASSERT_FALSE (rigs.empty());
    const auto menu = main->rigMenu ({});
    for (const auto& rig : rigs)
    {
        auto complete = true;
        Maker::Entry entry;
        for (const auto& product : rig.products)
            complete = complete && maker.find (product, "VST3", entry);
        EXPECT_NE (idOf (menu, rig.name + (complete ? "" : "   (NOT EVERY PRODUCT IS HERE)")), 0) << rig.name;
    }

    const auto& rig = rigs.back();
    auto id = idOf (menu, rig.name);
    if (id == 0)
        id = idOf (menu, rig.name + "   (NOT EVERY PRODUCT IS HERE)");
    ASSERT_NE (id, 0);
    engine->rigFile = home.home().getChildFile ("old.brenola");
    const auto steps = stepCount();
    main->chooseFromRigMenu (id, {});

    EXPECT_EQ (engine->rig[keys::name].toString(), rig.name);
    EXPECT_EQ (engine->rigFile, juce::File());
    EXPECT_EQ (main->statusText, "RIG  |  " + rig.name + "  |  " + rig.description);
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (lastStep(), "RIG " + rig.name);
    EXPECT_EQ (main->rigKey.getButtonText(), "RIG:  " + rig.name.toUpperCase());
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(),
               rig.build (maker).getChildWithName (keys::FIELDS).getNumChildren());

    engine->undo.undo(); // the rig before comes back in one step
    EXPECT_NE (engine->rig[keys::name].toString(), rig.name);
}

TEST_F (HeaderOnScreen, CtrlShiftSAsksWhereEvenWithARigFileAndCtrlSSavesThere)
{
    const auto file = home.home().getChildFile ("set.brenola");
    main->saveRigTo (file);
    ASSERT_TRUE (file.existsAsFile());
    ASSERT_EQ (engine->rigFile, file);
    engine->rig.setProperty (keys::tempo, 97.0, nullptr);

    using K = juce::KeyPress;
    const auto cmd = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    for (const auto letter : { 'S', 's' }) // X11 may send it either way with SHIFT
    {
        SCOPED_TRACE (letter);
        main->statusText = {};
        main->chooser.reset();
        main->ownChooser.reset();
        EXPECT_TRUE (main->keyPressed (K (letter, cmd | shift, 0)));
        // SAVE AS: a chooser (the desktop's, or the program's own) asks where, nothing written yet
        ASSERT_TRUE (main->chooser != nullptr || main->ownChooser != nullptr);
        EXPECT_TRUE (main->statusText.isEmpty());
        juce::ValueTree read;
        juce::String error;
        ASSERT_TRUE (RigFile::read (file, read, error));
        EXPECT_NE ((double) read[keys::tempo], 97.0);

        // Cancelled: nothing is written.
        pumpMessages();
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            modal->exitModalState (0);
        pumpMessages();
        ASSERT_TRUE (RigFile::read (file, read, error));
        EXPECT_NE ((double) read[keys::tempo], 97.0);
    }

    main->chooser.reset();
    main->ownChooser.reset();
    EXPECT_TRUE (main->keyPressed (K ('s', cmd, 0))); // SAVE: straight into the rig's file
    EXPECT_EQ (main->chooser, nullptr);
    EXPECT_EQ (main->ownChooser, nullptr);
    EXPECT_EQ (main->statusText, "SAVED  |  SET  |  EVERY PRODUCT WITH ITS SOUND");
    juce::ValueTree read;
    juce::String error;
    ASSERT_TRUE (RigFile::read (file, read, error));
    EXPECT_EQ ((double) read[keys::tempo], 97.0);
}

TEST_F (HeaderOnScreen, TheDitchAndTheMixerEachTakeTheirOwnPeak)
{
    const auto ruma = showRumaPlaying();

    auto* node = engine->fieldNode (ruma);
    ASSERT_NE (node, nullptr);
    using Reader = FieldNode::MeterReader;

    // Each view takes its own peak: whichever reads first, the other still finds the sound.
    for (const auto first : { Reader::ditch, Reader::mixer })
    {
        SCOPED_TRACE (first == Reader::ditch ? "the ditch first" : "the mixer first");
        render (2);
        const auto peak = node->peekPeak (Reader::ditch);
        ASSERT_GT (peak, 0.1f);
        EXPECT_EQ (node->peekPeak (Reader::mixer), peak);
        auto tick = [&] (Reader reader) {
            if (reader == Reader::ditch)
                main->ditch->timerCallback();
            else
                main->mixer->timerCallback();
        };
        const auto second = first == Reader::ditch ? Reader::mixer : Reader::ditch;
        tick (first);
        EXPECT_EQ (node->peekPeak (first), 0.0f);
        EXPECT_EQ (node->peekPeak (second), peak);
        tick (second);
        EXPECT_EQ (node->peekPeak (second), 0.0f);
    }
    auto* strip = main->mixer->strips.empty() ? nullptr : main->mixer->strips.front().get();
    ASSERT_NE (strip, nullptr);
    EXPECT_GT (strip->meter, 0.1f);

    main->removeFromDesktop();
}
} // namespace

namespace
{
TEST_F (HeaderOnScreen, AMixerShownAgainShowsNothingOfWhatSoundedWhileItWasHidden)
{
    showRumaPlaying();

    // Playing while on show: the strip's and the master's meters show the sound.
    main->showView (3);
    render (4);
    main->mixer->timerCallback();
    auto* strip = main->mixer->strips.empty() ? nullptr : main->mixer->strips.front().get();
    ASSERT_NE (strip, nullptr);
    EXPECT_FLOAT_EQ (strip->meter, 0.25f);
    EXPECT_GT (main->mixer->master->meterL, 0.1f);

    // Hidden while it plays on; a while later the mixer comes back: nothing from before shows.
    main->showView (0);
    render (40);
    main->showView (3);
    EXPECT_EQ (strip->meter, 0.0f);
    EXPECT_EQ (main->mixer->master->meterL, 0.0f);
    EXPECT_EQ (main->mixer->master->meterR, 0.0f);

    // What sounds once it is back shows at the next tick.
    render (1);
    main->mixer->timerCallback();
    EXPECT_FLOAT_EQ (strip->meter, 0.25f);
    EXPECT_GT (main->mixer->master->meterL, 0.1f);

    main->removeFromDesktop();
}

TEST_F (HeaderOnScreen, OnlyTheViewOnShowTicks)
{
    main->setSize (1180, 720);
    main->addToDesktop (0);
    main->setVisible (true);

    const std::array<juce::Timer*, 4> views { main->ditch.get(), main->gates.get(), main->river.get(),
                                              main->mixer.get() };
    for (int shown : { 1, 2, 3, 0, 3 })
    {
        main->showView (shown);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ (views[(size_t) v]->isTimerRunning(), v == shown)
                << "view " << v << " with " << shown << " shown";
    }

    // Hidden under the thank-you page, the view rests too.
    main->thanksSpot.onClick();
    EXPECT_FALSE (main->mixer->isTimerRunning());
    main->thanksPage.onClose();
    EXPECT_TRUE (main->mixer->isTimerRunning());
    EXPECT_FALSE (main->ditch->isTimerRunning());

    main->removeFromDesktop();
}
} // namespace
