#include "ui/main/OutsideProgram.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
#endif

namespace zuno::brenola::outside
{
juce::File findOnPath (const juce::String& program)
{
    if (program.isEmpty() || program.containsChar ('/'))
        return {};
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath (folder) && juce::File (folder).getChildFile (program).existsAsFile())
            return juce::File (folder).getChildFile (program);
    return {};
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
    // Collects the child's exit whenever it comes, so that it never stays behind as a zombie.
    void reapLater (pid_t pid)
    {
        std::thread ([pid] {
            int status = 0;
            while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }).detach();
    }

    struct SpawnSetup
    {
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        bool made = false, ready = false;

        SpawnSetup()
        {
            if (posix_spawn_file_actions_init (&files) != 0)
                return;
            if (posix_spawnattr_init (&attributes) != 0)
            {
                posix_spawn_file_actions_destroy (&files);
                return;
            }
            made = true;

            // Standard input, output and error go to the null device; every other descriptor
            // (the display's connection, the sound server's, files, pipes) stays here.
            auto ok = posix_spawn_file_actions_addopen (&files, 0, "/dev/null", O_RDONLY, 0) == 0
                      && posix_spawn_file_actions_addopen (&files, 1, "/dev/null", O_WRONLY, 0) == 0
                      && posix_spawn_file_actions_addopen (&files, 2, "/dev/null", O_WRONLY, 0) == 0
                      && posix_spawn_file_actions_addclosefrom_np (&files, 3) == 0;

            // Signals as a fresh program has them: nothing blocked, nothing ignored that it
            // would expect to end it.
            sigset_t none, defaults;
            sigemptyset (&none);
            sigemptyset (&defaults);
            for (const auto s : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2 })
                sigaddset (&defaults, s);
            ok = ok && posix_spawnattr_setsigmask (&attributes, &none) == 0
                 && posix_spawnattr_setsigdefault (&attributes, &defaults) == 0
                 && posix_spawnattr_setflags (&attributes,
                                              POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID)
                        == 0;
            ready = ok;
        }

        ~SpawnSetup()
        {
            if (! made)
                return;
            posix_spawnattr_destroy (&attributes);
            posix_spawn_file_actions_destroy (&files);
        }

        SpawnSetup (const SpawnSetup&) = delete;
        SpawnSetup& operator= (const SpawnSetup&) = delete;
    };
} // namespace

bool start (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || ! juce::File::isAbsolutePath (arguments[0]))
        return false;

    std::vector<std::string> texts;
    for (const auto& a : arguments)
        texts.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& t : texts)
        argv.push_back (t.data());
    argv.push_back (nullptr);

    SpawnSetup setup;
    if (! setup.ready)
        return false;

    // The system's spawn waits until the program has replaced the child and reports a program
    // that cannot run (missing, not executable, no interpreter, not a program) as its result.
    pid_t pid = 0;
    if (posix_spawn (&pid, argv[0], &setup.files, &setup.attributes, argv.data(), environ) != 0)
        return false;
    reapLater (pid);
    return true;
}
#else
bool start (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    return ! arguments.isEmpty() && process.start (arguments, 0);
}
#endif
} // namespace zuno::brenola::outside
