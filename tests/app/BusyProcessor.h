#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace zuno::brenola::test
{
// A thread that keeps one processor busy for as long as it lives: a program started on that
// processor alone (ProgramRun::Setting::processor), or put there once it runs (share), gets half
// of it, as on a loaded machine.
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

    int processor() const { return which; }

    // Puts a running process on that processor: every thread it has now, and so those they start.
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

    BusyProcessor (const BusyProcessor&) = delete;
    BusyProcessor& operator= (const BusyProcessor&) = delete;
};
} // namespace zuno::brenola::test
