#include "engine/Announcer.h"
#include "engine/PortWatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zuno::brenola
{
namespace
{
    TEST (Announcer, ListenersHearUntilTheyStopWhoeverGoesFirst)
    {
        Announcer announcer;
        std::vector<int> heard;
        Announcer::Listening second;
        auto first = announcer.listen ([&] {
            heard.push_back (1);
            second.stop(); // a listener stopping another in the round: that one is not called
        });
        second = announcer.listen ([&] { heard.push_back (2); });
        auto third = announcer.listen ([&] { heard.push_back (3); });
        announcer.announce();
        EXPECT_EQ (heard, (std::vector<int> { 1, 3 }));

        // Moved: the listening goes with its new owner; stopped by going out of scope.
        heard.clear();
        {
            auto moved = std::move (third);
            announcer.announce();
        }
        announcer.announce();
        EXPECT_EQ (heard, (std::vector<int> { 1, 3, 1 }));

        // The announcer may go first, and a listener may delete the announcer during its own round.
        auto gone = std::make_unique<Announcer>();
        auto late = gone->listen ([&] { gone.reset(); });
        gone->announce();
        EXPECT_EQ (gone, nullptr);
        late.stop();
    }

    struct ListedPorts : PortHub
    {
        juce::StringArray ins, outs;
        juce::String keysDevice = "k1"; // the identifier of "Keys"; the others are their names
        int reads = 0;
        Listing inputPorts() override
        {
            ++reads;
            return listing (ins);
        }
        Listing outputPorts() override { return listing (outs); }
        Listing listing (const juce::StringArray& names) const
        {
            Listing out { names, {} };
            for (const auto& name : names)
                out.identifiers.add (name == "Keys" ? keysDevice : name);
            return out;
        }
        void listen (const juce::StringArray&) override {}
        std::unique_ptr<Outlet::Sink> open (const juce::String&) override { return nullptr; }
    };

    TEST (PortWatch, ReadsTheSystemEveryHalfSecondAndSaysOnlyWhatChanged)
    {
        ListedPorts system;
        system.ins = { "Keys" };
        PortWatch watch (system);
        int told = 0;
        auto listening = watch.changes.listen ([&] { ++told; });

        watch.tick (1000); // never read yet: reads now
        EXPECT_EQ (watch.inputs(), juce::StringArray ({ "Keys" }));
        EXPECT_EQ (told, 1);

        system.outs = { "Synth" };
        const auto readsBefore = system.reads;
        watch.tick (juce::Time::getMillisecondCounter()); // right after its own read: nothing
        EXPECT_EQ (system.reads, readsBefore);
        EXPECT_TRUE (watch.read());
        EXPECT_EQ (watch.outputs(), juce::StringArray ({ "Synth" }));
        EXPECT_EQ (told, 2);
        EXPECT_FALSE (watch.read()); // the same lists: nothing said
        EXPECT_EQ (told, 2);
        watch.tick (juce::Time::getMillisecondCounter() + PortWatch::readEveryMs);
        EXPECT_EQ (system.reads, readsBefore + 3);

        // Unplugged and plugged back between two reads: the same name, another device. It is
        // said, and named as plugged back once.
        EXPECT_TRUE (watch.takeRepluggedInputs().isEmpty());
        system.keysDevice = "k2";
        EXPECT_TRUE (watch.read());
        EXPECT_EQ (told, 3);
        EXPECT_EQ (watch.takeRepluggedInputs(), juce::StringArray ({ "Keys" }));
        EXPECT_TRUE (watch.takeRepluggedInputs().isEmpty());
        EXPECT_TRUE (watch.takeRepluggedOutputs().isEmpty());
    }
} // namespace
} // namespace zuno::brenola
