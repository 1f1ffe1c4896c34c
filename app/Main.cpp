#include "app/BrenolaApplication.h"

#if JUCE_WINDOWS
START_JUCE_APPLICATION (BrenolaApplication)
#else
#include <csignal>

JUCE_CREATE_APPLICATION_DEFINE (BrenolaApplication)

// The framework's own entry point, with one thing first: a file that reaches the system's size
// limit (ulimit -f) would end the program with SIGXFSZ in the middle of a write, with the session
// unsaved and a temporary left behind. Ignored, the write fails with EFBIG instead, and every
// writer says so as it does for a full disk. The window and the command line both start here.
int main (int argc, char* argv[])
{
#ifdef SIGXFSZ
    std::signal (SIGXFSZ, SIG_IGN);
#endif
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
#endif
