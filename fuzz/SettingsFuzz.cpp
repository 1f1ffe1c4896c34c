// Feeds arbitrary bytes to a start as settings.xml. Besides the sanitizers it checks what a start
// promises (see SettingsCheck.h) and ends the run at the first promise broken. The files are
// written in a folder of its own under /dev/shm (HOME points there).
#include "fuzz/FuzzHome.h"
#include "fuzz/SettingsCheck.h"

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
    if (const auto* broken = zuno::brenola::checkSettingsBytes (data, size))
    {
        std::fprintf (stderr, "settings fuzz: %s\n", broken);
        std::abort();
    }
    return 0;
}
