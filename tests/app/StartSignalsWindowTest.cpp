#include "app/BusyProcessor.h"
#include "app/WindowHarness.h"
#include "model/RigKeys.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The system's requests to end the program (SIGTERM at logout, SIGHUP as its terminal goes) while
// its window is still on its way, with the program on a processor it shares with a busy loop
// from its first moment.
class StartSignalsWindowTest : public WindowHarness
{
protected:
    static int processorFor (int run) { return (run * 3) % (int) std::max (1u, std::thread::hardware_concurrency()); }

    // A process's signals as the system has them now: those it catches ("SigCgt") or ignores
    // ("SigIgn").
    static juce::int64 signalMask (int processId, const char* mask)
    {
        const auto status = juce::File ("/proc/" + juce::String (processId) + "/status").loadFileAsString();
        return status.fromFirstOccurrenceOf (juce::String (mask) + ":", false, false)
            .upToFirstOccurrenceOf ("\n", false, false)
            .trim()
            .getHexValue64();
    }

    // Waits for the program's own code to begin: its main first of all ignores SIGXFSZ (a file
    // size limit is met as a full disk). Before it, the system's loader maps the program's
    // libraries (a few milliseconds, many more on a loaded machine; a sanitizer's runtime sets up
    // there too), and no program can take a signal there.
    static void waitForItsOwnCode (ProgramRun& starting)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while ((signalMask (starting.processId(), "SigIgn") & (1LL << (SIGXFSZ - 1))) == 0 && ! starting.hasEnded()
               && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    // What an end in order leaves in the data folder: no temporary of a write cut short; the last
    // rig, when there is one, the rig expected whole with its products' states; the settings, when
    // there are any, readable; and every product known to the next start (none refused as one
    // that took the program down).
    juce::StringArray whatIsWrong (const juce::String& rigName = "AGUA PRIMERA", int fieldCount = 2) const
    {
        juce::StringArray wrong;
        if (dataFolder().isDirectory())
            for (const auto& file : dataFolder().findChildFiles (juce::File::findFiles, false, ".*"))
                wrong.add ("left behind: " + file.getFileName());
        if (lastRigFile().exists())
        {
            const auto rig = lastRig();
            const auto fields = rig.getChildWithName (keys::FIELDS);
            if (rig[keys::name].toString() != rigName || fields.getNumChildren() != fieldCount)
                wrong.add ("the last rig is " + lastRigFile().loadFileAsString().substring (0, 200));
            for (const auto& field : fields)
                if (field[keys::state].toString().isEmpty())
                    wrong.add ("the last rig has no state for " + field[keys::product].toString());
        }
        if (settingsFile().exists() && juce::parseXML (settingsFile()) == nullptr)
            wrong.add ("the settings do not read: " + settingsFile().loadFileAsString().substring (0, 200));

        const auto next = runToEnd ({ "--list" }, false);
        for (const auto& product : ProductHome::builtProductNames())
            if (! next.out.contains (product + "  |  "))
                wrong.add ("the next start does not know " + product);
        return wrong;
    }

    // Runs one start on a busy processor and ends it with the signal; what went wrong, if anything.
    juce::StringArray endOne (int run, int signal, const std::function<void()>& wait)
    {
        const BusyProcessor busy (processorFor (run));
        auto setting = runSetting();
        setting.processor = busy.processor();
        program = std::make_unique<ProgramRun> (setting, juce::StringArray());
        wait();
        program->sendSignal (signal);
        const auto result = awaitEnd (60000);

        juce::StringArray why;
        if (result.signal != 0 || result.exitCode != 0)
            why.add ("signal " + juce::String (result.signal) + ", exit code " + juce::String (result.exitCode));
        if (result.err.contains ("Sanitizer") || result.err.contains ("runtime error:"))
            why.add ("a sanitizer's report");
        if (! why.isEmpty())
            why.add (result.err.getLastCharacters (600));
        return why;
    }
};
} // namespace

// SIGTERM and SIGHUP at moments from the beginning of the program's own code to its window, each
// on a first start (it searches the plug-in folders) and on a later one (it reads the last rig
// and its products): each time an end from the program itself with exit code 0, and nothing lost
// or half written.
TEST_F (StartSignalsWindowTest, AnEndAskedAtAnyMomentOfTheStartEndsInOrder)
{
    ASSERT_EQ (ProductHome::builtProductNames().size(), 8);
    ASSERT_TRUE (startSound());

    juce::StringArray wrong;
    int runs = 0;
    for (const auto later : { false, true })
        for (const auto signal : { SIGTERM, SIGHUP })
            for (const auto afterMs : { 0, 100, 300, 600, 1000 })
            {
                const auto run = juce::String (later ? "a later start" : "a first start") + ", "
                                 + (signal == SIGTERM ? "SIGTERM" : "SIGHUP") + " " + juce::String (afterMs)
                                 + " ms into its own code";
                SCOPED_TRACE (run);
                if (! later)
                    ASSERT_TRUE (! dataFolder().exists() || dataFolder().deleteRecursively());
                else if (! lastRigFile().exists())
                {
                    // A later start has the first start's files: one run to its window makes them.
                    ASSERT_TRUE (start());
                    ASSERT_EQ (stop().exitCode, 0);
                }
                auto why = endOne (++runs, signal, [&] {
                    waitForItsOwnCode (*program);
                    juce::Thread::sleep (afterMs);
                });
                why.addArray (whatIsWrong());
                if (! why.isEmpty())
                    wrong.add (run + ": " + why.joinIntoString ("; "));
            }

    // A later start hands its rig over as soon as the start takes such hand-overs, and the end
    // comes right after: the start was told its rig is open, and it is kept as the last rig.
    for (const auto signal : { SIGTERM, SIGHUP })
    {
        const auto name = "HANDED " + juce::String (signal);
        const auto run = "a rig handed over, then " + juce::String (signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        SCOPED_TRACE (run);
        const auto handed = work.getChildFile (name + ".brenola");
        ASSERT_TRUE (handed.replaceWithText ("<RIG name=\"" + name + "\" tempo=\"90\"/>"));
        auto why = endOne (++runs, signal, [&] {
            const auto requests = dataFolder().getChildFile ("instance_in");
            EXPECT_TRUE (waitUntil ([&] { return requests.exists() || program->hasEnded(); }));
            const auto later = runToEnd ({ handed.getFullPathName() });
            EXPECT_EQ (later.exitCode, 0) << later.err;
        });
        why.addArray (whatIsWrong (name, 0));
        if (! why.isEmpty())
            wrong.add (run + ": " + why.joinIntoString ("; "));
    }
    EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " of " << runs << " ends went wrong:\n"
                                  << wrong.joinIntoString ("\n");
}

// Started as nohup starts it, the program outlives its terminal: a SIGHUP while it starts and one
// once its window is up change nothing; it still takes a rig handed over, and SIGTERM ends it.
TEST_F (StartSignalsWindowTest, ASigHupIgnoredWhenItStartedStaysIgnored)
{
    ASSERT_TRUE (startSound());
    auto setting = runSetting();
    setting.hangUpIgnored = true;
    program = std::make_unique<ProgramRun> (setting, juce::StringArray());
    juce::Thread::sleep (100);
    program->sendSignal (SIGHUP);
    ASSERT_TRUE (program->waitForOutput ("ZUNO WINDOW  native yes")) << program->errorSoFar();

    // The system's own account of it.
    ASSERT_NE (signalMask (program->processId(), "SigIgn") & (1LL << (SIGHUP - 1)), 0);

    program->sendSignal (SIGHUP);
    const auto handed = work.getChildFile ("After Hang Up.brenola");
    ASSERT_TRUE (handed.replaceWithText ("<RIG name=\"AFTER HANG UP\" tempo=\"90\"/>"));
    EXPECT_EQ (runToEnd ({ handed.getFullPathName() }).exitCode, 0);
    EXPECT_TRUE (waitForStatus ("RIG  |  AFTER HANG UP  |  OPENED")) << statusLines().joinIntoString ("\n");
    EXPECT_FALSE (program->hasEnded());

    const auto result = stop (SIGTERM);
    EXPECT_EQ (result.signal, 0);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (lastRig()[keys::name].toString(), "AFTER HANG UP");
}
