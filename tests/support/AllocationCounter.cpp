/*
 * Replaces the program's global operator new and delete so that each allocation through them
 * reports to AllocationCounter, which counts it only while an AllocationCounter is alive and only
 * on the thread that made it. Constructing one clears the count, records the calling thread and
 * switches counting on; destroying one switches it off, and count reads the total. Every form of
 * new takes memory from malloc or aligned_alloc, so every form of delete gives it back with free.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace zuno::brenola::test
{
namespace
{
    std::atomic<bool> counting { false };
    std::atomic<long> allocations { 0 };
    std::atomic<std::thread::id> countedThread {};
} // namespace

AllocationCounter::AllocationCounter()
{
    // The count and thread are set before counting starts, so an allocation made in between can't
    // be counted against the thread of an earlier counter.
    allocations = 0;
    countedThread = std::this_thread::get_id();
    counting = true;
}

AllocationCounter::~AllocationCounter() { counting = false; }

long AllocationCounter::count() const { return allocations.load(); }

void AllocationCounter::noteAllocation()
{
    if (counting.load (std::memory_order_relaxed) && countedThread.load() == std::this_thread::get_id())
        ++allocations;
}
} // namespace zuno::brenola::test

void* operator new (std::size_t size)
{
    zuno::brenola::test::AllocationCounter::noteAllocation();
    // A request for 0 bytes asks malloc for 1, since malloc(0) may return null and that would be
    // taken for failure.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    zuno::brenola::test::AllocationCounter::noteAllocation();
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new (std::size_t size, std::align_val_t align)
{
    zuno::brenola::test::AllocationCounter::noteAllocation();
    const auto a = static_cast<std::size_t> (align);
    // aligned_alloc wants a size that is a whole multiple of the alignment: 40 bytes at 32 rounds
    // up to (40 + 31) / 32 * 32 = 64.
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

// The non-throwing forms too, or they would come from the runtime while their memory comes back
// through the forms here (std::stable_sort's buffer, for one).
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    zuno::brenola::test::AllocationCounter::noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    zuno::brenola::test::AllocationCounter::noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

// Forwards to the single form, so the allocation is counted once.
void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }

void* operator new (std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    zuno::brenola::test::AllocationCounter::noteAllocation();
    const auto a = static_cast<std::size_t> (align);
    return std::aligned_alloc (a, (size + a - 1) / a * a);
}

void* operator new[] (std::size_t size, std::align_val_t align, const std::nothrow_t& nothrow) noexcept
{
    return operator new (size, align, nothrow);
}

// Without sized deallocation (clang's default) <new> does not declare these three.
#ifndef __cpp_sized_deallocation
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

// free also gives back memory from aligned_alloc, so the aligned forms need nothing else.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
