#include "app/BrenolaApplication.h"
#include "app/CommandLine.h"
#include "app/ShutdownSignals.h"

#if JUCE_WINDOWS
START_JUCE_APPLICATION (BrenolaApplication)
#else
#include <csignal>

JUCE_CREATE_APPLICATION_DEFINE (BrenolaApplication)

// The framework's own entry point, with a few things first.
//
// Standard input, output and error that the program was started without (closed) are opened on
// /dev/null, before anything opens a file that would take one of their numbers and then get what
// is printed.
//
// A windowed start catches the system's requests to end it (SIGTERM, SIGHUP) from its first
// moment: left at their default until the window's own code is reached, they would end the
// program outright while it starts. A run without a window leaves them as they are.
//
// A file that reaches the system's size limit (ulimit -f) would end the program with SIGXFSZ in
// the middle of a write, with the session unsaved and a temporary left behind. Ignored, the write
// fails with EFBIG instead, and every writer says so as it does for a full disk. The window and
// the command line both start here.
//
// The arguments are kept as the system gives them, and the framework sees none: its text cannot
// hold every name the system can (it reads past the end of some bytes that are no UTF-8).
int main (int argc, char* argv[])
{
    zuno::brenola::holdStandardStreams();
    zuno::brenola::keepArguments (argc, argv);
    if (! zuno::brenola::isHeadless (zuno::brenola::givenArguments()))
        zuno::brenola::ShutdownSignals::catchRequests();
#ifdef SIGXFSZ
    std::signal (SIGXFSZ, SIG_IGN);
#endif
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc > 0 ? 1 : 0, const_cast<const char**> (argv));
}
#endif
