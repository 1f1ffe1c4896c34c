#pragma once

#include "app/CommandLine.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace zuno::brenola
{
// One windowed instance per user. The first windowed start holds a lock named after the user's
// data folder and listens on a named pipe in that folder; a later windowed start sends its
// arguments through the pipe, waits for the running one to say whether it took them, and ends.
// Runs without a window never take part.
class InstanceLink : private juce::Thread, private juce::AsyncUpdater
{
public:
    enum class Start
    {
        first,        // this is the only windowed instance; it now listens
        handedOver,   // another one runs and took the arguments
        ending,       // another one runs but is ending: it took nothing
        cannotListen, // another one runs but has no pipe: the data folder cannot be written
        noAnswer,     // another one holds the lock but answered nothing in time
        unusablePath, // another one runs, but a path among the arguments cannot be used (refused())
        tooMuch       // another one runs, but the arguments are more than one hand-over takes
    };

    explicit InstanceLink (const juce::File& folder);
    ~InstanceLink() override;

    // Decides, at a windowed start, whether this instance runs or hands its arguments (as the
    // system gave them; paths taken as the system takes them, from the working folder) to the
    // running one.
    Start start (const Arguments& arguments, int timeoutMs = 10000);

    // After Start::unusablePath: a line for each path that cannot be used, and why.
    const std::vector<std::string>& refused() const { return refusedPaths; }

    // Called on the message thread with the arguments of each later start this instance took.
    std::function<void (const Arguments&)> onCommandLine;

    // From here on later starts are told that this instance is ending, and take nothing; the
    // lock stays until the link goes. Gives the arguments taken before but not yet handed to
    // onCommandLine: their starts were told they were taken.
    std::vector<Arguments> stopTaking();

    // The arguments with every one that is not one of the program's own switches taken as a
    // path from the folder (takePath) and sent as the absolute path it resolves to; empty ones
    // are left out. A path that cannot be used is left out too, and said in `refused` (when
    // given).
    static Arguments withAbsolutePaths (const Arguments& arguments, const std::string& folder,
                                        std::vector<std::string>* refused = nullptr);

    // The bytes the arguments take in a hand-over's message (at most handOver::largestMessage).
    static size_t handOverBytes (const Arguments& arguments);

    // The lock's name for a data folder: the program's name and a hash of the folder's path.
    static juce::String lockName (const juce::File& dataFolder);

    // Whether a new file can be made in the folder (made first when it is missing): tried, since
    // permissions do not tell (the super-user, a read-only disk).
    static bool canWriteIn (const juce::File& folder);

    // The pipe a later start writes into: the running one reads it.
    juce::File requestPipe() const;

private:
    enum class Answer
    {
        taken,
        ending,
        none
    };

    bool listen();
    Answer send (const Arguments& arguments, juce::uint32 deadline);
    juce::String pipePath() const;

    void run() override; // reads the pipe, on its own thread
    void handleAsyncUpdate() override;
    void received (const std::vector<std::string>& fields); // on the pipe's thread
    void answer (const std::string& bytes);

    juce::File folder;
    juce::InterProcessLock lock;
    int requests = -1, answers = -1; // the pipe's two ends, while listening

    juce::CriticalSection takenLock;
    bool taking = true;           // false once the instance is ending
    std::vector<Arguments> taken; // taken, not yet handed to onCommandLine
    std::vector<std::string> refusedPaths;

    JUCE_DECLARE_NON_COPYABLE (InstanceLink)
};
} // namespace zuno::brenola
