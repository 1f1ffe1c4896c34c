#include "app/WindowHarness.h"
#include "model/RigKeys.h"

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The end of a desktop session under the running program: the system asks it to end (SIGTERM at
// logout, SIGHUP as its terminal goes) and its X server goes a moment later, or both at once.
class DisplayLossWindowTest : public WindowHarness
{
protected:
    // One field of each stand-in product: every loaded product keeps a connection of its own to
    // the display, on a thread of its own.
    static juce::String everyProductRig (const juce::String& name)
    {
        static const std::pair<const char*, const char*> products[] {
            { "ZUNO VELDAN", "INSTRUMENT" }, { "ZUNO RUMA", "INSTRUMENT" }, { "ZUNO TOMRIX", "INSTRUMENT" },
            { "ZUNO FEVA", "MIDI" },         { "ZUNO SIVO", "EFFECT" },     { "ZUNO QUINTARO", "EFFECT" },
            { "ZUNO SOLVIN", "EFFECT" },     { "ZUNO KOLMER", "EFFECT" }
        };
        juce::String fields;
        int uid = 0;
        for (const auto& [product, kind] : products)
            fields << "<FIELD uid=\"" << juce::String::toHexString (++uid).paddedLeft ('0', 10) << "\" product=\""
                   << product << "\" format=\"VST3\" kind=\"" << kind << "\" on=\"1\" level=\"0.5\"/>";
        return "<RIG name=\"" + name + "\" tempo=\"100.0\"><FIELDS>" + fields + "</FIELDS></RIG>";
    }
};
} // namespace

// Each way, with a rig of every product handed over just before: one end, from the program,
// with exit code 0, and the handed-over rig saved as the last rig with every product's state.
TEST_F (DisplayLossWindowTest, TheRequestToEndAndTheDisplaysEndTogetherEndLikeAnyOtherEnd)
{
    ASSERT_EQ (ProductHome::builtProductNames().size(), 8);
    const struct
    {
        int signal, displayEndsAfterMs;
    } ends[] { { SIGTERM, 0 }, { SIGTERM, 10 }, { SIGTERM, 40 }, { SIGHUP, 0 }, { SIGHUP, 10 }, { SIGHUP, 40 } };

    for (int round = 0; round < 2; ++round)
        for (const auto& end : ends)
        {
            const auto name = "HANDED " + juce::String (round) + " " + juce::String (end.signal) + " "
                              + juce::String (end.displayEndsAfterMs);
            SCOPED_TRACE (name);
            if (display == nullptr)
                display = std::make_unique<VirtualDisplay> (displaySize().x, displaySize().y);
            ASSERT_TRUE (display->running()) << display->problem();
            ASSERT_TRUE (start());

            const auto handed = work.getChildFile (name + ".brenola");
            ASSERT_TRUE (handed.replaceWithText (everyProductRig (name)));
            ASSERT_EQ (runToEnd ({ handed.getFullPathName() }).exitCode, 0);
            ASSERT_TRUE (waitForStatus ("RIG  |  " + name + "  |  OPENED")) << statusLines().joinIntoString ("\n");
            juce::Thread::sleep (500); // at rest with it, as at the end of a session

            program->sendSignal (end.signal);
            juce::Thread::sleep (end.displayEndsAfterMs);
            display.reset(); // the X server ends

            const auto result = awaitEnd();
            EXPECT_EQ (result.signal, 0) << result.err;
            EXPECT_EQ (result.exitCode, 0) << result.err;
            EXPECT_FALSE (result.err.contains ("Sanitizer") || result.err.contains ("runtime error:")) << result.err;

            const auto rig = lastRig();
            EXPECT_EQ (rig[keys::name].toString(), name);
            const auto fields = rig.getChildWithName (keys::FIELDS);
            EXPECT_EQ (fields.getNumChildren(), 8);
            for (const auto& field : fields)
                EXPECT_TRUE (field[keys::state].toString().isNotEmpty()) << field[keys::product].toString();
            if (::testing::Test::HasFailure())
                return;
        }
}

namespace
{
// A thread that keeps one processor busy for as long as it lives, and a process (every thread it
// has now, and so those they start) put on that processor: the program then gets half of it.
class BusyProcessor
{
public:
    explicit BusyProcessor (int processor) : which (processor)
    {
        spinner = std::thread ([this] {
            cpu_set_t set;
            CPU_ZERO (&set);
            CPU_SET ((size_t) which, &set);
            pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
            while (! done.load (std::memory_order_relaxed))
            {
            }
        });
    }

    ~BusyProcessor()
    {
        done = true;
        spinner.join();
    }

    void share (int processId) const
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET ((size_t) which, &set);
        for (const auto& task : juce::File ("/proc/" + juce::String (processId) + "/task")
                                    .findChildFiles (juce::File::findDirectories, false))
            sched_setaffinity (task.getFileName().getIntValue(), sizeof (set), &set);
    }

private:
    int which;
    std::atomic<bool> done { false };
    std::thread spinner;
};
} // namespace

// A first start searches the plug-in folders (each product is loaded, and opens a connection of
// its own to the display on a thread of its own), and the X server ends at some moment of that
// search, with the program sharing its processor with a busy loop. Each time: an end from the
// program (no signal), no product left refused, and the next start knows all eight products.
// Run it with --gtest_repeat to measure it as a rate.
TEST_F (DisplayLossWindowTest, TheDisplayEndingDuringTheFirstSearchEndsInOrderAndRefusesNoProduct)
{
    const auto products = ProductHome::builtProductNames();
    ASSERT_EQ (products.size(), 8);
    const auto marker = dataFolder().getChildFile ("scanning.txt");
    const auto processors = (int) std::max (1u, std::thread::hardware_concurrency());

    juce::StringArray wrong;
    int runs = 0;
    for (int round = 0; round < 2; ++round)
        for (const auto afterMs : { 0, 10, 25, 40, 60, 80, 100, 130, 160, 200, 250 })
        {
            const auto run = "round " + juce::String (round) + ", the X server ended " + juce::String (afterMs)
                             + " ms after the marker";
            SCOPED_TRACE (run);
            ++runs;
            ASSERT_TRUE (! dataFolder().exists() || dataFolder().deleteRecursively());
            if (display == nullptr)
                display = std::make_unique<VirtualDisplay> (displaySize().x, displaySize().y);
            ASSERT_TRUE (display->running()) << display->problem();

            const BusyProcessor busy ((runs * 3) % processors);
            program = std::make_unique<ProgramRun> (runSetting(), juce::StringArray());
            busy.share (program->processId());
            // Looked for every millisecond: it is there only while a file is searched.
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;
            while (! marker.exists() && ! program->hasEnded() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
            ASSERT_TRUE (marker.exists()) << program->errorSoFar();
            busy.share (program->processId());
            juce::Thread::sleep (afterMs);
            display.reset(); // the X server ends

            const auto result = awaitEnd (60000);
            juce::StringArray why;
            if (result.signal != 0 || result.exitCode != 0)
                why.add ("signal " + juce::String (result.signal) + ", exit code " + juce::String (result.exitCode));
            if (marker.exists())
                why.add ("the marker names " + marker.loadFileAsString().trim());

            const auto next = runToEnd ({ "--list" }, false);
            for (const auto& product : products)
                if (! next.out.contains (product + "  |  "))
                    why.add ("the next start does not know " + product);
            if (next.err.contains ("skipping"))
                why.add (next.err.trim());

            if (! why.isEmpty())
                wrong.add (run + ": " + why.joinIntoString ("; ") + "\n" + result.err.getLastCharacters (600));
        }
    EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " of " << runs << " ends went wrong:\n"
                                  << wrong.joinIntoString ("\n");
}
