#include "app/InstanceLink.h"
#include "app/VirtualDisplay.h"
#include "cli/ProgramRun.h"
#include "engine/RigKeys.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <csignal>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The windowed program on a virtual display: one case that runs its stages in order, since
// each start of the program takes the display, the home and its instance lock.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ProgramRun::programWasBuilt() || ! ProductHome::productsWereBuilt())
            GTEST_SKIP() << "the program or the stand-in products were not built";
        display = std::make_unique<VirtualDisplay>();
        if (! display->running())
            GTEST_SKIP() << "no virtual display for the window tests: " << display->problem();
        home = std::make_unique<ProductHome>();
        data = home->home().getChildFile (".config/Hylex/ZUNO BRENOLA");
        work = home->home().getChildFile ("work");
        work.createDirectory();
    }

    void TearDown() override
    {
        // The framework keeps its locks as files in /var/tmp; these were this home's.
        if (data != juce::File())
            for (const auto& name : { InstanceLink::lockName (data), InstanceLink::lockName (data) + " hand-over" })
                juce::File ("/var/tmp").getChildFile (name).deleteFile();
        home.reset();
        display.reset();
    }

    ProgramRun::Setting runSetting (bool withDisplay = true) const
    {
        ProgramRun::Setting s;
        s.home = home->home();
        s.folder = work;
        s.display = withDisplay ? display->name() : juce::String();
        s.environment.set ("ZUNO_WINDOW_CHECK", "1");
        return s;
    }

    // Starts the windowed program and waits for its window.
    std::unique_ptr<ProgramRun> startWindow (const juce::StringArray& arguments = {})
    {
        auto run = std::make_unique<ProgramRun> (runSetting(), arguments);
        EXPECT_TRUE (run->waitForOutput ("ZUNO WINDOW  native yes")) << "no main window";
        return run;
    }

    // Ends it as the system does (SIGTERM at logout, SIGHUP when its terminal goes), and gives
    // what it printed.
    static ProgramRun::Result terminate (ProgramRun& run, int signal = SIGTERM)
    {
        run.sendSignal (signal);
        return run.finish (30000);
    }

    juce::String mainWindow() const
    {
        return display->run ({ "xdotool", "search", "--name", "^ZUNO BRENOLA$" }).trim();
    }

    juce::String mainWindowGeometry() const { return display->run ({ "xdotool", "getwindowgeometry", mainWindow() }); }

    juce::File lastRig() const { return data.getChildFile ("last.brenola"); }
    juce::File settingsFile() const { return data.getChildFile ("settings.xml"); }

    juce::ValueTree readLastRig() const
    {
        auto xml = juce::parseXML (lastRig().loadFileAsString());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    juce::String stored (const juce::String& key) const
    {
        juce::PropertiesFile settings (settingsFile(), {});
        return settings.getValue (key);
    }

    void setSetting (const juce::String& key, const juce::var& value) const
    {
        juce::PropertiesFile settings (settingsFile(), {});
        settings.setValue (key, value);
        ASSERT_TRUE (settings.saveIfNeeded());
    }

    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ProductHome> home;
    juce::File data, work;
};

TEST_F (WindowTest, StartsRestoresHandsOverOpensProductsAndShutsDownInOrder)
{
    // 1. A first start: the first complete factory rig in the window; on SIGTERM the settings
    //    and the rig with its products' states are saved in the data folder.
    {
        auto first = startWindow();

        // The user drags the window to 1000 x 720: the scale shown is min (1000 / 1180, 1).
        const auto window = mainWindow();
        ASSERT_TRUE (window.isNotEmpty()) << "no main window to be found";
        display->run ({ "xdotool", "windowsize", window, "1000", "720" });
        // The end of a drag is when the size rests; then the scale is stored at once. A slow
        // machine may take a while to get there.
        for (int i = 0; i < 100 && std::abs (stored ("scale").getDoubleValue() - 1000.0 / 1180.0) > 1.0e-6; ++i)
            juce::Thread::sleep (100);

        const auto result = terminate (*first);
        EXPECT_EQ (result.exitCode, 0) << result.err;
        // alsa-lib's own error lines ("open /dev/snd/seq failed" without a MIDI sequencer) stay off it.
        EXPECT_FALSE (result.err.contains ("ALSA lib")) << result.err;
        EXPECT_TRUE (result.out.contains (
            "ZUNO WINDOW  native yes  close yes  minimise yes  zoom yes  edges resize yes  bounds "))
            << result.out;
    }
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_NEAR (stored ("scale").getDoubleValue(), 1000.0 / 1180.0, 1.0e-6);
    EXPECT_FALSE (home->home().getChildFile ("Hylex").exists()); // not in the framework's default place
    auto rig = readLastRig();
    ASSERT_TRUE (rig.hasType (keys::RIG)) << lastRig().getFullPathName();
    EXPECT_EQ (rig[keys::name].toString(), "AGUA PRIMERA");
    const auto fields = rig.getChildWithName (keys::FIELDS);
    ASSERT_EQ (fields.getNumChildren(), 2);
    for (const auto& field : fields)
        EXPECT_TRUE (field[keys::state].toString().isNotEmpty()) << field[keys::product].toString();

    // 2. A second start restores it, with the user's rig file; the saved scale is fitted to the
    //    1920 x 1080 display: min (1904 / 1180, 1016 / 720) = 1.4111, a 1665 x 1016 window.
    rig.setProperty (keys::name, "AGUA PRIMERA KEPT", nullptr);
    ASSERT_TRUE (lastRig().replaceWithText (rig.toXmlString()));
    const auto mine = work.getChildFile ("mine.brenola");
    setSetting ("rigFile", mine.getFullPathName());
    setSetting ("scale", 2.0);
    {
        auto second = startWindow();
        EXPECT_TRUE (mainWindowGeometry().contains ("Geometry: 1665x1016")) << mainWindowGeometry();
        const auto result = terminate (*second);
        EXPECT_EQ (result.exitCode, 0);
    }
    EXPECT_EQ (readLastRig()[keys::name].toString(), "AGUA PRIMERA KEPT");
    EXPECT_EQ (stored ("rigFile"), mine.getFullPathName());

    // 3. While it runs, a later start with a rig file hands it over and ends at once; one with a
    //    mode switch runs without a window on its own.
    const auto handed = work.getChildFile ("Night Water.BRENOLA");
    ASSERT_TRUE (handed.replaceWithText ("<RIG name=\"NIGHT WATER\" tempo=\"96\"/>"));
    {
        auto running = startWindow();
        const auto later = ProgramRun::run (runSetting(), { "Night Water.BRENOLA" });
        EXPECT_EQ (later.exitCode, 0);
        EXPECT_TRUE (later.out.isEmpty() && later.err.isEmpty()) << later.out << later.err;

        const auto list = ProgramRun::run (runSetting(), { "--list" });
        EXPECT_EQ (list.exitCode, 0);
        EXPECT_TRUE (list.out.contains ("ZUNO VELDAN")) << list.out;

        juce::Thread::sleep (3000); // the hand-over is read on the running one's message thread
        const auto result = terminate (*running);
        EXPECT_EQ (result.exitCode, 0);
    }
    EXPECT_EQ (readLastRig()[keys::name].toString(), "NIGHT WATER");
    EXPECT_EQ (stored ("rigFile"), handed.getFullPathName());

    // 4. A last rig that does not read is kept aside, and the user's rig file is not handed to
    //    the factory rig that starts instead.
    ASSERT_TRUE (lastRig().replaceWithText ("not a rig"));
    {
        auto broken = startWindow();
        EXPECT_EQ (terminate (*broken, SIGHUP).exitCode, 0);
    }
    EXPECT_EQ (data.getChildFile ("last unreadable.brenola").loadFileAsString(), "not a rig");
    EXPECT_EQ (readLastRig()[keys::name].toString(), "AGUA PRIMERA");
    EXPECT_EQ (stored ("rigFile"), "");

    // 5. A product's own window, from inside the application (see ProductWindowUnderX).
    {
        const auto shots = juce::File::getCurrentWorkingDirectory().getChildFile ("window-test-output");
        auto inside = runSetting();
        inside.program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        inside.environment.set ("BRENOLA_WINDOW_SHOTS", shots.getFullPathName());
        const auto result =
            ProgramRun::run (inside, { "--gtest_filter=ProductWindowUnderX.*", "--gtest_also_run_disabled_tests" });
        EXPECT_EQ (result.exitCode, 0) << result.out << result.err;
        EXPECT_TRUE (result.out.contains ("[  PASSED  ] 1 test")) << result.out;
        EXPECT_TRUE (
            result.out.contains ("ZUNO WINDOW  native yes  close yes  minimise yes  zoom yes  edges resize no"))
            << result.out; // the stand-in's editor is not resizable
    }

    // 6. Without a display: one line on standard error and exit code 1.
    {
        const auto result = ProgramRun::run (runSetting (false), {});
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.out.isEmpty());
        EXPECT_EQ (juce::StringArray::fromLines (result.err.trim()).size(), 1) << result.err;
        EXPECT_TRUE (result.err.contains ("display"));
    }
}
} // namespace
