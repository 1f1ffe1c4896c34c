#include "app/InstanceLink.h"

#include "app/CommandLine.h"

namespace zuno::brenola
{
namespace
{
    constexpr juce::uint32 magic = 0x7a62726e; // marks each message on the pipe
    constexpr int largestCommandLine = 256 * 1024;

    // The sending end: it only writes.
    class Sender : public juce::InterprocessConnection
    {
    public:
        Sender() : juce::InterprocessConnection (false, magic) {}
        ~Sender() override { disconnect(); }

    private:
        void connectionMade() override {}
        void connectionLost() override {}
        void messageReceived (const juce::MemoryBlock&) override {}
    };
} // namespace

InstanceLink::InstanceLink (const juce::File& f)
    : juce::InterprocessConnection (true, magic), folder (f), lock (lockName (f))
{
}

InstanceLink::~InstanceLink()
{
    stopTimer();
    listening = false;
    disconnect(); // removes the pipe; the lock goes with the member, after it
}

juce::String InstanceLink::lockName (const juce::File& dataFolder)
{
    return "ZUNO BRENOLA " + juce::String::toHexString (dataFolder.getFullPathName().hashCode64());
}

juce::String InstanceLink::pipePath() const { return folder.getChildFile ("instance").getFullPathName(); }

InstanceLink::Start InstanceLink::start (const juce::String& commandLine, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    const auto message = withAbsolutePaths (commandLine, juce::File::getCurrentWorkingDirectory());
    for (;;)
    {
        // The running instance may be ending right now, or still be starting: the lock and the
        // pipe are tried in turn until one of them answers.
        if (lock.enter (0))
        {
            listen();
            return Start::first;
        }
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return Start::noAnswer;
        if (send (message, (int) juce::jmin<juce::uint32> (2000, deadline - now)))
            return Start::handedOver;
        juce::Thread::sleep (50);
    }
}

bool InstanceLink::listen()
{
    folder.createDirectory();
    listening = createPipe (pipePath(), -1, false);
    if (listening && ! isTimerRunning())
        startTimer (1000);
    return listening;
}

bool InstanceLink::send (const juce::String& commandLine, int timeoutMs)
{
    // Two later starts at once would mix their bytes in the pipe: they take turns.
    juce::InterProcessLock turn (lockName (folder) + " hand-over");
    if (! turn.enter (timeoutMs))
        return false;

    Sender sender;
    if (! sender.connectToPipe (pipePath(), timeoutMs))
        return false;
    const auto text = commandLine.toStdString();
    return sender.sendMessage (juce::MemoryBlock (text.data(), text.size()));
}

void InstanceLink::timerCallback()
{
    // Bytes on the pipe that are no message end the reading: listen afresh.
    if (listening && ! isConnected())
        listen();
}

void InstanceLink::messageReceived (const juce::MemoryBlock& message)
{
    if (message.getSize() > (size_t) largestCommandLine || ! onCommandLine)
        return;
    onCommandLine (juce::String::fromUTF8 (static_cast<const char*> (message.getData()), (int) message.getSize()));
}

juce::String InstanceLink::withAbsolutePaths (const juce::String& commandLine, const juce::File& here)
{
    juce::StringArray out;
    for (auto token : commandLineTokens (commandLine))
    {
        if (token.isEmpty())
            continue;
        if (! token.startsWith ("-"))
            token = here.getChildFile (token).getFullPathName();
        out.add (token.containsAnyOf (" \t\r\n") ? token.quoted() : token);
    }
    return out.joinIntoString (" ");
}
} // namespace zuno::brenola
