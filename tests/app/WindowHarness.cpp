#include "app/WindowHarness.h"
#include "support/ViewPicture.h"

#include "app/InstanceLink.h"
#include "ui/look/Palette.h"
#include "ui/main/WindowScale.h"

#include <unistd.h>

namespace zuno::brenola::test
{
namespace
{
    // The processor time a process has used so far, in clock ticks (all its threads); -1 once it is
    // gone.
    long long processorTicks (int pid)
    {
        // Past the program's name in brackets (which may hold blanks), the fields from the third on:
        // utime and stime are the 14th and 15th.
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields =
            juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() < 13)
            return -1;
        return fields[11].getLargeIntValue() + fields[12].getLargeIntValue();
    }

    // Whether a thread of a process waits on the disk (a busy machine's disk is slow, not stuck).
    bool waitsOnDisk (int pid)
    {
        for (const auto& task :
             juce::File ("/proc/" + juce::String (pid) + "/task")
                 .findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (task.getChildFile ("stat")
                    .loadFileAsString()
                    .fromLastOccurrenceOf (")", false, false)
                    .trim()
                    .startsWith ("D"))
                return true;
        return false;
    }
} // namespace

juce::String WindowHarness::threadsOf (int pid)
{
    juce::String said;
    for (const auto& task :
         juce::File ("/proc/" + juce::String (pid) + "/task")
             .findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        said << task.getFileName() << "  " << task.getChildFile ("comm").loadFileAsString().trim() << "  "
             << task.getChildFile ("stat")
                    .loadFileAsString()
                    .fromLastOccurrenceOf (")", false, false)
                    .trim()
                    .upToFirstOccurrenceOf (" ", false, false)
             << "  " << task.getChildFile ("wchan").loadFileAsString() << "\n";
    // gdb is given a minute: it can hang on a process that is stopped.
    const juce::File gdb ("/usr/bin/gdb"), timeout ("/usr/bin/timeout");
    juce::ChildProcess stacks;
    if (gdb.existsAsFile() && timeout.existsAsFile()
        && stacks.start (juce::StringArray { timeout.getFullPathName(), "60", gdb.getFullPathName(), "-p",
                                             juce::String (pid), "-batch", "-nx", "-ex", "thread apply all bt 25" },
                         juce::ChildProcess::wantStdOut))
        said << stacks.readAllProcessOutput();
    return said;
}

void WindowHarness::SetUp()
{
    if (! ProgramRun::programWasBuilt() || ! ProductHome::productsWereBuilt())
        GTEST_SKIP() << "the program or the stand-in products were not built";
    if (needsDisplay())
    {
        display = std::make_unique<VirtualDisplay> (displaySize().x, displaySize().y);
        if (! display->running())
            GTEST_SKIP() << "no virtual display for the window tests: " << display->problem();
    }
    home = std::make_unique<ProductHome>();
    data = home->home().getChildFile (".config/Hylex/ZUNO BRENOLA");
    work = home->home().getChildFile ("work");
    work.createDirectory();
}

void WindowHarness::TearDown()
{
    if (program != nullptr)
        expectNoAssertions (program->errorSoFar());
    program.reset(); // killed by its process id if it still runs
    sound.reset();

    // The framework keeps its locks as files in /var/tmp; these were this home's.
    if (data != juce::File())
        for (const auto& name : { InstanceLink::lockName (data), InstanceLink::lockName (data) + " hand-over" })
            juce::File ("/var/tmp").getChildFile (name).deleteFile();
    home.reset();
    display.reset();
}

bool WindowHarness::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

ProgramRun::Setting WindowHarness::runSetting (bool withDisplay) const
{
    ProgramRun::Setting s;
    s.home = home->home();
    s.folder = work;
    s.fileSizeLimitKb = fileSizeLimitKb;
    s.display = withDisplay && display != nullptr ? display->name() : juce::String();
    s.environment.set ("ZUNO_WINDOW_CHECK", "1");
    s.environment.set ("ZUNO_STATUS_LOG", "1");
    if (sound != nullptr)
        s.environment.set ("JACK_DEFAULT_SERVER", sound->name());
    return s;
}

::testing::AssertionResult WindowHarness::startSound (int inputs)
{
    sound = std::make_unique<SoundServer> (inputs);
    if (sound->running())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << sound->problem();
}

juce::StringArray WindowHarness::statusLines() const
{
    // Standard error holds other programs' words too (the sound system's, the products'); the
    // program's status lines are the ones in its capitals-and-bars form (a path in one keeps its
    // own letters).
    juce::StringArray lines;
    if (program != nullptr)
        for (const auto& line : juce::StringArray::fromLines (program->errorSoFar()))
        {
            const auto words = line.upToFirstOccurrenceOf ("/", false, false);
            if (line.isNotEmpty() && words == words.toUpperCase() && (words == line || line.contains ("  |  ")))
                lines.add (line);
        }
    return lines;
}

bool WindowHarness::waitForStatus (const juce::String& text, int timeoutMs) const
{
    return waitUntil (
        [&] {
            for (const auto& line : statusLines())
                if (line.contains (text))
                    return true;
            return false;
        },
        timeoutMs);
}

::testing::AssertionResult WindowHarness::start (const juce::StringArray& arguments)
{
    if (program != nullptr)
        return ::testing::AssertionFailure() << "the program runs already";
    program = std::make_unique<ProgramRun> (runSetting(), arguments);

    // It says so once its main window is shown; the display knows it a moment later.
    if (const auto why = awaitMainWindowLine(); why.isNotEmpty())
    {
        const auto result = stop();
        return ::testing::AssertionFailure() << "no main window: " << why << "; it printed:\n"
                                             << result.out << result.err;
    }
    if (! waitUntil ([this] { return mainWindow().isNotEmpty(); }))
    {
        const auto threads = program->hasEnded() ? juce::String() : threadsOf (program->processId());
        const auto result = stop();
        return ::testing::AssertionFailure() << "the main window is not on the display; its threads:\n"
                                             << threads << "it printed:\n"
                                             << result.out << result.err;
    }
    return ::testing::AssertionSuccess();
}

juce::String WindowHarness::awaitMainWindowLine()
{
    // How long a start takes is the machine's (a sanitized build among parallel tests is slow to
    // start): the wait goes on while the program works towards its window, with the processor or
    // the disk. It ends when the program ends, when it has done neither for a long while (it waits
    // on something that does not come), or when it has used far more processor time than any
    // start needs (it spins).
    constexpr juce::uint32 stillMs = 20000;
    constexpr long long mostSeconds = 120;
    const auto pid = program->processId();
    const auto ticksPerSecond = (long long) sysconf (_SC_CLK_TCK);
    auto ticks = processorTicks (pid);
    auto movedAt = juce::Time::getMillisecondCounter();
    while (! program->waitForOutput ("ZUNO WINDOW  native yes", 1000))
    {
        if (program->hasEnded())
            return "it ended";
        const auto now = processorTicks (pid);
        if (now != ticks || waitsOnDisk (pid))
        {
            ticks = now;
            movedAt = juce::Time::getMillisecondCounter();
        }
        else if (juce::Time::getMillisecondCounter() - movedAt > stillMs)
        {
            return "it used neither the processor nor the disk for " + juce::String (stillMs / 1000)
                   + " s; its threads:\n" + threadsOf (pid);
        }
        if (ticks > mostSeconds * ticksPerSecond)
            return "it used " + juce::String (mostSeconds) + " s of processor time; its threads:\n" + threadsOf (pid);
    }
    return {};
}

ProgramRun::Result WindowHarness::stop (int signal)
{
    if (program == nullptr)
        return {};
    program->sendSignal (signal);
    return awaitEnd();
}

ProgramRun::Result WindowHarness::awaitEnd (int timeoutMs)
{
    if (program == nullptr)
        return {};
    auto result = program->finish (timeoutMs);
    program.reset();
    expectNoAssertions (result.err);
    mendSoundServerFiles (result.err);
    return result;
}

void WindowHarness::mendSoundServerFiles (const juce::String& printed) const
{
    // The sound server's library keeps a database of its own in shared memory, one for each user,
    // which its first user of all makes. Made by a program under a file-size limit, it is left
    // broken (the library says "Cannot open DB environment"), and from then on every user of the
    // library on the machine (servers, the program, the tools) waits many seconds on it at each
    // try. Taken away, it is made again whole by its next user.
    if (fileSizeLimitKb > 0 && printed.contains ("Cannot open DB environment"))
        juce::File ("/dev/shm/jack_db-" + juce::String ((int) getuid())).deleteRecursively();
}

float WindowHarness::armRec() const
{
    for (const auto x : { 724.0f, 848.0f })
    {
        click ({ x, 29.0f });
        if (waitForStatus ("REC  |  ARMED", 3000))
            return x;
    }
    return 0.0f;
}

ProgramRun::Result WindowHarness::runToEnd (const juce::StringArray& arguments, bool withDisplay) const
{
    auto result = ProgramRun::run (runSetting (withDisplay), arguments);
    expectNoAssertions (result.err);
    mendSoundServerFiles (result.err);
    return result;
}

juce::StringArray WindowHarness::assertionsIn (const juce::String& printed) const
{
    juce::StringArray found;
    const auto allowed = allowedAssertions();
    for (const auto& line : juce::StringArray::fromLines (printed))
    {
        const auto at = line.indexOf ("JUCE Assertion failure in ");
        if (at < 0)
            continue;
        const auto place = line.substring (at).fromFirstOccurrenceOf (" in ", false, false).trim();
        if (! allowed.contains (place))
            found.add (line.trim());
    }
    return found;
}

void WindowHarness::expectNoAssertions (const juce::String& printed) const
{
    const auto found = assertionsIn (printed);
    if (! found.isEmpty())
    {
        juce::StringArray distinct (found);
        distinct.removeDuplicates (false);
        ADD_FAILURE() << "the program hit the framework's assertions (" << found.size() << "):\n"
                      << distinct.joinIntoString ("\n");
    }
}

juce::String WindowHarness::mainWindow() const
{
    if (display == nullptr)
        return {};
    const auto found = display->run ({ "xdotool", "search", "--name", "^ZUNO BRENOLA$" });
    return juce::StringArray::fromLines (found.trim())[0].trim();
}

juce::Rectangle<int> WindowHarness::mainWindowBounds() const { return boundsOf (mainWindow()); }

juce::Rectangle<int> WindowHarness::boundsOf (const juce::String& window) const
{
    if (window.isEmpty())
        return {};
    // "X=..", "Y=..", "WIDTH=..", "HEIGHT=.." on lines of their own.
    juce::StringPairArray values;
    for (const auto& line :
         juce::StringArray::fromLines (display->run ({ "xdotool", "getwindowgeometry", "--shell", window })))
        values.set (line.upToFirstOccurrenceOf ("=", false, false).trim(),
                    line.fromFirstOccurrenceOf ("=", false, false).trim());
    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(),
             values["HEIGHT"].getIntValue() };
}

juce::Point<int> WindowHarness::onScreen (juce::Point<float> designPoint) const
{
    return onScreen (juce::Rectangle<float> (designPoint, designPoint)).getPosition();
}

juce::Rectangle<int> WindowHarness::onScreen (juce::Rectangle<float> designArea) const
{
    const auto window = mainWindowBounds().toFloat();
    const auto scale = juce::jmin (window.getWidth() / (float) designWidth, window.getHeight() / (float) designHeight);
    const auto origin =
        window.getCentre() - juce::Point<float> ((float) designWidth, (float) designHeight) * scale / 2.0f;
    return (designArea * scale + origin).toNearestInt();
}

void WindowHarness::resize (int width, int height) const
{
    display->run ({ "xdotool", "windowsize", mainWindow(), juce::String (width), juce::String (height) });
}

::testing::AssertionResult WindowHarness::showAtPercent (int percent) const
{
    display->run ({ "xdotool", "windowmove", mainWindow(), "0", "0" });
    const auto width = designWidth * percent / 100;
    resize (width, designHeight * percent / 100);
    if (waitUntil ([&] { return mainWindowBounds().getWidth() == width; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window stayed at " << mainWindowBounds().toString();
}

void WindowHarness::click (juce::Point<float> designPoint) const
{
    const auto at = onScreen (designPoint);
    display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "1" });
}

void WindowHarness::key (const juce::String& keys) const
{
    // Without a window manager nothing gives the window the keyboard: it takes it here. The keys
    // then go as a keyboard's would (in one call with the focus, xdotool would post them to the
    // window instead).
    display->run ({ "xdotool", "windowfocus", mainWindow() });
    juce::StringArray command { "xdotool", "key", "--delay", "20" };
    command.addTokens (keys, " ", {});
    command.removeEmptyStrings();
    display->run (command);
}

juce::String WindowHarness::windowNamed (const juce::String& title, int timeoutMs) const
{
    juce::String found;
    waitUntil (
        [&] {
            found = juce::StringArray::fromLines (
                        display->run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" }).trim())[0]
                        .trim();
            return found.isNotEmpty();
        },
        timeoutMs);
    return found;
}

juce::String WindowHarness::openedMenu() const
{
    const auto menu = windowNamed ("menu");
    if (menu.isNotEmpty())
        juce::Thread::sleep (300);
    return menu;
}

void WindowHarness::keyInto (const juce::String& window, const juce::String& keys) const
{
    display->run ({ "xdotool", "windowfocus", window });
    juce::StringArray command { "xdotool", "key", "--delay", "40" };
    command.addTokens (keys, " ", {});
    command.removeEmptyStrings();
    display->run (command);
}

void WindowHarness::typeInto (const juce::String& window, const juce::String& text) const
{
    display->run ({ "xdotool", "windowfocus", window });
    display->run ({ "xdotool", "type", "--delay", "30", text });
}

void WindowHarness::clickAt (juce::Point<int> screenPoint) const
{
    display->run ({ "xdotool", "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y), "click", "1" });
}

juce::Image WindowHarness::screenshot (const juce::String& name) const
{
    if (display == nullptr)
        return {};
    if (name.isEmpty())
        return display->grab();

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's names hold slashes ("Seeds/Suite.Test/seed1"): one file all the same.
    const auto file =
        (juce::String (test->test_suite_name()) + "." + test->name() + "-" + name + ".png").replaceCharacter ('/', '-');
    return display->screenshot (
        juce::File::getCurrentWorkingDirectory().getChildFile ("window-test-output").getChildFile (file));
}

juce::Image WindowHarness::picture (juce::Rectangle<float> designArea) const
{
    const auto area = onScreen (designArea);
    return display != nullptr && ! area.isEmpty() ? display->grab (area) : juce::Image();
}

juce::Image WindowHarness::restingPicture (juce::Rectangle<float> designArea) const
{
    juce::Image last;
    if (waitUntil ([&] {
            const auto first = picture (designArea);
            juce::Thread::sleep (150);
            last = picture (designArea);
            return samePicture (first, last);
        }))
        return last;
    return {};
}

bool WindowHarness::painted (juce::Rectangle<float> designArea) const
{
    const auto image = picture (designArea);
    if (! image.isValid())
        return false;

    // The page of the skin it starts with, as the main component takes it from the settings.
    juce::PropertiesFile settings (settingsFile(), {});
    const juce::ScopedValueSetter<int> skin (currentSkin, settings.getIntValue ("skin", 1) == 0 ? 0 : 1);
    const auto page = palette().colours[Palette::page];

    // The design's background runs from a little above to a little below the page colour.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto near = [&] (juce::Colour c) {
        return std::abs ((int) c.getRed() - (int) page.getRed()) <= 16
               && std::abs ((int) c.getGreen() - (int) page.getGreen()) <= 16
               && std::abs ((int) c.getBlue() - (int) page.getBlue()) <= 16;
    };
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (near (pixels.getPixelColour (x, y)))
                return true;
    return false;
}

bool WindowHarness::samePicture (const juce::Image& a, const juce::Image& b) { return test::samePicture (a, b); }

juce::ValueTree WindowHarness::lastRig() const
{
    auto xml = juce::parseXML (lastRigFile().loadFileAsString());
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::String WindowHarness::stored (const juce::String& key) const
{
    juce::PropertiesFile settings (settingsFile(), {});
    return settings.getValue (key);
}

void WindowHarness::store (const juce::String& key, const juce::var& value) const
{
    juce::PropertiesFile settings (settingsFile(), {});
    settings.setValue (key, value);
    ASSERT_TRUE (settings.saveIfNeeded()) << settingsFile().getFullPathName();
}
} // namespace zuno::brenola::test
