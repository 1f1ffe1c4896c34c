#pragma once

#include <juce_core/juce_core.h>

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
// (/dev/shm, else the temporary folder), removed at the exit, and the sound system's own error
// lines (no MIDI sequencer here) left unsaid.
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
    std::atexit ([] { juce::File (juce::String::fromUTF8 (home.c_str())).deleteRecursively(); });
#if __has_include(<alsa/asoundlib.h>)
    snd_lib_error_set_handler (&dropAlsaError);
#endif
}
} // namespace zuno::brenola
