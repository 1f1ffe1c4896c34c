// Feeds arbitrary bytes, in pieces and at times the input chooses, to the reader of the instance
// pipe, as anything of the user's can write them into it. Besides the sanitizers it checks what
// the reader promises: no message longer than the largest, never more held than one message and
// the last piece, and a later start's message right after it all is heard once the reader's
// patience has passed, whatever came before.
#include "app/HandOverMessage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace
{
void broken (const char* promise)
{
    std::fprintf (stderr, "hand-over fuzz: %s\n", promise);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace zuno::brenola::handOver;
    Reader reader;
    std::uint32_t now = 0xfffff000u; // the millisecond counter wraps on the way
    size_t at = 0;
    while (at + 2 <= size)
    {
        const size_t length = data[at];
        now += 10u * data[at + 1];
        at += 2;
        const auto piece = length < size - at ? length : size - at;
        for (const auto& message : reader.take (reinterpret_cast<const char*> (data + at), piece, now))
            if (messageOf (message).size() > largestMessage)
                broken ("a message longer than the largest");
        at += piece;
        if (reader.holding() > headerBytes + largestMessage + 255)
            broken ("more held than one message and the last piece");
    }

    const Fields next { "0123456789abcdef", "/home/me/next.brenola" };
    const auto bytes = framed (next);
    bool heard = false;
    for (const auto& message : reader.take (bytes.data(), bytes.size(), now += 100))
        heard = heard || message == next;
    for (size_t waits = 0; ! heard && waits <= size + 2; ++waits)
        for (const auto& message : reader.take (nullptr, 0, now += patienceMs))
            heard = heard || message == next;
    if (! heard)
        broken ("the next start is not heard");
    return 0;
}
