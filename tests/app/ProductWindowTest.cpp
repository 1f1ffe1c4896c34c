#include "app/MainWindow.h"
#include "app/ProductWindow.h"
#include "app/VirtualDisplay.h"
#include "nodes/FieldNode.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
juce::String fieldOf (const Engine& engine, const juce::String& product)
{
    for (const auto& field : engine.rig.getChildWithName (keys::FIELDS))
        if (field[keys::product].toString() == product)
            return field[keys::uid].toString();
    return {};
}

// Checks the condition every 50 ms from the message loop and then calls `then` with whether it
// came true within 10 s: a slow machine (or a sanitizer build among others) is not a failure.
void whenTrue (std::function<bool()> condition, std::function<void (bool)> then, int triesLeft = 200)
{
    if (condition() || triesLeft == 0)
        return then (condition());
    juce::Timer::callAfterDelay (50, [condition, then, triesLeft] { whenTrue (condition, then, triesLeft - 1); });
}

// The application itself, started in this process on the display the window test gives it (see
// WindowTest), with the stand-in products in the test's home. It runs only from there.
TEST (ProductWindowUnderX, DISABLED_OpensRaisesExplainsAndCloses)
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    const juce::File shots (juce::SystemStats::getEnvironmentVariable ("BRENOLA_WINDOW_SHOTS", {}));
    if (display.isEmpty() || ! juce::File::isAbsolutePath (shots.getFullPathName()))
        GTEST_SKIP() << "runs inside WindowTest only";

    // Behave as the program does: as a stand-alone application the framework handles the X
    // errors a window manager's absence gives, instead of Xlib ending the process.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    BrenolaApplication app;
    app.initialise ({});
    ASSERT_NE (app.engine, nullptr) << "the windowed start did not happen";
    ASSERT_NE (app.mainComponent, nullptr);
    if (app.deviceManager.getCurrentAudioDevice() == nullptr)
    {
        EXPECT_EQ (app.mainComponent->statusText, "AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND");
    }

    // The main window's own shape keeps it between half and 1.75 times the design.
    ASSERT_NE (app.mainWindow, nullptr);
    const auto* shape = app.mainWindow->getConstrainer();
    ASSERT_NE (shape, nullptr);
    EXPECT_EQ (juce::Rectangle<int> (shape->getMinimumWidth(), shape->getMinimumHeight(), shape->getMaximumWidth(),
                                     shape->getMaximumHeight()),
               juce::Rectangle<int> (590, 360, 2065, 1260));

    const auto veldan = fieldOf (*app.engine, "ZUNO VELDAN");
    ASSERT_TRUE (veldan.isNotEmpty()) << "the start rig is " << app.engine->rig[keys::name].toString();

    // Opened through the main component's hook; opening it again only raises it.
    app.mainComponent->hooks.openProduct (veldan);
    ASSERT_EQ (app.productWindows.count (veldan), 1u);
    auto* window = app.productWindows[veldan].get();
    EXPECT_EQ (window->getName(), "ZUNO VELDAN   |   ZUNO BRENOLA");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    auto* content = window->getContentComponent();
    app.openProduct (veldan);
    EXPECT_EQ (app.productWindows.size(), 1u);
    EXPECT_EQ (app.productWindows[veldan].get(), window);
    EXPECT_EQ (window->getContentComponent(), content);

    // A field whose product is not here gets a line on the status bar instead of a window.
    juce::ValueTree missing (keys::FIELD);
    missing.setProperty (keys::uid, "00000000aa", nullptr)
        .setProperty (keys::product, "ZUNO NADA", nullptr)
        .setProperty (keys::format, "VST3", nullptr)
        .setProperty (keys::kind, instrumentKind, nullptr);
    app.engine->rig.getChildWithName (keys::FIELDS).appendChild (missing, nullptr);
    app.engine->cancelPendingUpdate();
    app.engine->rebuild();
    app.openProduct ("00000000aa");
    EXPECT_EQ (app.mainComponent->statusText, "NADA  |  NOT ON THIS COMPUTER");
    EXPECT_EQ (app.productWindows.size(), 1u);

    // The product's editor draws itself inside the window, as soon as the display shows it.
    // Nothing here returns early: the loop must be stopped whatever was found.
    juce::Image shot;
    whenTrue (
        [&] {
            shot = VirtualDisplay::screenshot (display, shots.getChildFile ("product-window.png"));
            return VirtualDisplay::hasDrawing (shot, window->getScreenBounds());
        },
        [&] (bool drawn) {
            EXPECT_TRUE (shot.isValid()) << "no screenshot";
            EXPECT_TRUE (drawn) << "the product window is blank";

            // Two quick presses of the close button: the window goes once, after the press.
            window->closeButtonPressed();
            window->closeButtonPressed();
            EXPECT_EQ (app.productWindows.size(), 1u);

            whenTrue ([&] { return app.productWindows.empty(); },
                      [&] (bool closed) {
                          EXPECT_TRUE (closed) << "the product window did not close";

                          // Opened again: a new window. A rig loaded over it takes it away with its product.
                          app.openProduct (veldan);
                          EXPECT_EQ (app.productWindows.size(), 1u);
                          app.engine->loadRig (makeRig ("EMPTY"), "OPENED");
                          EXPECT_TRUE (app.productWindows.empty());
                          juce::MessageManager::getInstance()->stopDispatchLoop();
                      });
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    app.shutdown();
}
} // namespace
