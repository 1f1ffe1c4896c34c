#pragma once

#include "cli/ProgramRun.h"

#include <csignal>
#include <memory>

namespace zuno::brenola::test
{
// A JACK server of the test's own on a dummy device (48 kHz, 256 frames), so that the program
// plays for real without a sound card: the transport runs, meters move, takes record. Each has
// its own server name (a program finds it through JACK_DEFAULT_SERVER), so parallel tests never
// share one. It goes with the object, asked to end by its process id and killed if it does not.
class SoundServer
{
public:
    // Its device has two outputs and this many inputs.
    explicit SoundServer (int inputs = 2);
    ~SoundServer();

    bool running() const { return server != nullptr; }
    juce::String problem() const { return why; }
    juce::String name() const { return serverName; }

    // Ends the server with a signal (SIGTERM as `kill` does; SIGKILL or SIGSEGV end it outright,
    // its leftovers cleared by its next start under the same name) and waits for its end; starts
    // it again under its name, with as many inputs as before or the number given.
    void end (int signal = SIGTERM);
    bool startAgain (int newInputs = -1);

private:
    void start();

    std::unique_ptr<ProgramRun> server;
    juce::String serverName, why;
    int inputs = 2;

    JUCE_DECLARE_NON_COPYABLE (SoundServer)
};
} // namespace zuno::brenola::test
