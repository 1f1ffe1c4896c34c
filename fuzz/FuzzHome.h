#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>
#endif

namespace zuno::brenola
{
#if __has_include(<alsa/asoundlib.h>)
inline void dropAlsaError (const char*, int, const char*, int, const char*, ...) {}
#endif

// For a fuzz target that reads the program's own files: HOME at a folder of its own in memory
// (/dev/shm, else the temporary folder), named on standard error. The fuzzer ends without running
// exit handlers, so the folder stays: after a finding it holds the files as the finding left them.
// Remove /dev/shm/brenola-fuzz-* when done. The sound system's own error lines (no MIDI sequencer
// here) are left unsaid.
inline void fuzzHome()
{
    static std::string home;
    for (const char* base : { "/dev/shm", "/tmp" })
    {
        std::string pattern = std::string (base) + "/brenola-fuzz-XXXXXX";
        if (mkdtemp (pattern.data()) != nullptr)
        {
            home = pattern;
            break;
        }
    }
    if (home.empty())
        std::abort();
    setenv ("HOME", home.c_str(), 1);
    std::fprintf (stderr, "HOME is %s\n", home.c_str());
#if __has_include(<alsa/asoundlib.h>)
    snd_lib_error_set_handler (&dropAlsaError);
#endif
}
} // namespace zuno::brenola
