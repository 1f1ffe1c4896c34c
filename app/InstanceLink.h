#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace zuno::brenola
{
// One windowed instance per user. The first windowed start holds a lock named after the user's
// data folder and listens on a named pipe in that folder; a later windowed start sends its
// arguments through the pipe, waits for the running one to say whether it took them, and ends.
// Runs without a window never take part.
class InstanceLink : private juce::InterprocessConnection, private juce::Timer, private juce::AsyncUpdater
{
public:
    enum class Start
    {
        first,        // this is the only windowed instance; it now listens
        handedOver,   // another one runs and took the arguments
        ending,       // another one runs but is ending: it took nothing
        cannotListen, // another one runs but has no pipe: the data folder cannot be written
        noAnswer      // another one holds the lock but answered nothing in time
    };

    explicit InstanceLink (const juce::File& folder);
    ~InstanceLink() override;

    // Decides, at a windowed start, whether this instance runs or hands its arguments (as the
    // system gave them; relative paths are made absolute from the working folder) to the running
    // one.
    Start start (const juce::StringArray& arguments, int timeoutMs = 10000);

    // Called on the message thread with the arguments of each later start this instance took.
    std::function<void (const juce::StringArray&)> onCommandLine;

    // From here on later starts are told that this instance is ending, and take nothing; the
    // lock stays until the link goes. Gives the arguments taken before but not yet handed to
    // onCommandLine: their starts were told they were taken.
    std::vector<juce::StringArray> stopTaking();

    // The arguments with every one that is not an option ("-...") made an absolute path from the
    // folder; empty ones are left out.
    static juce::StringArray withAbsolutePaths (const juce::StringArray& arguments, const juce::File& folder);

    // The lock's name for a data folder: the program's name and a hash of the folder's path.
    static juce::String lockName (const juce::File& dataFolder);

    // Whether a new file can be made in the folder (made first when it is missing): tried, since
    // permissions do not tell (the super-user, a read-only disk).
    static bool canWriteIn (const juce::File& folder);

private:
    enum class Answer
    {
        taken,
        ending,
        none
    };

    bool listen();
    Answer send (const juce::StringArray& arguments, juce::uint32 deadline);
    juce::String pipePath() const;

    void connectionMade() override {}
    void connectionLost() override {}
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void messageReceived (const juce::MemoryBlock& message) override; // on the pipe's own thread

    juce::File folder;
    juce::InterProcessLock lock;
    bool listening = false;

    juce::CriticalSection takenLock;
    bool taking = true;                   // false once the instance is ending
    std::vector<juce::StringArray> taken; // taken, not yet handed to onCommandLine

    JUCE_DECLARE_NON_COPYABLE (InstanceLink)
};
} // namespace zuno::brenola
