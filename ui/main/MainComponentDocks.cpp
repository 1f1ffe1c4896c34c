// The main component's side of the RANDOM and RESET docks and the HISTORY panel: opening and
// closing them one at a time, what they are built with, where they sit, and what their ticks
// are remembered as in the settings.
#include "ui/main/MainComponent.h"

#include "ui/main/HistoryPanel.h"
#include "ui/main/RandomDock.h"
#include "ui/main/RandomReset.h"

namespace zuno::brenola
{
namespace
{
    const char* const randomSetting = "random";
    const char* const resetSetting = "reset";

    // A close asked for from inside a panel (its close key, ESC) runs on the next turn of the
    // message loop, once the click that asked for it has finished, and only when the main
    // component is still there and the very same panel is still open.
    template <typename Panel>
    std::function<void()> closeLater (MainComponent& main, Panel& panel, std::unique_ptr<Panel> MainComponent::*slot,
                                      void (MainComponent::*toggle)())
    {
        return [safe = juce::Component::SafePointer<MainComponent> (&main),
                asking = juce::Component::SafePointer<Panel> (&panel), slot, toggle] {
            juce::MessageManager::callAsync ([safe, asking, slot, toggle] {
                if (safe == nullptr || asking == nullptr || ((*safe).*slot).get() != asking.getComponent())
                    return;
                ((*safe).*toggle)();
            });
        };
    }
} // namespace

void MainComponent::toggleRandom()
{
    if (randomDock != nullptr)
        return closeDock (randomDock, randomKey, randomSetting);
    closePanels();
    openDock (randomDock, true);

    auto& dock = *randomDock;
    dock.onRoll = [this] (const juce::StringArray& ids, float amount) {
        juce::Random dice; // seeded at random
        randomDock->message = engine.random.roll (ids, amount, dice);
        randomDock->setOriginal (engine.random.hasOriginal(), engine.random.showingOriginal());
        randomDock->repaint();
    };
    dock.onOriginal = [this] {
        engine.random.swap();
        randomDock->setOriginal (engine.random.hasOriginal(), engine.random.showingOriginal());
    };
    dock.onClose = closeLater (*this, dock, &MainComponent::randomDock, &MainComponent::toggleRandom);
    dock.setOriginal (engine.random.hasOriginal(), engine.random.showingOriginal());
    randomKey.setToggleState (true, juce::dontSendNotification);
    layout();
    if (isShowing())
        dock.grabKeyboardFocus();
}

void MainComponent::toggleReset()
{
    if (resetDock != nullptr)
        return closeDock (resetDock, resetKey, resetSetting);
    closePanels();
    openDock (resetDock, false);

    auto& dock = *resetDock;
    dock.onRoll = [this] (const juce::StringArray& ids, float) {
        resetDock->message = engine.random.reset (ids);
        resetDock->repaint();
    };
    dock.onClose = closeLater (*this, dock, &MainComponent::resetDock, &MainComponent::toggleReset);
    resetKey.setToggleState (true, juce::dontSendNotification);
    layout();
    if (isShowing())
        dock.grabKeyboardFocus();
}

void MainComponent::toggleHistory()
{
    if (history != nullptr)
    {
        history.reset();
        historyKey.setToggleState (false, juce::dontSendNotification);
        if (isShowing())
            grabKeyboardFocus();
        return;
    }
    closePanels();

    history = std::make_unique<ui::HistoryPanel> (engine.steps);
    auto& panel = *history;
    panel.onClose = closeLater (*this, panel, &MainComponent::history, &MainComponent::toggleHistory);
    panel.say = say();
    panel.setVisible (true);
    content.addAndMakeVisible (panel);
    historyKey.setToggleState (true, juce::dontSendNotification);
    layout();
    if (isShowing())
        panel.grabKeyboardFocus();
}

//==================================================================================================
void MainComponent::openDock (std::unique_ptr<ui::RandomDock>& dock, bool random)
{
    const auto setup = random ? randomSetup() : resetSetup();
    dock = std::make_unique<ui::RandomDock> (setup.chips, setup.quicks, setup.ticks, setup.words);
    if (hooks.settings != nullptr)
        dock->setState (hooks.settings->getValue (random ? randomSetting : resetSetting));
    dock->setVisible (true);
    content.addAndMakeVisible (*dock);
}

void MainComponent::storeSettings()
{
    if (hooks.saveSettings)
        hooks.saveSettings();
    else if (hooks.settings != nullptr)
        hooks.settings->saveIfNeeded();
}

void MainComponent::storeDock (const ui::RandomDock& dock, const char* setting)
{
    if (hooks.settings == nullptr)
        return;
    hooks.settings->setValue (setting, dock.getState());
    storeSettings();
}

void MainComponent::closeDock (std::unique_ptr<ui::RandomDock>& dock, juce::Button& key, const char* setting)
{
    storeDock (*dock, setting);
    dock.reset();
    key.setToggleState (false, juce::dontSendNotification);
    if (isShowing())
        grabKeyboardFocus();
}

// Closes whatever panel is open, each through its own toggle so that a dock keeps its state, and
// the thank-you page.
void MainComponent::closePanels()
{
    if (history != nullptr)
        toggleHistory();
    if (resetDock != nullptr)
        toggleReset();
    if (randomDock != nullptr)
        toggleRandom();
    if (thanksPage.isVisible() && thanksPage.onClose)
        thanksPage.onClose();
}

void MainComponent::placePanels()
{
    const auto top = viewBounds.getY() + 2;
    if (randomDock != nullptr)
        randomDock->setBounds (598, top, 560, dockHeight ((int) randomDock->chips.size(), 6));
    if (resetDock != nullptr)
        resetDock->setBounds (498, top, 660, dockHeight ((int) resetDock->chips.size(), 8));
    if (history != nullptr)
        history->setBounds (838, top, 320, 400);
}

// At the end: a dock open when the program quits keeps its ticks and amount too.
void MainComponent::dropPanels()
{
    if (randomDock != nullptr)
        storeDock (*randomDock, randomSetting);
    if (resetDock != nullptr)
        storeDock (*resetDock, resetSetting);
    randomDock.reset();
    resetDock.reset();
    history.reset();
}
} // namespace zuno::brenola
