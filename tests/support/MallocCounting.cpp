// JUCE's containers (MidiBuffer, AudioBuffer, Array, HeapBlock) take their memory from malloc
// and realloc, not from operator new. Where the C library lets a program supply its own malloc,
// these report to the allocation counter too, so that a growing JUCE buffer on the audio
// thread is caught like any other allocation.
#include "support/AllocationCounter.h"

#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRENOLA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRENOLA_SANITIZED 1
#endif

#if defined(__GLIBC__) && ! defined(BRENOLA_SANITIZED)
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);

    void* malloc (size_t size) noexcept
    {
        zuno::brenola::test::AllocationCounter::noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        zuno::brenola::test::AllocationCounter::noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, size_t size) noexcept
    {
        zuno::brenola::test::AllocationCounter::noteAllocation();
        return __libc_realloc (block, size);
    }
}
#endif
