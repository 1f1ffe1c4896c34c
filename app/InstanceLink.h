#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace zuno::brenola
{
// One windowed instance per user. The first windowed start holds a lock named after the user's
// data folder and listens on a named pipe in that folder; a later windowed start sends its
// command line through the pipe and ends. Runs without a window never take part.
class InstanceLink : private juce::InterprocessConnection, private juce::Timer
{
public:
    enum class Start
    {
        first,      // this is the only windowed instance; it now listens
        handedOver, // another one runs and has the command line
        noAnswer    // another one holds the lock but took nothing in time
    };

    explicit InstanceLink (const juce::File& folder);
    ~InstanceLink() override;

    // Decides, at a windowed start, whether this instance runs or hands its command line (as it
    // came; relative paths are made absolute from the working folder) to the running one.
    Start start (const juce::String& commandLine, int timeoutMs = 10000);

    // Called on the message thread with each command line handed over to this instance.
    std::function<void (const juce::String&)> onCommandLine;

    // The command line with every argument that is not an option ("-...") made an absolute path
    // from the folder; an argument with a blank in it is quoted.
    static juce::String withAbsolutePaths (const juce::String& commandLine, const juce::File& folder);

    // The lock's name for a data folder: the program's name and a hash of the folder's path.
    static juce::String lockName (const juce::File& dataFolder);

private:
    bool listen();
    bool send (const juce::String& commandLine, int timeoutMs);
    juce::String pipePath() const;

    void connectionMade() override {}
    void connectionLost() override {}
    void timerCallback() override;
    void messageReceived (const juce::MemoryBlock& message) override;

    juce::File folder;
    juce::InterProcessLock lock;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (InstanceLink)
};
} // namespace zuno::brenola
