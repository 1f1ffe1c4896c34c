/*
 * Each header menu is built afresh when its key is pressed and shown asynchronously. Its answer
 * passes through a SafePointer, so a MainComponent deleted while the menu is open receives no
 * call. The ADD and MIDI menus go through showMenuOnRig, which turns a late choice into 0; the
 * skin menu acts on no rig and is shown directly. Whatever a menu listed (addList, the copied
 * learned links) is kept until its answer so item ids map back to it. Skin and size choices are
 * written to the settings, when there are settings, before they take effect.
 */
#include "ui/main/MainComponent.h"

#include "model/CustomMode.h"
#include "model/Folders.h"
#include "model/WholeFile.h"
#include "ui/look/OnRig.h"
#include "ui/look/Palette.h"
#include "ui/look/ProductMenu.h"
#include "ui/main/WindowScale.h"
#include "ui/views/HardwareDialog.h"

// The menus behind the ADD, MIDI and SKIN keys, and the skin switch.
namespace zuno::brenola
{
namespace
{
    // A result of 0 means a dismissal, so no id here is 0. Product ids run from 1 to
    // addList.size(); the negative ids and 9000 keep the fixed items apart from them.
    enum AddItem
    {
        noProductsItem = -1,
        lookAgainItem = -2,
        hardwareItem = 9000
    };

    enum MidiItem
    {
        learnTempoItem = 1,
        learnPlayItem = 2,
        hintItem = 3,
        forgetAllItem = 4,
        customModeItem = 9,
        // Learned links take ids 100 + i, above the fixed items 1 to 9.
        firstLearnedItem = 100
    };

    enum SkinItem
    {
        nightSkinItem = 1,
        greySkinItem = 2,
        // A size item's id is 100 plus its percent, so 85 % is 185.
        firstSizeItem = 100
    };

    constexpr int sizeSteps[] { 50, 60, 70, 85, 100, 115, 130, 150, 175 };
} // namespace

//==================================================================================================
juce::PopupMenu MainComponent::addMenu()
{
    // Clearing addList first makes the product ids start at 1 again. chooseFromAddMenu maps a
    // result back through this same vector.
    addList.clear();
    juce::PopupMenu menu;
    fillProductMenu (menu, engine.maker, 1, addList);
    if (addList.empty())
    {
        menu.addItem (noProductsItem, "NO ZUNO PRODUCTS FOUND ON THIS COMPUTER", false);
        menu.addItem (lookAgainItem, "LOOK AGAIN");
    }
    menu.addSeparator();
    menu.addItem (hardwareItem, "+ HARDWARE  (A BOX ON YOUR DESK)...");
    return menu;
}

void MainComponent::showAddMenu()
{
    ui::showMenuOnRig (engine, addMenu(), juce::PopupMenu::Options().withTargetComponent (&addKey),
                       [safe = juce::Component::SafePointer<MainComponent> (this)] (int result) {
                           if (safe != nullptr)
                               safe->chooseFromAddMenu (result);
                       });
}

void MainComponent::chooseFromAddMenu (int result)
{
    if (result >= 1 && result <= (int) addList.size())
    {
        const auto entry = addList[(size_t) (result - 1)];
        engine.addProduct (entry);
        setStatus ("ADDED  |  " + shortName (entry.name) + "  |  "
                   + (entry.kind == midiProductKind ? "DRAG FROM ITS GOLD SPOUT TO AN INSTRUMENT"
                                                    : "IT RUNS TO THE MAIN OUT; DIG FROM ITS SPOUT"));
        showView (0);
    }
    else if (result == lookAgainItem)
    {
        // Without a rescan hook, LOOK AGAIN does nothing.
        if (! hooks.rescan)
            return;
        hooks.rescan();
        rebuildViews();
    }
    else if (result == hardwareItem)
    {
        ui::showHardwareDialog (engine, {}, say());
        showView (0);
    }
}

//==================================================================================================
juce::PopupMenu MainComponent::midiMenu (std::vector<LearnedLink>& learnedLinks) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("MIDI  |  THE RIG");
    menu.addItem (learnTempoItem, "MIDI LEARN  -  TEMPO");
    menu.addItem (learnPlayItem, "MIDI LEARN  -  PLAY / STOP");
    menu.addItem (hintItem, "(EVERY FIELD'S LEVEL AND ON / OFF, AND EVERY GATE: RIGHT-CLICK IT)", false);

    juce::PopupMenu learned;
    // This is a copy taken when the menu opens. showMidiMenu passes it by value into the answer,
    // so ids map to the links that were listed, even if the engine's list changes while the menu
    // is open.
    learnedLinks = engine.controllers.links();
    for (size_t i = 0; i < learnedLinks.size(); ++i)
    {
        const auto& link = learnedLinks[i];
        learned.addItem (firstLearnedItem + (int) i, "FORGET  " + engine.controllers.label (link.target) + "  (CC "
                                                         + juce::String (link.cc) + ", CH "
                                                         + juce::String (link.channel) + ")");
    }
    if (! learnedLinks.empty())
    {
        menu.addSubMenu ("LEARNED (" + juce::String ((int) learnedLinks.size()) + ")", learned);
        menu.addItem (forgetAllItem, "FORGET ALL");
    }
    menu.addSeparator();
    menu.addItem (customModeItem, "LAUNCH CONTROL XL 3: SAVE THE ZUNO BRENOLA CUSTOM MODE (.syx)");
    return menu;
}

void MainComponent::showMidiMenu()
{
    // Pressing MIDI while a learn is waiting cancels the learn and does not open the menu.
    if (engine.controllers.learning().isNotEmpty())
    {
        engine.controllers.cancelLearn();
        setStatus ("MIDI LEARN  |  CANCELLED");
        return;
    }
    std::vector<LearnedLink> learnedLinks;
    const auto menu = midiMenu (learnedLinks);
    ui::showMenuOnRig (engine, menu, juce::PopupMenu::Options().withTargetComponent (&midiKey),
                       [safe = juce::Component::SafePointer<MainComponent> (this), learnedLinks] (int result) {
                           if (safe != nullptr)
                               safe->chooseFromMidiMenu (result, learnedLinks);
                       });
}

void MainComponent::chooseFromMidiMenu (int result, const std::vector<LearnedLink>& learnedLinks)
{
    // The menu forgets what it listed, and only what the rig still holds of it (another rig that
    // came in while it was open closed it: see showMenuOnRig). What is no longer there is left as
    // it is, without a word.
    if (result >= firstLearnedItem && result < firstLearnedItem + (int) learnedLinks.size())
    {
        const auto& link = learnedLinks[(size_t) (result - firstLearnedItem)];
        if (! engine.controllers.holdsLink (link))
            return;
        engine.controllers.forget (link.target);
        setStatus ("MIDI  |  FORGOTTEN");
        return;
    }
    switch (result)
    {
        case learnTempoItem:
            engine.controllers.learn ("tempo");
            setStatus ("MIDI LEARN  |  TEMPO  |  MOVE A KNOB ON YOUR CONTROLLER");
            break;
        case learnPlayItem:
            engine.controllers.learn ("play");
            setStatus ("MIDI LEARN  |  PLAY / STOP  |  PRESS A BUTTON ON YOUR CONTROLLER");
            break;
        case forgetAllItem:
        {
            auto forgotten = false;
            for (const auto& link : learnedLinks)
            {
                if (! engine.controllers.holdsLink (link))
                    continue;
                engine.controllers.forget (link);
                forgotten = true;
            }
            // When every listed link had already gone, nothing is said.
            if (forgotten)
                setStatus ("MIDI  |  EVERYTHING FORGOTTEN");
            break;
        }
        case customModeItem: saveCustomMode (customModeFile()); break;
        default: break;
    }
}

juce::File MainComponent::customModeFile()
{
    return userFolder().getChildFile ("ZUNO BRENOLA - Launch Control XL 3.syx");
}

void MainComponent::saveCustomMode (const juce::File& file)
{
    // Written whole or not at all: on a full disk the old file stays and the folder is not shown.
    makeFolderOf (file);
    const auto bytes = writeCustomMode();
    // An empty custom mode counts as a failure, the same as a failed write.
    if (bytes.getSize() == 0 || ! writeWholeFile (file, bytes.getData(), bytes.getSize()))
    {
        setStatus ("COULD NOT SAVE  |  " + file.getFullPathName());
        return;
    }
    // A folder that cannot be shown says so, and that line stays.
    if (! revealFolder (file.getParentDirectory()))
        return;
    setStatus ("SAVED  |  IMPORT IT IN NOVATION COMPONENTS, SEND IT TO A CUSTOM MODE SLOT  |  FADERS = STRIPS, KNOBS = "
               "SENDS + PANS, BUTTONS = SOLO + MUTE (CHANNEL 13)");
}

//==================================================================================================
float MainComponent::largestFittingScale (juce::Rectangle<int> area)
{
    // An empty display area yields just above maxScale, so no size step is marked too big.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return maxScale + 0.001f;
    const auto fits = juce::jmin ((float) (area.getWidth() - fitMarginAcross) / (float) designWidth,
                                  (float) (area.getHeight() - fitMarginDown) / (float) designHeight);
    // The extra 0.001 keeps a step that fits exactly, such as 100 % when fits is 1.0, from being
    // marked too big by float rounding.
    return juce::jlimit (minScale, maxScale, fits) + 0.001f;
}

juce::PopupMenu MainComponent::skinMenu (juce::Rectangle<int> displayArea) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("SKIN");
    menu.addItem (nightSkinItem, "BRENOLA  (night water)", true, currentSkin == 1);
    menu.addItem (greySkinItem, "ZUNO", true, currentSkin == 0);
    menu.addSectionHeader ("SIZE  (or drag the bottom-right corner)");

    const auto scale = scaleOfSize (getWidth(), getHeight());
    const auto largest = largestFittingScale (displayArea);
    for (const auto percent : sizeSteps)
    {
        // With largest = 1.151, 115 % is offered and 130 % is greyed out as bigger than the
        // screen.
        const auto tooBig = (float) percent / 100.0f > largest;
        menu.addItem (firstSizeItem + percent,
                      juce::String (percent) + " %" + (tooBig ? "  (BIGGER THAN THIS SCREEN)" : ""), ! tooBig,
                      std::abs (scale * 100.0f - (float) percent) < 1.0f);
    }
    return menu;
}

void MainComponent::showSkinMenu()
{
    // This menu does not go through showMenuOnRig, because skin and size do not act on the rig.
    skinMenu (displayAreaFor (*this))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&skinKey),
                        [safe = juce::Component::SafePointer<MainComponent> (this)] (int result) {
                            if (safe != nullptr)
                                safe->chooseFromSkinMenu (result);
                        });
}

void MainComponent::chooseFromSkinMenu (int result)
{
    if (result == nightSkinItem || result == greySkinItem)
        return setSkin (result == nightSkinItem ? 1 : 0);
    // A result of firstSizeItem or below (a dismissal among them) stops here when it is not a
    // skin; sizes start at 150.
    if (result <= firstSizeItem || ! hooks.setScale)
        return;
    // For example, result 185 gives a scale of 0.85.
    const auto scale = (float) (result - firstSizeItem) / 100.0f;
    if (hooks.settings != nullptr)
    {
        hooks.settings->setValue ("scale", (double) scale);
        storeSettings();
    }
    hooks.setScale (scale);
}

void MainComponent::setSkin (int skin)
{
    currentSkin = skin;
    // applySkin runs after currentSkin changes, so the colour ids are copied from the new palette.
    lookAndFeel.applySkin();
    if (hooks.settings != nullptr)
    {
        const int stored = skin; // an int, not the literal that would pick the XML overload
        hooks.settings->setValue ("skin", stored);
        storeSettings();
    }
    // The change is sent after the skin and its colour ids are in place, so components that react
    // to it read the new skin.
    sendLookAndFeelChange();
    // The logo, and with it every key from RIG to REC, takes the width of the skin's display face.
    layout();
    repaint();
}
} // namespace zuno::brenola
