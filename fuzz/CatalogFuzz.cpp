// Feeds arbitrary bytes to a start as its plug-in list and scan marker (split at the first NUL
// byte). Besides the sanitizers it checks what a start promises (see CatalogCheck.h) and ends the
// run at the first promise broken. The files are written in a folder of its own under /dev/shm
// (HOME points there).
#include "fuzz/CatalogCheck.h"
#include "fuzz/FuzzHome.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    zuno::brenola::fuzzHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto* broken = zuno::brenola::checkCatalogBytes (data, size))
    {
        std::fprintf (stderr, "catalog fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
