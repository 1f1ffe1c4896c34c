#include "app/BrenolaApplication.h"
#include "app/CommandLine.h"

#if JUCE_WINDOWS
START_JUCE_APPLICATION (BrenolaApplication)
#else
#include <csignal>

JUCE_CREATE_APPLICATION_DEFINE (BrenolaApplication)

// The framework's own entry point, with one thing first: a file that reaches the system's size
// limit (ulimit -f) would end the program with SIGXFSZ in the middle of a write, with the session
// unsaved and a temporary left behind. Ignored, the write fails with EFBIG instead, and every
// writer says so as it does for a full disk. The window and the command line both start here.
//
// The arguments are kept as the system gives them, and the framework sees none: its text cannot
// hold every name the system can (it reads past the end of some bytes that are no UTF-8).
int main (int argc, char* argv[])
{
#ifdef SIGXFSZ
    std::signal (SIGXFSZ, SIG_IGN);
#endif
    zuno::brenola::keepArguments (argc, argv);
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc > 0 ? 1 : 0, const_cast<const char**> (argv));
}
#endif
