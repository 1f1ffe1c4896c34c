// Feeds arbitrary bytes to the path taking as a path, on a small tree of links, files and folders,
// and compares its answer with the system's (see PathCheck.h); ends the run at the first
// difference. The tree is made in a folder of its own under /dev/shm.
#include "fuzz/PathCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto* broken = zuno::brenola::checkPathBytes (data, size))
    {
        std::fprintf (stderr, "path fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
