// Feeds arbitrary MIDI bytes, in steps and bursts, through the framework's MIDI parser into the
// river's queue, with blocks between. Besides the sanitizers it checks what the river promises
// (see RiverCheck.h) and ends the run at the first promise broken.
#include "fuzz/RiverCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto* broken = zuno::brenola::checkRiverBytes (data, size))
    {
        std::fprintf (stderr, "river fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
