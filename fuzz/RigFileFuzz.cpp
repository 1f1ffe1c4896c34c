// Feeds arbitrary bytes to the rig file reader. Besides the sanitizers it checks what the
// reader promises (see RigFileCheck.h) and ends the run at the first promise broken.
#include "fuzz/RigFileCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto* broken = zuno::brenola::checkRigFileBytes (data, size))
    {
        std::fprintf (stderr, "rig file fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
