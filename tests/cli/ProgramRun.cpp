/*
 * Runs a program as a child process for tests, with its own working folder, HOME, DISPLAY, extra
 * environment, file size limit and processor. Its standard output goes through a pipe, or to a
 * file, and its standard error goes to the file held by errFile. The constructor forks and execs,
 * then blocks until the child has exec'd or ended. Callers may then read output with waitForOutput
 * or outputSoFar, send signals, or poll hasEnded. Finally finish drains the output, waits until a
 * deadline, kills the child if it is still running, and turns the bytes into text; run does
 * construction and finish in one call.
 */
#include "cli/ProgramRun.h"

#include "model/GivenPath.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#endif
#include <string>
#include <vector>

extern char** environ;

namespace zuno::brenola::test
{
namespace
{
    // Texts kept alive for the child's argv and environment.
    struct CStrings
    {
        // Owns the strings that pointers points into. get must be called only after the last add,
        // because adding can move the strings' data.
        std::vector<std::string> texts;
        std::vector<char*> pointers;

        void add (const juce::String& text) { texts.push_back (text.toStdString()); }
        void add (std::string text) { texts.push_back (std::move (text)); }
        // Rebuilds pointers on each call and ends the array with nullptr, as execve expects for
        // argv and envp.
        char** get()
        {
            pointers.clear();
            for (auto& t : texts)
                pointers.push_back (t.data());
            pointers.push_back (nullptr);
            return pointers.data();
        }
    };

    // Gives -1 when the child did not exit normally, for example when it was ended by a signal.
    int exitCodeOf (int status) { return WIFEXITED (status) ? WEXITSTATUS (status) : -1; }

    // When frameworkCanHold rejects the bytes, each byte with its top bit set becomes '?', so only
    // ASCII reaches textOfBytes.
    juce::String textOf (std::string bytes)
    {
        if (! frameworkCanHold (bytes))
            for (auto& c : bytes)
                if ((static_cast<unsigned char> (c) & 0x80) != 0)
                    c = '?';
        return textOfBytes (bytes);
    }
} // namespace

bool ProgramRun::programWasBuilt() { return program().existsAsFile(); }

juce::File ProgramRun::program()
{
#ifdef BRENOLA_APP_PATH
    // The path is fixed at build time. Without the macro an empty File is returned, and
    // programWasBuilt then reports false.
    return juce::File (juce::String::fromUTF8 (BRENOLA_APP_PATH));
#else
    return {};
#endif
}

ProgramRun::Result ProgramRun::run (const Setting& setting, const juce::StringArray& arguments)
{
    ProgramRun running (setting, arguments);
    return running.finish();
}

namespace
{
    ProgramRun::Bytes bytesOf (const juce::StringArray& arguments)
    {
        ProgramRun::Bytes bytes;
        for (const auto& a : arguments)
            bytes.arguments.push_back (a.toStdString());
        return bytes;
    }
} // namespace

ProgramRun::ProgramRun (const Setting& setting, const juce::StringArray& arguments)
    : ProgramRun (setting, bytesOf (arguments))
{
}

ProgramRun::ProgramRun (const Setting& setting, const Bytes& bytes) : errFile (".txt")
{
    // Everything the child needs is made before the fork: after it, only plain system calls.
    const auto started = setting.program != juce::File() ? setting.program : program();
    CStrings argv, env;
    argv.add (started.getFullPathName());
    for (const auto& a : bytes.arguments)
        argv.add (a);
    // Prefixes of inherited entries to drop, so HOME, DISPLAY and each key of setting.environment
    // appear once, with the test's value. DISPLAY is dropped even when setting.display is empty,
    // which leaves the child with no DISPLAY at all.
    std::vector<std::string> replaced { "DISPLAY=", "HOME=" };
    for (const auto& name : setting.environment.getAllKeys())
        replaced.push_back (name.toStdString() + "=");
    for (auto** e = environ; *e != nullptr; ++e)
    {
        const std::string entry { *e };
        // rfind at position 0 is a prefix test. The trailing '=' keeps, for example, HOMEDIR= from
        // matching HOME=.
        if (std::none_of (replaced.begin(), replaced.end(),
                          [&] (const std::string& r) { return entry.rfind (r, 0) == 0; }))
            env.add (entry);
    }
    env.add ("HOME=" + setting.home.getFullPathName());
    if (setting.display.isNotEmpty())
        env.add ("DISPLAY=" + setting.display);
    for (const auto& name : setting.environment.getAllKeys())
        env.add (name + "=" + setting.environment[name]);

    const auto folder = setting.folder.getFullPathName().toStdString();
    const auto errPath = errFile.getFile().getFullPathName().toStdString();
    const auto exe = started.getFullPathName().toStdString();
    auto** args = argv.get();
    auto** envp = env.get();
    // Converts kilobytes to bytes: 64 gives 65536. Zero sets no limit in the child.
    const auto limit = (rlim_t) setting.fileSizeLimitKb * 1024;
    const auto outPath = setting.output.getFullPathName().toStdString();

    // execEnds is close-on-exec, so the child's write end closes only at a successful execve or at
    // the child's end.
    int pipeEnds[2], execEnds[2];
    if (pipe (pipeEnds) != 0)
        return;
    if (pipe2 (execEnds, O_CLOEXEC) != 0)
    {
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        return;
    }
    const int errFd = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // An empty output path leaves the child's standard output on the pipe.
    const int outFd = outPath.empty() ? -1 : open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid = fork();
    if (pid == 0)
    {
        dup2 (outFd >= 0 ? outFd : pipeEnds[1], STDOUT_FILENO);
        dup2 (errFd, STDERR_FILENO);
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        close (errFd);
        if (outFd >= 0)
            close (outFd);
        // With outputClosed the child starts with no standard output, so its writes there fail.
        if (setting.outputClosed)
            close (STDOUT_FILENO);
        close (execEnds[0]);

        // Signals as a shell leaves them (an ignored one would stay ignored through execve): a
        // write past the file size limit ends the program unless the program itself sees to it.
        struct sigaction plain
        {};
        plain.sa_handler = SIG_DFL;
        sigemptyset (&plain.sa_mask);
        for (const auto signal : { SIGINT, SIGXFSZ, SIGTERM, SIGHUP })
            sigaction (signal, &plain, nullptr);
        if (setting.hangUpIgnored)
        {
            plain.sa_handler = SIG_IGN;
            sigaction (SIGHUP, &plain, nullptr);
        }
        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
        // Asked to end when the test ends without ending it (a crash): a JACK server killed
        // outright stays in JACK's list of servers, which holds eight.
#ifdef __linux__
        prctl (PR_SET_PDEATHSIG, SIGTERM);
#endif

        // The limit applies to every file the program writes. With SIGXFSZ at its default, going
        // past the limit ends the program.
        if (limit > 0)
        {
            const rlimit fileSize { limit, limit };
            setrlimit (RLIMIT_FSIZE, &fileSize);
        }
#ifdef __linux__
        if (setting.processor >= 0)
        {
            cpu_set_t one;
            CPU_ZERO (&one);
            CPU_SET ((size_t) setting.processor, &one);
            // Pins the child to the single processor given.
            sched_setaffinity (0, sizeof (one), &one);
        }
#endif

        // If chdir or execve fails, _exit(127) ends the child without running the parent's exit
        // handlers in the copied process.
        if (chdir (folder.c_str()) == 0)
            execve (exe.c_str(), args, envp);
        _exit (127);
    }

    // The parent closes its copies of the write ends, so reading outPipe sees end of file once the
    // child closes its standard output.
    close (pipeEnds[1]);
    close (errFd);
    if (outFd >= 0)
        close (outFd);
    outPipe = pipeEnds[0];

    // The end of the child's copy of this pipe is its execve (or its end, when it failed).
    close (execEnds[1]);
    char none;
    // read returns 0 once every write end is closed. The loop retries only when a signal
    // interrupted the read.
    while (read (execEnds[0], &none, 1) < 0 && errno == EINTR)
    {
    }
    close (execEnds[0]);
}

ProgramRun::~ProgramRun()
{
    // A child still running is killed and reaped, so no zombie is left behind.
    if (pid > 0 && ! ended)
    {
        kill (pid, SIGKILL);
        int status = 0;
        waitpid (pid, &status, 0);
    }
    if (outPipe >= 0)
        close (outPipe);
}

// Returns false on timeout, on a poll error, or at end of file or a read error. End of file closes
// outPipe, so later calls return false at once.
bool ProgramRun::readSome (int timeoutMs)
{
    if (outPipe < 0)
        return false;
    pollfd p { outPipe, POLLIN, 0 };
    if (poll (&p, 1, timeoutMs) <= 0)
        return false;
    char buffer[4096];
    const auto n = read (outPipe, buffer, sizeof (buffer));
    if (n <= 0)
    {
        close (outPipe);
        outPipe = -1;
        return false;
    }
    out.append (buffer, (size_t) n);
    return true;
}

bool ProgramRun::waitForOutput (const juce::String& text, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! out.toString().contains (text))
    {
        const auto now = juce::Time::getMillisecondCounter();
        // The time left goes to readSome. Its false (timeout or end of file) ends the wait with
        // one last check of the text.
        if (now >= deadline || ! readSome ((int) (deadline - now)))
            return out.toString().contains (text);
    }
    return true;
}

juce::String ProgramRun::outputSoFar()
{
    // A timeout of 0 drains only what is ready now, without blocking.
    while (readSome (0))
    {
    }
    return juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getSize());
}

bool ProgramRun::hasEnded()
{
    if (pid <= 0 || ended)
        return true;
    // WNOHANG makes this a non-blocking check. Once the child is reaped, endStatus keeps its
    // status and ended stops further waitpid calls on that pid.
    ended = waitpid (pid, &endStatus, WNOHANG) == pid;
    return ended;
}

void ProgramRun::interrupt() { sendSignal (SIGINT); }

void ProgramRun::sendSignal (int signal)
{
    if (pid > 0 && ! ended)
        kill (pid, signal);
}

ProgramRun::Result ProgramRun::finish (int timeoutMs)
{
    Result result;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    const auto timeLeft = [deadline] { return juce::Time::getMillisecondCounter() < deadline; };
    // Reads until end of file or the deadline, then waits for the exit itself.
    while (outPipe >= 0 && timeLeft())
        readSome ((int) (deadline - juce::Time::getMillisecondCounter()));
    // Its standard output may have been elsewhere all along.
    while (! hasEnded() && timeLeft())
        juce::Thread::sleep (5);

    if (pid > 0)
    {
        auto status = endStatus;
        // A child still running at the deadline is killed and gets exitCode -1, with signal then
        // SIGKILL.
        const auto outOfTime = ! ended;
        if (outOfTime)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
        // For example, an exit with code 3 gives exitCode 3 and signal 0. A death by SIGTERM gives
        // exitCode -1 and signal 15.
        result.exitCode = outOfTime ? -1 : exitCodeOf (status);
        result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        ended = true;
        // With pid at -1, the destructor and sendSignal do nothing more.
        pid = -1;
    }

    result.outBytes.assign (static_cast<const char*> (out.getData()), out.getSize());
    juce::MemoryBlock err;
    // Standard error is read only after the child has ended or been killed, so the file holds
    // everything it wrote.
    errFile.getFile().loadFileAsData (err);
    result.errBytes.assign (static_cast<const char*> (err.getData()), err.getSize());
    result.out = textOf (result.outBytes);
    result.err = textOf (result.errBytes);
    return result;
}
} // namespace zuno::brenola::test
