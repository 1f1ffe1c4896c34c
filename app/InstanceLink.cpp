#include "app/InstanceLink.h"

#include "app/HandOverMessage.h"
#include "model/GivenPath.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    // A later start sends its request's id and then its arguments; the running one answers with
    // the id and "taken" or "ending". The id keeps an answer meant for an earlier start that gave
    // up waiting from passing for this one's.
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
        explicit Sender (std::string requestId)
            : juce::InterprocessConnection (false, handOver::mark), id (std::move (requestId))
        {
        }
        ~Sender() override { disconnect(); }

        // The answer to the request, or nothing when none came before the deadline.
        std::string answer (juce::uint32 deadline)
        {
            for (;;)
            {
                {
                    const juce::ScopedLock sl (lock);
                    if (! answered.empty())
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
            const auto fields = handOver::fieldsOf (static_cast<const char*> (message.getData()), message.getSize());
            if (fields.size() != 2 || fields[0] != id)
                return;
            {
                const juce::ScopedLock sl (lock);
                answered = fields[1];
            }
            arrived.signal();
        }

        const std::string id;
        juce::CriticalSection lock;
        std::string answered;
        juce::WaitableEvent arrived;
    };

#if ! JUCE_WINDOWS
    // One end of the pipe, made when it is not there (or is there as anything but a pipe).
    int openPipeEnd (const juce::String& path)
    {
        const auto name = path.toStdString();
        struct stat about
        {};
        if (::lstat (name.c_str(), &about) == 0 && ! S_ISFIFO (about.st_mode))
            ::unlink (name.c_str());
        if (::mkfifo (name.c_str(), 0600) != 0 && errno != EEXIST)
            return -1;
        // Opened for reading and writing: it never reads as ended, and an answer written while
        // no start reads it never raises SIGPIPE.
        const auto fd = ::open (name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && (::fstat (fd, &about) != 0 || ! S_ISFIFO (about.st_mode)))
        {
            ::close (fd);
            return -1;
        }
        return fd;
    }
#endif
} // namespace

InstanceLink::InstanceLink (const juce::File& f) : juce::Thread ("instance pipe"), folder (f), lock (lockName (f)) {}

InstanceLink::~InstanceLink()
{
    // Waited for however long it takes: the thread looks whether to end at least every tenth of a
    // second (and an answer it writes gives up within a second), so it always ends. With a time
    // limit, a machine too busy to run it meanwhile (or a program paused in its end) had it killed
    // by force in the middle of its loop, which takes the whole program down.
    stopThread (-1);
#if ! JUCE_WINDOWS
    if (requests >= 0)
    {
        ::close (requests);
        ::close (answers);
        ::unlink ((pipePath() + "_in").toRawUTF8());
        ::unlink ((pipePath() + "_out").toRawUTF8());
    }
#endif
    cancelPendingUpdate(); // the lock goes with the member, after the pipe
}

juce::String InstanceLink::lockName (const juce::File& dataFolder)
{
    return "ZUNO BRENOLA " + juce::String::toHexString (dataFolder.getFullPathName().hashCode64());
}

juce::String InstanceLink::pipePath() const { return folder.getChildFile ("instance").getFullPathName(); }

juce::File InstanceLink::requestPipe() const { return juce::File (pipePath() + "_in"); }

bool InstanceLink::canWriteIn (const juce::File& dir)
{
    if (! dir.createDirectory())
        return false;
    const auto probe = dir.getChildFile (".write check " + juce::Uuid().toString());
    const auto made = probe.create().wasOk();
    probe.deleteFile();
    return made;
}

InstanceLink::Start InstanceLink::start (const Arguments& arguments, int timeoutMs)
{
    const auto deadline = now() + (juce::uint32) juce::jmax (0, timeoutMs);
    refusedPaths.clear();
    const auto message = withAbsolutePaths (arguments, workingFolder(), &refusedPaths);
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
        if (! refusedPaths.empty())
            return Start::unusablePath;
        if (handOverBytes (message) > handOver::largestMessage)
            return Start::tooMuch;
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
#if JUCE_WINDOWS
    return false;
#else
    folder.createDirectory();
    requests = openPipeEnd (pipePath() + "_in");
    answers = requests >= 0 ? openPipeEnd (pipePath() + "_out") : -1;
    if (answers < 0)
    {
        if (requests >= 0)
            ::close (requests);
        requests = -1;
        return false;
    }
    return startThread();
#endif
}

size_t InstanceLink::handOverBytes (const Arguments& arguments)
{
    handOver::Fields fields { std::string (16, '0') }; // as long as any request's id
    fields.insert (fields.end(), arguments.begin(), arguments.end());
    return handOver::messageOf (fields).size();
}

InstanceLink::Answer InstanceLink::send (const Arguments& arguments, juce::uint32 deadline)
{
    // Two later starts at once would mix their bytes in the pipe: they take turns.
    juce::InterProcessLock turn (lockName (folder) + " hand-over");
    if (! turn.enter (juce::jmin (2000, msLeft (deadline))))
        return Answer::none;

    emptyAnswerPipe (pipePath() + "_out");
    const auto id = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString();
    Sender sender (id);
    if (! sender.connectToPipe (pipePath(), msLeft (deadline)))
        return Answer::none;
    handOver::Fields fields { id };
    fields.insert (fields.end(), arguments.begin(), arguments.end());
    const auto message = handOver::messageOf (fields);
    if (message.size() > handOver::largestMessage
        || ! sender.sendMessage (juce::MemoryBlock (message.data(), message.size())))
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

void InstanceLink::run()
{
#if ! JUCE_WINDOWS
    // Whatever is written into the pipe (it is the user's own file: anything of theirs can write
    // to it) is read here: a request that does not come whole in a short time is dropped, and
    // the next one is heard.
    handOver::Reader reader;
    std::vector<char> piece (65536);
    while (! threadShouldExit())
    {
        pollfd ready { requests, POLLIN, 0 };
        std::vector<handOver::Fields> messages;
        if (::poll (&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0)
        {
            const auto n = ::read (requests, piece.data(), piece.size());
            if (n > 0)
                messages = reader.take (piece.data(), (size_t) n, now());
        }
        else
        {
            messages = reader.take (nullptr, 0, now());
        }
        for (const auto& fields : messages)
            received (fields);
    }
#endif
}

void InstanceLink::received (const std::vector<std::string>& fields)
{
    const auto& id = fields.front();
    const Arguments arguments (fields.begin() + 1, fields.end());

    // The answer goes from here, at once, also while the message thread is busy (starting, or
    // saving on the way out); the arguments go to the message thread.
    bool took = false;
    {
        const juce::ScopedLock sl (takenLock);
        took = taking;
        if (took)
            taken.push_back (arguments);
    }
    answer (handOver::framed ({ id, took ? answerTaken : answerEnding }));
    if (took)
        triggerAsyncUpdate();
}

void InstanceLink::answer ([[maybe_unused]] const std::string& bytes)
{
#if ! JUCE_WINDOWS
    // A start that stopped reading is not waited for long: the pipe holds what it can.
    const auto deadline = now() + 1000;
    for (size_t written = 0; written < bytes.size() && msLeft (deadline) > 0;)
    {
        const auto n = ::write (answers, bytes.data() + written, bytes.size() - written);
        if (n > 0)
        {
            written += (size_t) n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd room { answers, POLLOUT, 0 };
        ::poll (&room, 1, juce::jmin (50, msLeft (deadline)));
    }
#endif
}

void InstanceLink::handleAsyncUpdate()
{
    std::vector<Arguments> arrived;
    {
        const juce::ScopedLock sl (takenLock);
        arrived.swap (taken);
    }
    for (const auto& arguments : arrived)
        if (onCommandLine)
            onCommandLine (arguments);
}

std::vector<Arguments> InstanceLink::stopTaking()
{
    cancelPendingUpdate();
    const juce::ScopedLock sl (takenLock);
    taking = false;
    return std::exchange (taken, {});
}

Arguments InstanceLink::withAbsolutePaths (const Arguments& arguments, const std::string& here,
                                           std::vector<std::string>* refused)
{
    Arguments out;
    for (const auto& argument : arguments)
    {
        if (argument.empty())
            continue;
        if (isSwitch (argument))
        {
            out.push_back (argument);
            continue;
        }
        const auto taken = takePath (argument, here);
        if (taken.usable())
            out.push_back (taken.path);
        else if (refused != nullptr)
            refused->push_back ("can't use " + taken.path + " (" + taken.problem.toStdString() + ")");
    }
    return out;
}
} // namespace zuno::brenola
