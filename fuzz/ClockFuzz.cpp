// Feeds any stream of MIDI clock, Start, Stop, Continue and song positions, at any times, to the
// clock follower, with blocks between. Besides the sanitizers it checks what the follower
// promises (see ClockCheck.h) and ends the run at the first promise broken.
#include "fuzz/ClockCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto* broken = zuno::brenola::checkClockBytes (data, size))
    {
        std::fprintf (stderr, "clock fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
