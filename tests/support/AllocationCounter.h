#pragma once

#include <atomic>
#include <thread>

#include <juce_core/juce_core.h>

namespace zuno::brenola::test
{
// Counts heap allocations made on one thread while a scope is open. The global operator new
// of the test program reports to it; nothing is counted while no scope is open.
class AllocationCounter
{
public:
    AllocationCounter();  // starts counting on the calling thread
    ~AllocationCounter(); // stops

    long count() const;

    static void noteAllocation();

private:
    JUCE_DECLARE_NON_COPYABLE (AllocationCounter)
};
} // namespace zuno::brenola::test
