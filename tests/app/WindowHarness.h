#pragma once

#include "app/SoundServer.h"
#include "app/VirtualDisplay.h"
#include "cli/ProgramRun.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <functional>
#include <memory>

namespace zuno::brenola::test
{
// The windowed program as a user meets it, for tests that derive from this fixture: a virtual
// display and a throw-away home with the stand-in products, both of the test's own (so its
// instance lock is its own too, and window tests run side by side under ctest -j). The test
// starts the program, waits for what it checks, acts with xdotool, looks with screenshots,
// reads what the program saved, and ends it. Whatever the test started is stopped by its
// process id when the test ends, however it ended.
//
//     TEST_F (SomeWindowTest, ...)
//     {
//         ASSERT_TRUE (start());                    // returns once the main window is there
//         click ({ 590.0f, 30.0f });                // a point of the 1180 x 720 design
//         key ("ctrl+z");
//         ASSERT_TRUE (waitUntil ([&] { return stored ("scale") == "1.5"; }));
//         const auto result = stop();               // SIGTERM, as at logout
//         EXPECT_EQ (lastRig()[keys::name].toString(), "...");
//     }
//
// A test is skipped when the program, the products or the display's tools are missing.
class WindowHarness : public ::testing::Test
{
protected:
    // Polls the condition every 50 ms until it holds or the time is up, and says whether it
    // held. The time is generous: a sanitized build among parallel tests is slow to start.
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 30000);

    // The program -----------------------------------------------------------------------------

    // How the program starts here: HOME at the test's home, in its working folder, on its
    // display (none when withDisplay is false), with its JACK server when it has one, and with
    // ZUNO_WINDOW_CHECK and ZUNO_STATUS_LOG set.
    ProgramRun::Setting runSetting (bool withDisplay = true) const;

    // Starts a JACK server of the test's own for the program to play through (two outputs and
    // this many inputs); a program started before has no sound.
    ::testing::AssertionResult startSound (int inputs = 2);

    // What each thread of a running process is doing: its name, its state and what it waits in,
    // then the stacks when gdb is installed.
    static juce::String threadsOf (int processId);

    // Starts the windowed program and waits until its main window is on the display (else it
    // is ended, and what it printed said).
    ::testing::AssertionResult start (const juce::StringArray& arguments = {});

    // Sends the running program a signal (as the system does: SIGTERM at logout, SIGHUP when its
    // terminal goes) and waits for its end; gives what it printed and its exit code.
    ProgramRun::Result stop (int signal = SIGTERM);

    // Waits for the running program to end by itself (killed at the deadline); gives what it
    // printed and its exit code.
    ProgramRun::Result awaitEnd (int timeoutMs = 30000);

    // Runs another start of the program to its end while the first one runs.
    ProgramRun::Result runToEnd (const juce::StringArray& arguments, bool withDisplay = true) const;

    // The framework's assertions (a Debug build prints "JUCE Assertion failure in <file>:<line>"
    // for each) are failures of the test: every start of the program through this harness is
    // checked when it ends, and whatever else a test runs can be checked here. A fixture may
    // allow some by file and line; none are allowed unless it does.
    virtual juce::StringArray allowedAssertions() const { return {}; }
    juce::StringArray assertionsIn (const juce::String& printed) const; // the lines not allowed
    void expectNoAssertions (const juce::String& printed) const;

    // The status lines the running program has shown so far, oldest first (it prints each one as
    // it shows it), and a wait for one that holds the text.
    juce::StringArray statusLines() const;
    bool waitForStatus (const juce::String& text, int timeoutMs = 30000) const;

    // The main window ---------------------------------------------------------------------------

    // Its X window id; empty when it is not on the display.
    juce::String mainWindow() const;

    // Where it is on the display; empty when it is not there.
    juce::Rectangle<int> mainWindowBounds() const;

    // Where a point or an area of the design (1180 x 720, as the main component draws it, scaled
    // and centred in the window) is on the display now.
    juce::Point<int> onScreen (juce::Point<float> designPoint) const;
    juce::Rectangle<int> onScreen (juce::Rectangle<float> designArea) const;

    // Resizes it as the end of a user's drag does.
    void resize (int width, int height) const;

    // Moves it to the display's corner and shows the design at a percentage of its size; whether
    // the window took that size.
    ::testing::AssertionResult showAtPercent (int percent) const;

    // Where any window is on the display; empty when it is not there.
    juce::Rectangle<int> boundsOf (const juce::String& window) const;

    // A left click at a point of the design, and keys pressed in the window as xdotool names
    // them ("Return", "ctrl+z", "a b c" for three presses).
    void click (juce::Point<float> designPoint) const;
    // Arms REC (right of PLAY, where the skin's logo puts it) and waits for the status line to say
    // so; gives where REC was found on the design's row, or 0 when it never armed.
    float armRec() const;
    void key (const juce::String& keys) const;

    // Another window of the program by its title ("menu" for a popup menu, a dialog's title), once
    // it shows; empty when none does in time.
    juce::String windowNamed (const juce::String& title, int timeoutMs = 30000) const;

    // The popup menu just opened, once it takes clicks (it ignores a release in its first quarter
    // second); empty when none opened.
    juce::String openedMenu() const;

    // Keys pressed, and text typed, in that window (it takes the keyboard first).
    void keyInto (const juce::String& window, const juce::String& keys) const;
    void typeInto (const juce::String& window, const juce::String& text) const;

    // A left click at a point of the display.
    void clickAt (juce::Point<int> screenPoint) const;

    // A picture of the whole display as it is now. With a name it is also kept as
    // window-test-output/<test>-<name>.png in the folder the tests run in; invalid when taking it
    // failed.
    juce::Image screenshot (const juce::String& name = {}) const;

    // A picture of an area of the design as the display shows it now, and once it has stopped
    // changing (two pictures a little apart are the same; invalid when it never rests).
    juce::Image picture (juce::Rectangle<float> designArea) const;
    juce::Image restingPicture (juce::Rectangle<float> designArea) const;

    // Whether the area of the design shows the page's background: the window has drawn itself.
    bool painted (juce::Rectangle<float> designArea) const;

    // Whether two pictures are the same size with the same pixels.
    static bool samePicture (const juce::Image& a, const juce::Image& b);

    // What the program keeps in its data folder (~/.config/Hylex/ZUNO BRENOLA) ------------------

    juce::File dataFolder() const { return data; }
    juce::File lastRigFile() const { return data.getChildFile ("last.brenola"); }
    juce::File settingsFile() const { return data.getChildFile ("settings.xml"); }

    // The last rig as saved; an invalid tree when there is none that parses.
    juce::ValueTree lastRig() const;

    // A setting as saved, and one saved for the next start.
    juce::String stored (const juce::String& key) const;
    void store (const juce::String& key, const juce::var& value) const;

    void SetUp() override;
    void TearDown() override;

    // A fixture that checks a start without any display says so here; then there is none.
    virtual bool needsDisplay() const { return true; }

    // The size of the virtual display (a fixture that shows the window larger than 1920 x 1080
    // asks for more).
    virtual juce::Point<int> displaySize() const { return { 1920, 1080 }; }

    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<SoundServer> sound;
    std::unique_ptr<ProductHome> home;
    std::unique_ptr<ProgramRun> program; // the running program, when one runs
    juce::File work;                     // the working folder it starts in, inside the home
    int fileSizeLimitKb = 0;             // above 0: no file of the program grows past it (a full disk)

    // Takes away the sound server library's shared database when a program under the file-size
    // limit printed that it left it broken (see the definition).
    void mendSoundServerFiles (const juce::String& printed) const;

private:
    // Waits for the line the program prints once its main window is shown: empty once it came,
    // else why it did not.
    juce::String awaitMainWindowLine();

    juce::File data;
};
} // namespace zuno::brenola::test
