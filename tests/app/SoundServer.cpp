#include "app/SoundServer.h"

#include <csignal>
#include <unistd.h>

namespace zuno::brenola::test
{
SoundServer::SoundServer (int ins) : inputs (ins)
{
    static std::atomic<int> count { 0 };
    serverName = "brenola-" + juce::String ((int) getpid()) + "-" + juce::String (++count);
    start();
}

void SoundServer::start()
{
    const juce::File jackd ("/usr/bin/jackd"), jackWait ("/usr/bin/jack_wait");
    if (! jackd.existsAsFile() || ! jackWait.existsAsFile())
    {
        why = "jackd is not installed (scripts/setup installs it)";
        return;
    }

    ProgramRun::Setting setting;
    setting.program = jackd;
    setting.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    setting.folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // JACK keeps at most eight servers on a machine: when parallel tests hold them all, this one
    // waits for one of them to end.
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;
    for (;;)
    {
        auto process = std::make_unique<ProgramRun> (setting, juce::StringArray { "-n", serverName, "-r", "-d", "dummy",
                                                                                  "-r", "48000", "-p", "256", "-C",
                                                                                  juce::String (inputs), "-P", "2" });

        // jack_wait comes back once the server takes clients; between its tries, a server that
        // could not open has said so.
        auto waiting = setting;
        waiting.program = jackWait;
        bool ready = false;
        for (int second = 0; second < 20 && ! ready && ! process->errorSoFar().contains ("Failed to open server");
             ++second)
            ready = ProgramRun::run (waiting, { "-s", serverName, "-w", "-t", "1" }).out.contains ("available");
        if (ready)
        {
            server = std::move (process);
            return;
        }
        process->sendSignal (SIGTERM);
        const auto err = process->finish (5000).err;
        if (! err.contains ("Too many servers") || juce::Time::getMillisecondCounter() > giveUp)
        {
            why = "the JACK server did not start: " + err
                  + (err.contains ("Too many servers")
                         ? "(servers killed outright stay listed until /dev/shm/jack-shm-registry is removed)"
                         : "");
            return;
        }
        juce::Thread::sleep (500);
    }
}

SoundServer::~SoundServer() { end(); }

void SoundServer::end (int signal)
{
    if (server == nullptr)
        return;
    // SIGTERM leaves time enough to leave JACK's list of servers, which a server killed outright
    // leaves only when one of its name starts again.
    server->sendSignal (signal);
    server->finish (30000);
    server.reset();
}

bool SoundServer::startAgain (int newInputs)
{
    end();
    why.clear();
    if (newInputs >= 0)
        inputs = newInputs;
    start();
    return running();
}
} // namespace zuno::brenola::test
