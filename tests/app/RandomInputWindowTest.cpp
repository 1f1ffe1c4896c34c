#include "app/WindowHarness.h"
#include "app/XInput.h"
#include "catalog/Catalog.h"
#include "model/FactoryRigs.h"
#include "model/RigFile.h"
#include "model/RigModel.h"
#include "ui/main/WindowScale.h"

#include <algorithm>
#include <deque>
#include <iostream>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A quick, careless user at the real program, for about a minute a seed: clicks with every button,
// double-clicks, drags, wheel turns, keys and typed words, a few milliseconds apart, wherever the
// program's windows are (mostly the main window, its header keys and tabs above all, so that
// menus, docks and dialogs open often), and now and then a new size for the main window. Every
// few hundred actions the program is ended as at logout and started again on what it saved.
//
// Whatever it does, the program must not crash, hang, report a fault of memory or undefined
// behaviour, trip an assertion of the framework, or save a last rig that does not read back.
//
// BRENOLA_RANDOM_SECONDS sets the seconds of input a seed (60); BRENOLA_RANDOM_SEED runs that seed
// alone; BRENOLA_RANDOM_VERBOSE=1 prints each action as it goes. A seed replays the same actions;
// where they land depends on what the program shows then and on how fast it answers, so a replay
// meets a fault again often, not always.
int inputSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BRENOLA_RANDOM_SECONDS", {});
    return text.isEmpty() ? 60 : juce::jmax (1, text.getIntValue());
}

std::vector<juce::int64> seedsToRun()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BRENOLA_RANDOM_SEED", {}).trim();
    if (text.isNotEmpty())
        return { text.getLargeIntValue() };
    return { 1, 3, 5 }; // CAMPANARIO, NOCHE LARGA and TIERRA Y SAL to start on
}

// What the kernel counts of a thread of a process: nanoseconds on a processor, and waiting in a
// run queue for one that other threads held (/proc/PID/task/TID/schedstat).
struct ThreadTimes
{
    juce::int64 running = 0, waiting = 0;
    bool known = false;
};

ThreadTimes threadTimes (int pid, int tid)
{
    const auto fields = juce::StringArray::fromTokens (
        juce::File ("/proc/" + juce::String (pid) + "/task/" + juce::String (tid) + "/schedstat").loadFileAsString(),
        false);
    if (fields.size() < 2)
        return {};
    return { fields[0].getLargeIntValue(), fields[1].getLargeIntValue(), true };
}

// The rig a seed starts on: one of the factory rigs, or NEW RIG after the last of them.
int startRigIndex (juce::int64 seed)
{
    const auto choices = (juce::int64) factory::rigs().size() + 1;
    return (int) (((seed % choices) + choices) % choices);
}

// Keys as X names them, some in combination.
const juce::StringArray namedKeys {
    "space",  "Return",       "Escape",       "Tab",          "shift+Tab", "Delete",       "BackSpace", "Left",
    "Right",  "Up",           "Down",         "Home",         "End",       "Prior",        "Next",      "ctrl+z",
    "ctrl+z", "ctrl+shift+z", "ctrl+y",       "ctrl+s",       "ctrl+s",    "ctrl+o",       "ctrl+1",    "ctrl+2",
    "ctrl+3", "ctrl+4",       "ctrl+shift+s", "ctrl+a",       "ctrl+c",    "ctrl+v",       "ctrl+x",    "KP_Add",
    "minus",  "period",       "F1",           "shift+Return", "alt+F4",    "ctrl+shift+3",
};

class RandomInputWindowTest : public WindowHarness, public ::testing::WithParamInterface<juce::int64>
{
protected:
    // Room for the main window at 175 %.
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; }

    // The framework's file browser makes a File of whatever is typed into its path box and asserts
    // when that is not an absolute path, then goes on with it as a path below the working folder.
    // A typing user gets there often; it is allowed here, by file and line, and nowhere else.
    juce::StringArray allowedAssertions() const override { return { "juce_File.cpp:207" }; }

    juce::int64 seed = 0;
    juce::String startRig;
    juce::Random random;      // the actions': one draw per action, whatever it does
    juce::Random probeRandom; // where the hang probe asks
    juce::Random endRandom;   // how many actions each run lasts
    std::unique_ptr<XInput> hands;
    unsigned long mainId = 0;

    int actions = 0, restarts = 0;
    juce::int64 inputMs = 0; // time spent giving input (restarts not counted)
    juce::uint32 runStarted = 0, nextProbe = 0, nextLook = 0;
    int slowdown = 0; // milliseconds more after each action while the program is slow to answer
    std::deque<juce::String> lastActions;
    bool failed = false;
    const bool verbose = juce::SystemStats::getEnvironmentVariable ("BRENOLA_RANDOM_VERBOSE", {}).isNotEmpty();

    static juce::uint32 now() { return juce::Time::getMillisecondCounter(); }

    void TearDown() override
    {
        hands.reset(); // before its display goes: Xlib ends a program whose display went away
        WindowHarness::TearDown();
    }

    void note (const juce::String& action)
    {
        lastActions.push_back (juce::String ((double) (now() - runStarted) / 1000.0, 3) + " s  #"
                               + juce::String (actions) + "  " + action);
        while (lastActions.size() > 40)
            lastActions.pop_front();
        if (verbose)
            std::cout << lastActions.back() << std::endl;
    }

    // The start rig as the last rig of an earlier exit: a factory rig made with the products of
    // this home, as the program itself would make it, or an empty one.
    ::testing::AssertionResult writeStartRig()
    {
        const auto index = startRigIndex (seed);
        juce::ValueTree rig;
        if (index < (int) factory::rigs().size())
        {
            Catalog catalog;
            catalog.scan (false);
            rig = factory::rigs()[(size_t) index].build (catalog);
        }
        else
        {
            rig = makeRig ("NEW RIG");
        }
        startRig = rig[keys::name].toString();
        if (RigFile::write (rig, lastRigFile()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "cannot write " << lastRigFile().getFullPathName();
    }

    // After each start: the rig plays (its PLAY key is SPACE) and the probes begin.
    void beginRun()
    {
        runStarted = now();
        hands->letGo();
        for (const auto& w : hands->windows())
            if (w.title == "ZUNO BRENOLA")
                mainId = w.id;
        hands->focus (mainId);
        hands->press ("space");
        note ("PLAY: key space");
        nextProbe = now() + 1000;
        nextLook = now() + 3000;
        slowdown = 0;
    }

    // The failure, with what it takes to meet it again.
    void fail (const juce::String& what, const juce::String& printed)
    {
        failed = true;
        screenshot ("failure");
        juce::String report;
        report << what << "\n"
               << "seed " << seed << ", started on " << startRig << ", after " << actions << " actions and " << restarts
               << " restarts, " << juce::String ((double) inputMs / 1000.0, 1) << " s of input\n"
               << "replay: BRENOLA_RANDOM_SEED=" << seed
               << " BRENOLA_RANDOM_SECONDS=" << juce::jmin (inputSeconds(), (int) (inputMs / 1000) + 10) << " "
               << juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName()
               << " --gtest_filter='*RandomInputWindowTest*'\n"
               << "the last actions (seconds since the program started):\n";
        for (const auto& line : lastActions)
            report << "  " << line << "\n";
        report << "a picture of the display: window-test-output/, the test's name with -failure.png\n"
               << "what the program printed on standard error (from its first fault on, else its last lines):\n"
               << faultExcerpt (printed);
        ADD_FAILURE() << report;
    }

    // The first line of a sanitizer's report or of an assertion the test does not allow.
    juce::String firstFault (const juce::String& printed) const
    {
        for (const auto& line : juce::StringArray::fromLines (printed))
            if (line.contains ("AddressSanitizer") || line.contains ("LeakSanitizer")
                || line.contains ("runtime error:"))
                return line.trim();
        return assertionsIn (printed)[0];
    }

    juce::String faultExcerpt (const juce::String& printed) const
    {
        const auto lines = juce::StringArray::fromLines (printed);
        const auto fault = firstFault (printed);
        auto from = juce::jmax (0, lines.size() - 40);
        if (fault.isNotEmpty())
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains (fault))
                {
                    from = juce::jmax (0, i - 3);
                    break;
                }
        juce::StringArray shown;
        for (int i = from; i < juce::jmin (lines.size(), from + 80); ++i)
            shown.add ("  " + lines[i]);
        return shown.joinIntoString ("\n");
    }

    // Where the program's main thread stands now: its state, and its stack through the debugger
    // when one is installed, else the kernel's word for what it waits in and its kernel stack.
    juce::String mainThreadStack() const
    {
        if (program == nullptr)
            return {};
        const auto pid = juce::String (program->processId());
        const auto task = juce::File ("/proc/" + pid + "/task/" + pid);
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        juce::String report;
        report << "  state "
               << stat.fromLastOccurrenceOf (")", false, false).trim().upToFirstOccurrenceOf (" ", false, false)
               << " (R running or waiting for a processor, S asleep, D in the kernel, T stopped)\n";

        const juce::File gdb ("/usr/bin/gdb");
        juce::ChildProcess debugger;
        if (gdb.existsAsFile()
            && debugger.start ({ gdb.getFullPathName(), "-batch", "-nx", ProgramRun::program().getFullPathName(), "-p",
                                 pid, "-ex", "thread apply 1 bt" }))
        {
            // The debugger stops the program while it looks; it is given a minute.
            if (! debugger.waitForProcessToFinish (60000))
                debugger.kill();
            for (const auto& line : juce::StringArray::fromLines (debugger.readAllProcessOutput()))
                if (line.startsWith ("Thread ") || line.startsWith ("#"))
                    report << "  " << line.substring (0, 240) << "\n";
            return report;
        }
        report << "  (no debugger here) waits in: " << task.getChildFile ("wchan").loadFileAsString().trim() << "\n";
        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("stack").loadFileAsString()))
            if (line.isNotEmpty())
                report << "  " << line << "\n";
        return report;
    }

    // Checks while it runs: still there, no fault printed, the window answers. The question to
    // the window waits behind all input sent before, so asking every second also keeps the
    // input from running far ahead of a slow program; after a slow answer the input slows down.
    void checkRunning()
    {
        if (program->hasEnded())
        {
            const auto result = awaitEnd (5000);
            const auto fault = firstFault (result.err);
            return fail ("the program ended by itself: exit code " + juce::String (result.exitCode) + ", signal "
                             + juce::String (result.signal) + (fault.isNotEmpty() ? ": " + fault : juce::String()),
                         result.err);
        }
        if (now() >= nextLook)
        {
            program->outputSoFar();
            const auto printed = program->errorSoFar();
            if (const auto fault = firstFault (printed); fault.isNotEmpty())
                return fail ("the program reported a fault: " + fault, printed);
            nextLook = now() + 3000;
        }
        if (now() < nextProbe)
            return;

        // The window has 10 s of the program's own time to answer: the clock's time less what its
        // main thread spent waiting for a processor. A paint that a loaded machine makes slow runs
        // on; a thread that stands (waiting for a lock, asleep, stopped) or runs without end does
        // not.
        const auto asked = now();
        const auto pid = program->processId();
        auto first = threadTimes (pid, pid), last = first;
        double ownMs = 0.0;
        const auto answer = hands->repaints (mainId, probeRandom, [&] {
            if (const auto times = threadTimes (pid, pid); times.known)
            {
                if (! first.known) // counted from the first reading
                    first = times;
                last = times;
            }
            ownMs = (double) (now() - asked) - (double) (last.waiting - first.waiting) / 1.0e6;
            return ownMs < 10000.0;
        });
        const auto took = (int) (now() - asked);
        if (answer == XInput::Answer::silent)
        {
            if (program->hasEnded())
                return checkRunning();
            // Its stack now, while it stands; then another event, which the program ignores: one
            // that answers now runs, but had left the question unread all that time.
            const auto stack = mainThreadStack();
            const auto nudged = hands->paintsWhenNudged (3000) == XInput::Answer::painted;
            fail (juce::String ("the main window did not paint when asked, for 10 s of the program's own time (")
                      + juce::String ((double) took / 1000.0, 1) + " s on the clock; its main thread ran "
                      + juce::String ((double) (last.running - first.running) / 1.0e9, 1) + " s and waited "
                      + juce::String ((double) (last.waiting - first.waiting) / 1.0e9, 1) + " s for a processor), "
                      + (nudged ? "but did at once when another event came: an X event waited unread all that time"
                                : "nor when another event came: the program hangs, or leaves its X events unread")
                      + "; its main thread when the 10 s were up:\n" + stack,
                  program->errorSoFar());
            program->sendSignal (SIGKILL); // by its process id
            awaitEnd (10000);
            return;
        }
        if (answer == XInput::Answer::notAsked)
            note ("(no free point of the window to ask at)");
        else if (took > 1000)
            note ("(the window took " + juce::String (took) + " ms to answer, "
                  + juce::String (juce::roundToInt (ownMs)) + " ms of the program's own time)");
        if (answer == XInput::Answer::painted)
            slowdown = juce::jmin (100, took / 10);
        nextProbe = now() + 1000;
    }

    bool anotherWindowShowing() const
    {
        const auto shown = hands->windows();
        return std::any_of (shown.begin(), shown.end(),
                            [] (const XInput::Window& w) { return w.title != "ZUNO BRENOLA"; });
    }

    // Ends the program as at logout and checks the end and what it saved; then starts it again on
    // the same home when asked to.
    void restart (bool again)
    {
        hands->letGo();
        juce::StringArray open;
        for (const auto& w : hands->windows())
            if (w.title != "ZUNO BRENOLA")
                open.add ("\"" + w.title + "\"");
        note ("SIGTERM" + (open.isEmpty() ? juce::String() : " with " + open.joinIntoString (", ") + " open"));
        const auto asked = now();
        const auto result = stop();
        const auto fault = firstFault (result.err);
        if (result.exitCode != 0)
            return fail ((result.signal == SIGKILL && now() - asked >= 30000
                              ? juce::String ("SIGTERM did not end the program within 30 s")
                              : "SIGTERM did not end the program in order: exit code " + juce::String (result.exitCode)
                                    + ", signal " + juce::String (result.signal))
                             + (fault.isNotEmpty() ? ": " + fault : juce::String()),
                         result.err);
        if (fault.isNotEmpty())
            return fail ("the program reported a fault: " + fault, result.err);

        juce::ValueTree rig;
        juce::String error;
        if (! RigFile::read (lastRigFile(), rig, error))
            return fail ("the last rig it saved does not read back (" + error + "):\n"
                             + lastRigFile().loadFileAsString().substring (0, 2000),
                         result.err);
        if (! again)
            return;

        ++restarts;
        if (const auto started = start(); ! started)
            return fail (juce::String ("it did not start again: ") + started.message(), {});
        beginRun();
    }

    // A point of a window: of the main window, a point of its design, the header's keys and the
    // tabs more often than the rest.
    juce::Point<int> pointIn (const XInput::Window& w, bool isMain, juce::Random& step, juce::String& where) const
    {
        if (! isMain)
        {
            const juce::Point<int> at (w.bounds.getX() + step.nextInt (w.bounds.getWidth()),
                                       w.bounds.getY() + step.nextInt (w.bounds.getHeight()));
            where = "\"" + w.title + "\" " + at.toString();
            return at;
        }
        const auto band = step.nextInt (100);
        const auto design = band < 35 ? juce::Rectangle<float> (18.0f, 12.0f, 1144.0f, 34.0f) // header keys
                            : band < 50
                                ? juce::Rectangle<float> (18.0f, 66.0f, 1144.0f, 26.0f) // tabs, scenes
                                : juce::Rectangle<float> (0.0f, 0.0f, (float) designWidth, (float) designHeight);
        const juce::Point<float> point (design.getX() + step.nextFloat() * design.getWidth(),
                                        design.getY() + step.nextFloat() * design.getHeight());
        const auto window = w.bounds.toFloat();
        const auto scale =
            juce::jmin (window.getWidth() / (float) designWidth, window.getHeight() / (float) designHeight);
        const auto origin =
            window.getCentre() - juce::Point<float> ((float) designWidth, (float) designHeight) * scale / 2.0f;
        where = "main, design " + point.toInt().toString();
        return (point * scale + origin).toInt();
    }

    void pause (juce::Random& step, int from, int to) const
    {
        juce::Thread::sleep (from + step.nextInt (to - from + 1));
    }

    void click (int button, juce::Point<int> at, int times, juce::Random& step)
    {
        hands->moveTo (at);
        pause (step, 1, 4);
        for (int i = 0; i < times; ++i)
        {
            hands->button (button, true);
            pause (step, 2, 12);
            hands->button (button, false);
            pause (step, 8, 30);
        }
    }

    void act()
    {
        juce::Random step (random.nextInt64());
        const auto roll = step.nextInt (1000);
        const auto wantsOther = step.nextInt (100) < 55;
        const auto kind = step.nextInt (100);
        ++actions;

        const auto shown = hands->windows();
        const XInput::Window* mainShown = nullptr;
        std::vector<const XInput::Window*> others;
        for (const auto& w : shown)
        {
            if (w.title == "ZUNO BRENOLA")
                mainShown = &w;
            else
                others.push_back (&w);
        }
        if (mainShown == nullptr)
        {
            juce::StringArray titles;
            for (const auto& w : shown)
                titles.add ("\"" + w.title + "\" " + w.bounds.toString());
            note ("(no main window showing; showing: " + titles.joinIntoString (", ") + ")");
            juce::Thread::sleep (20);
            return;
        }
        mainId = mainShown->id;

        if (roll < 6)
        {
            // A new size from half to 1.75 times the design, mostly of the design's shape, kept on
            // the display.
            const auto percent = 50 + step.nextInt (126);
            const auto heightPercent = step.nextInt (100) < 70 ? percent : 50 + step.nextInt (126);
            const juce::Rectangle<int> size (designWidth * percent / 100, designHeight * heightPercent / 100);
            const auto room = displaySize() - juce::Point<int> (size.getWidth(), size.getHeight());
            const auto bounds = size.withPosition (step.nextInt (room.x + 1), step.nextInt (room.y + 1));
            hands->setBounds (mainShown->id, bounds);
            note ("resize the main window to " + bounds.toString());
            pause (step, 30, 80);
            return;
        }

        const auto* target = mainShown;
        if (wantsOther && ! others.empty())
            target = step.nextBool() ? others.back() : others[(size_t) step.nextInt ((int) others.size())];
        juce::String where;
        const auto at = pointIn (*target, target == mainShown, step, where);

        if (kind < 30)
        {
            note ("left click at " + where);
            click (1, at, 1, step);
        }
        else if (kind < 37)
        {
            note ("right click at " + where);
            click (3, at, 1, step);
        }
        else if (kind < 39)
        {
            note ("middle click at " + where);
            click (2, at, 1, step);
        }
        else if (kind < 47)
        {
            note ("double click at " + where);
            click (1, at, 2, step);
        }
        else if (kind < 59)
        {
            const auto button = step.nextInt (10) < 9 ? 1 : 3;
            const auto moves = 2 + step.nextInt (7);
            juce::String path;
            hands->moveTo (at);
            pause (step, 1, 4);
            hands->button (button, true);
            auto p = at;
            for (int i = 0; i < moves; ++i)
            {
                pause (step, 6, 20);
                p = juce::Point<int> (juce::jlimit (0, displaySize().x - 1, p.x + step.nextInt (301) - 150),
                                      juce::jlimit (0, displaySize().y - 1, p.y + step.nextInt (301) - 150));
                hands->moveTo (p);
                path << " " << p.toString();
            }
            pause (step, 4, 20);
            hands->button (button, false);
            note ("drag with button " + juce::String (button) + " from " + where + " through the display's" + path);
        }
        else if (kind < 65)
        {
            const auto up = step.nextBool();
            const auto turns = 1 + step.nextInt (5);
            note (juce::String ("wheel ") + (up ? "up " : "down ") + juce::String (turns) + " at " + where);
            hands->moveTo (at);
            for (int i = 0; i < turns; ++i)
            {
                pause (step, 1, 6);
                hands->button (up ? 4 : 5, true);
                hands->button (up ? 4 : 5, false);
            }
        }
        else if (kind < 69)
        {
            note ("move to " + where);
            hands->moveTo (at);
            pause (step, 20, 300);
        }
        else if (kind < 93)
        {
            const auto which = step.nextInt (100);
            const auto key = which < 60   ? namedKeys[step.nextInt (namedKeys.size())]
                             : which < 85 ? juce::String::charToString ((juce::juce_wchar) ('a' + step.nextInt (26)))
                                          : juce::String (step.nextInt (10));
            note ("key " + key + " into "
                  + (target == mainShown ? juce::String ("main") : "\"" + target->title + "\""));
            hands->focus (target->id);
            hands->press (key);
        }
        else
        {
            juce::String word;
            if (step.nextInt (100) < 15)
                word = "..";
            else
                for (int i = 1 + step.nextInt (8); --i >= 0;)
                {
                    const auto c = step.nextInt (40);
                    word += c < 26   ? juce::String::charToString ((juce::juce_wchar) ('a' + c))
                            : c < 36 ? juce::String (c - 26)
                            : c < 38 ? juce::String (" ")
                                     : juce::String::charToString ((juce::juce_wchar) ('A' + step.nextInt (26)));
                }
            const auto enter = step.nextInt (100) < 40;
            note ("type \"" + word + "\"" + (enter ? " and Return" : "") + " into "
                  + (target == mainShown ? juce::String ("main") : "\"" + target->title + "\""));
            hands->focus (target->id);
            hands->type (word);
            if (enter)
                hands->press ("Return");
        }
        pause (step, 3, 15);
        juce::Thread::sleep (slowdown);
    }
};

TEST_P (RandomInputWindowTest, AQuickCarelessUserBreaksNothing)
{
    seed = GetParam();
    random.setSeed (seed);
    probeRandom.setSeed (seed * 7919 + 1);
    endRandom.setSeed (seed * 104729 + 2);
    ASSERT_TRUE (writeStartRig());
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    hands = std::make_unique<XInput> (display->name());
    ASSERT_TRUE (hands->ready()) << hands->problem();
    beginRun();

    const auto began = now();
    const auto seconds = inputSeconds();
    // A run lasts a few hundred actions; then the program is ended as soon as a menu or a dialog
    // (any window but the main one) is open, as a logout finds it, or 50 actions later anyway.
    auto untilRestart = 300 + endRandom.nextInt (201);
    while (! failed && inputMs < seconds * 1000)
    {
        const auto before = now();
        act();
        checkRunning();
        inputMs += now() - before;
        if (! failed && --untilRestart <= 0 && (untilRestart <= -50 || anotherWindowShowing()))
        {
            restart (true);
            untilRestart = 300 + endRandom.nextInt (201);
        }
    }
    if (! failed)
        restart (false);
    std::cout << "seed " << seed << " on " << startRig << ": " << actions << " actions, " << restarts << " restarts, "
              << juce::String ((double) inputMs / 1000.0, 1) << " s of input, "
              << juce::String ((double) (now() - began) / 1000.0, 1) << " s in all" << std::endl;
}

std::string seedName (const ::testing::TestParamInfo<juce::int64>& param)
{
    return "seed" + std::to_string (param.param < 0 ? -param.param : param.param);
}

INSTANTIATE_TEST_SUITE_P (Seeds, RandomInputWindowTest, ::testing::ValuesIn (seedsToRun()), seedName);
} // namespace
