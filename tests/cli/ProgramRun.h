#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace zuno::brenola::test
{
// The built program, started as a user would start it from a shell: in a working folder of
// the test's choice, with HOME pointed at a throw-away home and no X display unless the test
// gives one. Its standard output and standard error are kept apart. (Started with POSIX calls: JUCE's child process
// drops empty arguments and mixes the two streams.)
class ProgramRun
{
public:
    struct Setting
    {
        juce::File home, folder;           // HOME and the working folder
        int fileSizeLimitKb = 0;           // above 0: a file cannot grow beyond it (ulimit -f; SIGXFSZ at its default)
        juce::String display;              // DISPLAY for it; empty: none
        juce::StringPairArray environment; // further variables for it
        juce::File program;                // another program to start instead (none: the built program)
        int processor = -1;                // 0 or above: it runs on that processor alone, from its first moment
        bool hangUpIgnored = false;        // it starts with SIGHUP ignored, as nohup starts a program
        juce::File output;                 // its standard output goes into this file (/dev/full) instead of the test
        bool outputClosed = false;         // it starts with its standard output closed
    };

    struct Result
    {
        juce::String out, err;          // as text: a byte that is no UTF-8 shows as "?"
        std::string outBytes, errBytes; // as the program wrote them
        int exitCode = -1;              // -1: it did not end by itself (a signal, or killed at the deadline)
        int signal = 0;                 // the signal that ended it (SIGKILL when it was killed at the deadline)
    };

    static bool programWasBuilt();
    static juce::File program();

    // Runs it to the end (killed after two minutes) and gives what it printed and its exit code.
    static Result run (const Setting& setting, const juce::StringArray& arguments);

    // Starts it and leaves it running: returns once it runs as the program (its execve is done).
    // Arguments given as bytes reach it as they are, also those that are no UTF-8.
    ProgramRun (const Setting& setting, const juce::StringArray& arguments);
    struct Bytes
    {
        std::vector<std::string> arguments;
    };
    ProgramRun (const Setting& setting, const Bytes& arguments);
    ~ProgramRun(); // kills it when it still runs

    // Reads standard output until it holds the text; false when the program ended first or the
    // time ran out.
    bool waitForOutput (const juce::String& text, int timeoutMs = 60000);

    // What it has written to standard error so far.
    juce::String errorSoFar() const { return errFile.getFile().loadFileAsString(); }

    // What it has written to standard output so far, read without waiting: a program that prints
    // a lot while it runs for long needs this now and then, or it stops on a full pipe.
    juce::String outputSoFar();

    // Whether it has ended, by itself or by a signal, without waiting; finish() then gives how.
    bool hasEnded();

    // Its process id while it runs.
    int processId() const { return pid; }

    // Sends what Ctrl-C in a terminal sends.
    void interrupt();

    // Sends it a signal (SIGTERM, SIGHUP, ...).
    void sendSignal (int signal);

    // Waits for the end, killing it after timeoutMs, and gives the whole result.
    Result finish (int timeoutMs = 120000);

private:
    bool readSome (int timeoutMs); // false at the end of the output or when nothing came in time

    juce::TemporaryFile errFile;
    int pid = -1;
    int outPipe = -1;
    bool ended = false; // it has ended and endStatus says how
    int endStatus = 0;
    juce::MemoryBlock out;

    JUCE_DECLARE_NON_COPYABLE (ProgramRun)
};
} // namespace zuno::brenola::test
