#include "app/InstanceLink.h"

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    constexpr juce::uint32 magic = 0x7a62726e; // marks each message on the pipe
    constexpr int largestCommandLine = 256 * 1024;

    // A message is a few texts, each ended by the next one's zero byte: a later start sends its
    // request's id and then its arguments (which can hold anything but a zero byte); the running
    // one answers with the id and "taken" or "ending". The id keeps an answer meant for an
    // earlier start that gave up waiting from passing for this one's.
    juce::MemoryBlock messageOf (const juce::StringArray& fields)
    {
        juce::MemoryBlock block;
        for (int i = 0; i < fields.size(); ++i)
        {
            if (i > 0)
                block.append ("", 1);
            const auto text = fields[i].toStdString();
            block.append (text.data(), text.size());
        }
        return block;
    }

    juce::StringArray fieldsOf (const juce::MemoryBlock& message)
    {
        juce::StringArray fields;
        const auto* bytes = static_cast<const char*> (message.getData());
        size_t begin = 0;
        for (size_t i = 0; i <= message.getSize(); ++i)
            if (i == message.getSize() || bytes[i] == 0)
            {
                fields.add (juce::String::fromUTF8 (bytes + begin, (int) (i - begin)));
                begin = i + 1;
            }
        return fields;
    }

    constexpr auto answerTaken = "taken";
    constexpr auto answerEnding = "ending";

    // The answers come back through one pipe that every later start reads in turn, and that the
    // running instance keeps open. A start that lets go of its end wakes its own reader with a
    // byte written into that pipe (the framework's way), which stays there when the reader had
    // already stopped: read as the start of the next start's answer, it garbles every answer
    // after it. Nothing in the pipe before a request is sent is meant for anyone.
    void emptyAnswerPipe ([[maybe_unused]] const juce::String& path)
    {
#if ! JUCE_WINDOWS
        const auto pipe = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
        if (pipe < 0)
            return;
        struct stat about
        {};
        char left[256];
        if (::fstat (pipe, &about) == 0 && S_ISFIFO (about.st_mode))
            while (::read (pipe, left, sizeof (left)) > 0)
            {
            }
        ::close (pipe);
#endif
    }

    juce::uint32 now() { return juce::Time::getMillisecondCounter(); }
    int msLeft (juce::uint32 deadline) { return now() >= deadline ? 0 : (int) (deadline - now()); }

    // The sending end: it writes a request and waits for the answer to it, which comes in on the
    // connection's own thread (the message loop of a start that is still deciding does not run).
    class Sender : public juce::InterprocessConnection
    {
    public:
        explicit Sender (juce::String requestId)
            : juce::InterprocessConnection (false, magic), id (std::move (requestId))
        {
        }
        ~Sender() override { disconnect(); }

        // The answer to the request, or nothing when none came before the deadline.
        juce::String answer (juce::uint32 deadline)
        {
            for (;;)
            {
                {
                    const juce::ScopedLock sl (lock);
                    if (answered.isNotEmpty())
                        return answered;
                }
                if (msLeft (deadline) == 0 || ! isConnected())
                    return {};
                arrived.wait (juce::jmin (100, msLeft (deadline)));
            }
        }

    private:
        void connectionMade() override {}
        void connectionLost() override {}
        void messageReceived (const juce::MemoryBlock& message) override
        {
            const auto fields = fieldsOf (message);
            if (fields.size() != 2 || fields[0] != id)
                return;
            {
                const juce::ScopedLock sl (lock);
                answered = fields[1];
            }
            arrived.signal();
        }

        const juce::String id;
        juce::CriticalSection lock;
        juce::String answered;
        juce::WaitableEvent arrived;
    };
} // namespace

InstanceLink::InstanceLink (const juce::File& f)
    : juce::InterprocessConnection (false, magic), folder (f), lock (lockName (f))
{
}

InstanceLink::~InstanceLink()
{
    stopTimer();
    listening = false;
    disconnect(); // removes the pipe; the lock goes with the member, after it
    cancelPendingUpdate();
}

juce::String InstanceLink::lockName (const juce::File& dataFolder)
{
    return "ZUNO BRENOLA " + juce::String::toHexString (dataFolder.getFullPathName().hashCode64());
}

juce::String InstanceLink::pipePath() const { return folder.getChildFile ("instance").getFullPathName(); }

bool InstanceLink::canWriteIn (const juce::File& dir)
{
    if (! dir.createDirectory())
        return false;
    const auto probe = dir.getChildFile (".write check " + juce::Uuid().toString());
    const auto made = probe.create().wasOk();
    probe.deleteFile();
    return made;
}

InstanceLink::Start InstanceLink::start (const juce::StringArray& arguments, int timeoutMs)
{
    const auto deadline = now() + (juce::uint32) juce::jmax (0, timeoutMs);
    const auto message = withAbsolutePaths (arguments, juce::File::getCurrentWorkingDirectory());
    auto folderTried = false;
    for (;;)
    {
        // The running instance may be ending right now, or still be starting: the lock and the
        // pipe are tried in turn until one of them answers.
        if (lock.enter (0))
        {
            listen();
            return Start::first;
        }
        if (msLeft (deadline) == 0)
            return Start::noAnswer;
        switch (send (message, deadline))
        {
            case Answer::taken: return Start::handedOver;
            case Answer::ending: return Start::ending;
            case Answer::none: break;
        }
        // The running instance makes its pipe in the data folder as soon as it holds the lock;
        // where that folder takes no new file there will never be one, and waiting is no use.
        if (! folderTried)
        {
            folderTried = true;
            if (! canWriteIn (folder))
                return Start::cannotListen;
        }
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

InstanceLink::Answer InstanceLink::send (const juce::StringArray& arguments, juce::uint32 deadline)
{
    // Two later starts at once would mix their bytes in the pipe: they take turns.
    juce::InterProcessLock turn (lockName (folder) + " hand-over");
    if (! turn.enter (juce::jmin (2000, msLeft (deadline))))
        return Answer::none;

    emptyAnswerPipe (pipePath() + "_out");
    const auto id = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    Sender sender (id);
    if (! sender.connectToPipe (pipePath(), msLeft (deadline)))
        return Answer::none;
    juce::StringArray fields { id };
    fields.addArray (arguments);
    if (! sender.sendMessage (messageOf (fields)))
        return Answer::none;

    // Once the request is in the pipe it is not sent again (it may yet be taken): the answer is
    // waited for until the deadline.
    const auto answer = sender.answer (deadline);
    if (answer == answerTaken)
        return Answer::taken;
    if (answer == answerEnding)
        return Answer::ending;
    return Answer::none;
}

void InstanceLink::timerCallback()
{
    // Bytes on the pipe that are no message end the reading: listen afresh.
    if (listening && ! isConnected())
        listen();
}

void InstanceLink::messageReceived (const juce::MemoryBlock& message)
{
    if (message.getSize() > (size_t) largestCommandLine)
        return;
    auto fields = fieldsOf (message);
    const auto id = fields[0];
    fields.remove (0);

    // The answer goes from here, at once, also while the message thread is busy (starting, or
    // saving on the way out); the arguments go to the message thread.
    bool took = false;
    {
        const juce::ScopedLock sl (takenLock);
        took = taking;
        if (took)
            taken.push_back (fields);
    }
    sendMessage (messageOf ({ id, juce::String (took ? answerTaken : answerEnding) }));
    if (took)
        triggerAsyncUpdate();
}

void InstanceLink::handleAsyncUpdate()
{
    std::vector<juce::StringArray> arrived;
    {
        const juce::ScopedLock sl (takenLock);
        arrived.swap (taken);
    }
    for (const auto& arguments : arrived)
        if (onCommandLine)
            onCommandLine (arguments);
}

std::vector<juce::StringArray> InstanceLink::stopTaking()
{
    cancelPendingUpdate();
    const juce::ScopedLock sl (takenLock);
    taking = false;
    return std::exchange (taken, {});
}

juce::StringArray InstanceLink::withAbsolutePaths (const juce::StringArray& arguments, const juce::File& here)
{
    juce::StringArray out;
    for (auto argument : arguments)
    {
        if (argument.isEmpty())
            continue;
        if (! argument.startsWith ("-"))
            argument = here.getChildFile (argument).getFullPathName();
        out.add (argument);
    }
    return out;
}
} // namespace zuno::brenola
