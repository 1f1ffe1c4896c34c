#include "app/SoundServer.h"

#include <csignal>
#include <unistd.h>

namespace zuno::brenola::test
{
SoundServer::SoundServer()
{
    const juce::File jackd ("/usr/bin/jackd"), jackWait ("/usr/bin/jack_wait");
    if (! jackd.existsAsFile() || ! jackWait.existsAsFile())
    {
        why = "jackd is not installed (scripts/setup installs it)";
        return;
    }

    static std::atomic<int> count { 0 };
    serverName = "brenola-" + juce::String ((int) getpid()) + "-" + juce::String (++count);

    ProgramRun::Setting setting;
    setting.program = jackd;
    setting.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    setting.folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto process = std::make_unique<ProgramRun> (
        setting, juce::StringArray { "-n", serverName, "-r", "-d", "dummy", "-r", "48000", "-p", "256" });

    // jack_wait comes back once the server takes clients.
    auto waiting = setting;
    waiting.program = jackWait;
    const auto ready = ProgramRun::run (waiting, { "-s", serverName, "-w", "-t", "20" });
    if (! ready.out.contains ("available"))
    {
        process->sendSignal (SIGTERM);
        why = "the JACK server did not start: " + process->finish (5000).err;
        return;
    }
    server = std::move (process);
}

SoundServer::~SoundServer()
{
    if (server == nullptr)
        return;
    server->sendSignal (SIGTERM);
    server->finish (5000);
}
} // namespace zuno::brenola::test
