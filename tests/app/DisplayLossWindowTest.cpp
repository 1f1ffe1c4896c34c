#include "app/BusyProcessor.h"
#include "app/DisplayLoss.h"
#include "app/WindowHarness.h"
#include "model/RigKeys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/ge.h>
#undef None
#undef Status
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The end of a desktop session under the running program: the system asks it to end (SIGTERM at
// logout, SIGHUP as its terminal goes) and its X server goes a moment later, or both at once.
class DisplayLossWindowTest : public WindowHarness
{
protected:
    // One field of each stand-in product: every loaded product keeps a connection of its own to
    // the display, on a thread of its own.
    static juce::String everyProductRig (const juce::String& name)
    {
        static const std::pair<const char*, const char*> products[] {
            { "ZUNO VELDAN", "INSTRUMENT" }, { "ZUNO RUMA", "INSTRUMENT" }, { "ZUNO TOMRIX", "INSTRUMENT" },
            { "ZUNO FEVA", "MIDI" },         { "ZUNO SIVO", "EFFECT" },     { "ZUNO QUINTARO", "EFFECT" },
            { "ZUNO SOLVIN", "EFFECT" },     { "ZUNO KOLMER", "EFFECT" }
        };
        juce::String fields;
        int uid = 0;
        for (const auto& [product, kind] : products)
            fields << "<FIELD uid=\"" << juce::String::toHexString (++uid).paddedLeft ('0', 10) << "\" product=\""
                   << product << "\" format=\"VST3\" kind=\"" << kind << "\" on=\"1\" level=\"0.5\"/>";
        return "<RIG name=\"" + name + "\" tempo=\"100.0\"><FIELDS>" + fields + "</FIELDS></RIG>";
    }
};
} // namespace

// Each way, with a rig of every product handed over just before: one end, from the program,
// with exit code 0, and the handed-over rig saved as the last rig with every product's state.
TEST_F (DisplayLossWindowTest, TheRequestToEndAndTheDisplaysEndTogetherEndLikeAnyOtherEnd)
{
    ASSERT_EQ (ProductHome::builtProductNames().size(), 8);
    const struct
    {
        int signal, displayEndsAfterMs;
    } ends[] { { SIGTERM, 0 }, { SIGTERM, 10 }, { SIGTERM, 40 }, { SIGHUP, 0 }, { SIGHUP, 10 }, { SIGHUP, 40 } };

    for (int round = 0; round < 2; ++round)
        for (const auto& end : ends)
        {
            const auto name = "HANDED " + juce::String (round) + " " + juce::String (end.signal) + " "
                              + juce::String (end.displayEndsAfterMs);
            SCOPED_TRACE (name);
            if (display == nullptr)
                display = std::make_unique<VirtualDisplay> (displaySize().x, displaySize().y);
            ASSERT_TRUE (display->running()) << display->problem();
            ASSERT_TRUE (start());

            const auto handed = work.getChildFile (name + ".brenola");
            ASSERT_TRUE (handed.replaceWithText (everyProductRig (name)));
            ASSERT_EQ (runToEnd ({ handed.getFullPathName() }).exitCode, 0);
            ASSERT_TRUE (waitForStatus ("RIG  |  " + name + "  |  OPENED")) << statusLines().joinIntoString ("\n");
            juce::Thread::sleep (500); // at rest with it, as at the end of a session

            program->sendSignal (end.signal);
            juce::Thread::sleep (end.displayEndsAfterMs);
            display.reset(); // the X server ends

            const auto result = awaitEnd();
            EXPECT_EQ (result.signal, 0) << result.err;
            EXPECT_EQ (result.exitCode, 0) << result.err;
            EXPECT_FALSE (result.err.contains ("Sanitizer") || result.err.contains ("runtime error:")) << result.err;

            const auto rig = lastRig();
            EXPECT_EQ (rig[keys::name].toString(), name);
            const auto fields = rig.getChildWithName (keys::FIELDS);
            EXPECT_EQ (fields.getNumChildren(), 8);
            for (const auto& field : fields)
                EXPECT_TRUE (field[keys::state].toString().isNotEmpty()) << field[keys::product].toString();
            if (::testing::Test::HasFailure())
                return;
        }
}

namespace
{
// What went wrong in an end, for the test's output: a sanitizer's whole report when there is one
// (every stack it names), else the end of what the program printed on standard error.
juce::String endReport (const juce::String& err)
{
    const auto lines = juce::StringArray::fromLines (err);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains ("ERROR: AddressSanitizer") || lines[i].contains ("ERROR: LeakSanitizer")
            || lines[i].contains ("runtime error:") || lines[i].contains ("WARNING: AddressSanitizer"))
        {
            juce::StringArray report;
            for (int j = juce::jmax (0, i - 1); j < lines.size(); ++j)
                report.add (lines[j]);
            return report.joinIntoString ("\n");
        }
    return err.getLastCharacters (600);
}

// Why an end of the program is not one in order: a signal, a hang, an exit code of neither an end
// in order nor a start that found no display, a sanitizer's report, a thread the framework killed.
juce::StringArray endFaults (const ProgramRun::Result& result)
{
    juce::StringArray why;
    const auto noDisplay = result.exitCode == 1 && result.err.contains ("no display to show the window on");
    if (result.signal != 0 || (result.exitCode != 0 && ! noDisplay))
        why.add ("signal " + juce::String (result.signal) + ", exit code " + juce::String (result.exitCode));
    if (result.err.contains ("Sanitizer") || result.err.contains ("runtime error:"))
        why.add ("a sanitizer's report");
    if (result.err.contains ("killing thread by force"))
        why.add ("a thread killed by force");
    return why;
}
} // namespace

// A first start searches the plug-in folders (each product is loaded, and opens a connection of
// its own to the display on a thread of its own), and the X server ends at some moment of that
// search, with the program sharing its processor with a busy loop. Each time: an end from the
// program (no signal), no product left refused, and the next start knows all eight products.
// Run it with --gtest_repeat to measure it as a rate.
TEST_F (DisplayLossWindowTest, TheDisplayEndingDuringTheFirstSearchEndsInOrderAndRefusesNoProduct)
{
    const auto products = ProductHome::builtProductNames();
    ASSERT_EQ (products.size(), 8);
    const auto marker = dataFolder().getChildFile ("scanning.txt");
    const auto processors = (int) std::max (1u, std::thread::hardware_concurrency());

    juce::StringArray wrong;
    int runs = 0;
    for (int round = 0; round < 2; ++round)
        for (const auto afterMs : { 0, 10, 25, 40, 60, 80, 100, 130, 160, 200, 250 })
        {
            const auto run = "round " + juce::String (round) + ", the X server ended " + juce::String (afterMs)
                             + " ms after the marker";
            SCOPED_TRACE (run);
            ++runs;
            ASSERT_TRUE (! dataFolder().exists() || dataFolder().deleteRecursively());
            if (display == nullptr)
                display = std::make_unique<VirtualDisplay> (displaySize().x, displaySize().y);
            ASSERT_TRUE (display->running()) << display->problem();

            const BusyProcessor busy ((runs * 3) % processors);
            program = std::make_unique<ProgramRun> (runSetting(), juce::StringArray());
            busy.share (program->processId());
            // Looked for every millisecond: it is there only while a file is searched.
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;
            while (! marker.exists() && ! program->hasEnded() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (1);
            ASSERT_TRUE (marker.exists()) << program->errorSoFar();
            busy.share (program->processId());
            juce::Thread::sleep (afterMs);
            display.reset(); // the X server ends

            const auto stacks = program->hasEnded() || waitUntil ([&] { return program->hasEnded(); }, 60000)
                                    ? juce::String()
                                    : threadsOf (program->processId());
            const auto result = awaitEnd (1000);
            auto why = endFaults (result);
            if (stacks.isNotEmpty())
                why.add ("no end within a minute; its threads stood in:\n" + stacks);
            if (marker.exists())
                why.add ("the marker names " + marker.loadFileAsString().trim());

            const auto next = runToEnd ({ "--list" }, false);
            for (const auto& product : products)
                if (! next.out.contains (product + "  |  "))
                    why.add ("the next start does not know " + product);
            if (next.err.contains ("skipping"))
                why.add (next.err.trim());

            if (! why.isEmpty())
                wrong.add (run + ": " + why.joinIntoString ("; ") + "\n" + endReport (result.err));
        }
    EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " of " << runs << " ends went wrong:\n"
                                  << wrong.joinIntoString ("\n");
}

// The X server ends at moments all around the making of the main window, with the program sharing
// its processor with a busy loop: as the last rig's products load (each opening a connection of
// its own), as the sound is opened, as the window is put on the display, and in its first
// moments. Every other start gives Xlib's smallest output buffer (XLIBBUFFERSIZE), which the
// requests made after the loss fill soonest. Each time: no hang and no signal; an end from the
// program with the rig saved, or (ended before the program looked for a display) its word that
// there is none.
TEST_F (DisplayLossWindowTest, TheDisplayEndingAsTheMainWindowIsMadeEndsInOrder)
{
    ASSERT_EQ (ProductHome::builtProductNames().size(), 8);
    // A last rig of every product, which each start loads.
    ASSERT_TRUE (start());
    const auto handed = work.getChildFile ("EVERY.brenola");
    ASSERT_TRUE (handed.replaceWithText (everyProductRig ("EVERY")));
    ASSERT_EQ (runToEnd ({ handed.getFullPathName() }).exitCode, 0);
    ASSERT_TRUE (waitForStatus ("RIG  |  EVERY  |  OPENED")) << statusLines().joinIntoString ("\n");
    ASSERT_EQ (stop().exitCode, 0);

    const auto processors = (int) std::max (1u, std::thread::hardware_concurrency());
    const auto now = [] { return juce::Time::getMillisecondCounter(); };
    // How long a start takes here to show its window (measured again by every start that shows it):
    // the moments are spread around it.
    double windowMs = 0.0;
    {
        const BusyProcessor busy (1 % processors);
        const auto began = now();
        program = std::make_unique<ProgramRun> (runSetting(), juce::StringArray());
        busy.share (program->processId());
        ASSERT_TRUE (program->waitForOutput ("ZUNO WINDOW", 120000)) << program->errorSoFar();
        windowMs = (double) (now() - began);
        ASSERT_EQ (stop().exitCode, 0);
    }

    constexpr int runs = 30;
    juce::StringArray wrong;
    int beforeLooking = 0, beforeWindow = 0, afterWindow = 0;
    for (int run = 0; run < runs; ++run)
    {
        // From a third of the way to the window to a third past it.
        const auto afterMs = (juce::uint32) (windowMs * (0.35 + 1.0 * run / (runs - 1)));
        const auto smallBuffer = run % 2 == 1;
        const auto name = "run " + juce::String (run) + ", the X server ended " + juce::String (afterMs)
                          + " ms after the start" + (smallBuffer ? " (smallest buffer)" : "");
        SCOPED_TRACE (name);
        if (display == nullptr)
            display = std::make_unique<VirtualDisplay> (displaySize().x, displaySize().y);
        ASSERT_TRUE (display->running()) << display->problem();

        const BusyProcessor busy ((run * 3 + 1) % processors);
        auto setting = runSetting();
        if (smallBuffer)
            setting.environment.set ("XLIBBUFFERSIZE", "2");
        const auto began = now();
        program = std::make_unique<ProgramRun> (setting, juce::StringArray());
        busy.share (program->processId());
        // When the window showed, also after the X server has gone (a window made on a lost display).
        juce::uint32 shownAfter = 0;
        const auto lookForTheWindow = [&] {
            if (shownAfter == 0 && program->outputSoFar().contains ("ZUNO WINDOW"))
                shownAfter = juce::jmax (1u, now() - began);
        };
        while (now() - began < afterMs && ! program->hasEnded())
        {
            lookForTheWindow();
            juce::Thread::sleep (1);
        }
        const auto shownBefore = shownAfter != 0;
        display.reset(); // the X server ends

        const auto deadline = now() + 60000;
        while (! program->hasEnded() && now() < deadline)
        {
            lookForTheWindow();
            juce::Thread::sleep (5);
        }
        lookForTheWindow();
        if (shownAfter != 0)
            windowMs = (windowMs + shownAfter) / 2.0;
        const auto stacks = program->hasEnded() ? juce::String() : threadsOf (program->processId());
        const auto result = awaitEnd (1000);
        auto why = endFaults (result);
        if (stacks.isNotEmpty())
            why.add ("no end within a minute; its threads stood in:\n" + stacks);
        if (result.exitCode == 0)
        {
            const auto rig = lastRig();
            if (rig[keys::name].toString() != "EVERY" || rig.getChildWithName (keys::FIELDS).getNumChildren() != 8)
                why.add ("the last rig was not saved whole");
        }
        if (result.exitCode == 1 && why.isEmpty())
            ++beforeLooking;
        else if (shownBefore)
            ++afterWindow;
        else
            ++beforeWindow;
        if (! why.isEmpty())
            wrong.add (name + ": " + why.joinIntoString ("; ") + "\n" + endReport (result.err));
    }
    std::cout << "[ moments  ] " << runs << " ends: " << beforeLooking << " before the program looked for a display, "
              << beforeWindow << " before its window showed, " << afterWindow << " after; " << wrong.size()
              << " went wrong" << std::endl;
    EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " of " << runs << " ends went wrong:\n"
                                  << wrong.joinIntoString ("\n");
}

// A connection of the process whose display has gone takes any requests made on it afterwards, for
// as long as they are made: many small ones (a window's size hints), and one longer than its output
// buffer. (Made in a process of its own, which the test can end when it hangs.)
TEST_F (DisplayLossWindowTest, ALostConnectionTakesAnyRequestsMadeAfterTheLoss)
{
    const auto displayName = display->name().toStdString();
    int ready[2], go[2];
    ASSERT_EQ (pipe (ready), 0);
    ASSERT_EQ (pipe (go), 0);

    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        close (ready[0]);
        close (go[1]);
        auto* x = XOpenDisplay (displayName.c_str());
        if (x == nullptr)
            _exit (2);
        const DisplayLoss loss ([] {});
        const auto window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 100, 100, 0, 0, 0);
        XSync (x, False);
        char byte = 1;
        if (write (ready[1], &byte, 1) != 1 || read (go[0], &byte, 1) != 1)
            _exit (3);

        XSync (x, False); // meets the loss
        XSizeHints hints {};
        hints.flags = PMinSize | PMaxSize;
        for (int i = 0; i < 5000; ++i)
            XSetWMSizeHints (x, window, &hints, XA_WM_NORMAL_HINTS);
        std::vector<long> longer (100000, 7);
        XChangeProperty (x, window, XA_WM_HINTS, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (longer.data()), (int) longer.size());
        XSync (x, False);
        XCloseDisplay (x);
        _exit (DisplayLoss::happened() ? 0 : 4);
    }

    close (ready[1]);
    close (go[0]);
    char byte = 0;
    const auto opened = read (ready[0], &byte, 1) == 1;
    display.reset(); // the X server ends
    [[maybe_unused]] const auto told = write (go[1], &byte, 1);
    close (ready[0]);
    close (go[1]);

    int status = 0;
    const auto ended = waitUntil ([&] { return waitpid (child, &status, WNOHANG) == child; }, 30000);
    if (! ended)
    {
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
    }
    EXPECT_TRUE (opened);
    EXPECT_TRUE (ended) << "it hung";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << (WIFSIGNALED (status) ? "signal " + std::to_string (WTERMSIG (status))
                                 : "exit code " + std::to_string (WEXITSTATUS (status)));
}

namespace
{
// A display in front of the test's virtual display, for one connection: it passes the client's
// requests on and the server's answers back, and ends the connection, as a display that goes
// does, at the first request of one kind (its major and minor opcode).
class DisplayEndingAtARequest
{
public:
    explicit DisplayEndingAtARequest (int serverNumber) : server (socketPath (serverNumber))
    {
        for (int candidate = 150; candidate < 200 && listening < 0; ++candidate)
        {
            const auto path = socketPath (candidate);
            if (::access (path.c_str(), F_OK) == 0
                || ::access (("/tmp/.X" + std::to_string (candidate) + "-lock").c_str(), F_OK) == 0)
                continue;
            const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const auto address = addressOf (path);
            if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                && ::listen (fd, 4) == 0)
            {
                listening = fd;
                number = candidate;
                break;
            }
            ::close (fd);
        }
    }

    ~DisplayEndingAtARequest()
    {
        for (const auto fd : { listening, client, upstream })
            if (fd >= 0)
                ::close (fd);
        if (number >= 0)
            ::unlink (socketPath (number).c_str());
    }

    bool made() const { return listening >= 0; }
    std::string name() const { return ":" + std::to_string (number); }
    void stopListening() const { ::close (listening); } // in a child process: the parent serves

    // Serves the first connection until it ends, or until it makes the request (the connection is
    // then ended at once), or until the time is up; whether it ended the connection at the request.
    bool serveUntil (int major, int minor, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        const auto msLeft = [&] {
            return (int) juce::jmax (0, (int) (deadline - juce::Time::getMillisecondCounter()));
        };
        pollfd waiting { listening, POLLIN, 0 };
        if (::poll (&waiting, 1, msLeft()) <= 0 || (client = ::accept4 (listening, nullptr, nullptr, SOCK_CLOEXEC)) < 0)
            return false;
        upstream = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = addressOf (server);
        if (::connect (upstream, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            return false;

        std::vector<unsigned char> pending; // the client's bytes not passed on yet
        bool setUp = false;
        while (msLeft() > 0)
        {
            pollfd both[] { { client, POLLIN, 0 }, { upstream, POLLIN, 0 } };
            if (::poll (both, 2, msLeft()) <= 0)
                continue;
            unsigned char bytes[65536];
            if ((both[1].revents & (POLLIN | POLLHUP)) != 0)
            {
                const auto n = ::read (upstream, bytes, sizeof (bytes));
                if (n <= 0 || ! sendAll (client, bytes, (size_t) n))
                    return false;
            }
            if ((both[0].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            const auto n = ::read (client, bytes, sizeof (bytes));
            if (n <= 0)
                return false;
            pending.insert (pending.end(), bytes, bytes + n);

            // The connection's set-up first (its size from the lengths of its authorisation), then
            // requests, each with its length in four-byte units (0: a longer length follows).
            for (;;)
            {
                size_t size = 0;
                if (! setUp)
                {
                    if (pending.size() < 12)
                        break;
                    const auto padded = [] (size_t length) { return (length + 3) & ~(size_t) 3; };
                    size = 12 + padded (little16 (&pending[6])) + padded (little16 (&pending[8]));
                }
                else
                {
                    if (pending.size() < 4)
                        break;
                    size = (size_t) little16 (&pending[2]) * 4;
                    if (size == 0)
                    {
                        if (pending.size() < 8)
                            break;
                        size = (size_t) little32 (&pending[4]) * 4;
                    }
                    if (pending[0] == major && pending[1] == minor)
                    {
                        ::close (std::exchange (client, -1));
                        ::close (std::exchange (upstream, -1));
                        return true;
                    }
                }
                if (size == 0 || pending.size() < size)
                    break;
                if (! sendAll (upstream, pending.data(), size))
                    return false;
                pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) size);
                setUp = true;
            }
        }
        return false;
    }

private:
    static std::string socketPath (int displayNumber) { return "/tmp/.X11-unix/X" + std::to_string (displayNumber); }

    static sockaddr_un addressOf (const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
        return address;
    }

    static size_t little16 (const unsigned char* b) { return (size_t) b[0] | ((size_t) b[1] << 8); }
    static size_t little32 (const unsigned char* b) { return little16 (b) | (little16 (b + 2) << 16); }

    static bool sendAll (int fd, const unsigned char* bytes, size_t size)
    {
        while (size > 0)
        {
            const auto n = ::write (fd, bytes, size);
            if (n <= 0)
                return false;
            bytes += n;
            size -= (size_t) n;
        }
        return true;
    }

    std::string server;
    int listening = -1, number = -1, client = -1, upstream = -1;
};
} // namespace

// Each connection of the process asks the Generic Event extension for its version the first time
// anything on it uses an extension (the framework as it opens its connection, the program's and
// each product's copy alike). The display going before the answer comes leaves the connection
// lost, and it closes as any lost connection does: no double free, no crash. (Made in a process
// of its own, which the test can end when it crashes or hangs.)
TEST_F (DisplayLossWindowTest, TheDisplayGoingAsAConnectionAsksForTheGenericEventVersionLeavesItClosable)
{
    int opcode = 0, firstEvent = 0, firstError = 0;
    {
        auto* x = XOpenDisplay (display->name().toRawUTF8());
        ASSERT_NE (x, nullptr);
        const auto known = XQueryExtension (x, GE_NAME, &opcode, &firstEvent, &firstError);
        XCloseDisplay (x);
        ASSERT_TRUE (known) << "the virtual display has no Generic Event extension";
    }
    DisplayEndingAtARequest proxy (display->name().substring (1).getIntValue());
    ASSERT_TRUE (proxy.made());

    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        proxy.stopListening();
        // The X extensions library is there with the test library that sends input; asked by name.
        using QueryVersion = int (*) (Display*, int*, int*);
        auto* library = dlopen ("libXext.so.6", RTLD_NOW);
        const auto query =
            library != nullptr ? reinterpret_cast<QueryVersion> (dlsym (library, "XGEQueryVersion")) : nullptr;
        auto* x = XOpenDisplay (proxy.name().c_str());
        if (x == nullptr || query == nullptr)
            _exit (2);
        const DisplayLoss loss ([] {});
        int major = 0, minor = 0;
        query (x, &major, &minor); // the display ends as it asks
        XCloseDisplay (x);
        _exit (DisplayLoss::happened() ? 0 : 3);
    }

    const auto endedAtTheQuestion = proxy.serveUntil (opcode, X_GEQueryVersion, 30000);
    int status = 0;
    const auto ended = waitUntil ([&] { return waitpid (child, &status, WNOHANG) == child; }, 30000);
    if (! ended)
    {
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
    }
    EXPECT_TRUE (endedAtTheQuestion) << "the connection never asked for the version";
    EXPECT_TRUE (ended) << "it hung";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        << (WIFSIGNALED (status) ? "signal " + std::to_string (WTERMSIG (status))
                                 : "exit code " + std::to_string (WEXITSTATUS (status)));
}

// The program held still for seconds during its end, as a machine too busy to run it holds it (or
// a debugger does), at moments after it has written the last rig: every wait of the end for a
// thread of its own outlasts the pause. Each time an end in order: no thread killed by force, no
// signal, exit code 0.
TEST_F (DisplayLossWindowTest, AnEndHeldStillForSecondsEndsInOrder)
{
    ASSERT_TRUE (start());
    ASSERT_EQ (stop().exitCode, 0);

    juce::StringArray wrong;
    int runs = 0;
    for (const auto afterMs : { 0, 15, 30, 45, 60, 75, 90, 110, 130, 160, 200, 250, 300, 400 })
    {
        ++runs;
        const auto name = "held still " + juce::String (afterMs) + " ms after the last rig was written";
        SCOPED_TRACE (name);
        ASSERT_TRUE (start());
        const auto written = lastRigFile().getLastModificationTime();
        program->sendSignal (SIGTERM);
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (lastRigFile().getLastModificationTime() == written && ! program->hasEnded()
               && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        juce::Thread::sleep (afterMs);
        program->sendSignal (SIGSTOP);
        juce::Thread::sleep (2500);
        program->sendSignal (SIGCONT);

        const auto result = awaitEnd (60000);
        const auto why = endFaults (result);
        if (! why.isEmpty())
            wrong.add (name + ": " + why.joinIntoString ("; ") + "\n" + endReport (result.err));
    }
    EXPECT_TRUE (wrong.isEmpty()) << wrong.size() << " of " << runs << " ends went wrong:\n"
                                  << wrong.joinIntoString ("\n");
}
