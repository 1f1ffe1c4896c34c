#include "app/BrenolaApplication.h"
#include "nodes/FieldNode.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace juce
{
// The framework's own step of its message loop: one round (it has no public one without modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace zuno::brenola;

namespace
{
void rounds (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

std::vector<int> registered()
{
    auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (fds.begin(), fds.end());
    return fds;
}

// A descriptor of the test's own that is ready whenever it is signalled, placed high: its callback
// comes after every callback of a round but the one that closes the round.
struct LateWatch
{
    LateWatch()
    {
        rlimit limit {};
        getrlimit (RLIMIT_NOFILE, &limit);
        const auto top = (int) std::min<rlim_t> (limit.rlim_cur, (rlim_t) 1 << 20) - 1;
        const auto made = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
        fd = fcntl (made, F_DUPFD_CLOEXEC, top - 16);
        close (made);
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) {
            eventfd_t count = 0;
            eventfd_read (fd, &count);
            if (onReady)
                onReady();
        });
    }
    ~LateWatch()
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        close (fd);
    }
    void signal() const { eventfd_write (fd, 1); }

    int fd = -1;
    std::function<void()> onReady;
};

bool onDesktop (juce::Component* window)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (desktop.getComponent (i) == window)
            return true;
    return false;
}
} // namespace

// The application in this process on the display the window test gives it (see WindowTest), the
// message loop run round by round. The last product and its window go while the product's own
// descriptor is ready in the same round: a rig replaced (RIG > NEW RIG) from a posted message,
// whose descriptor comes before the product's. Its window and the product itself must outlive
// every other callback of that round: the framework frees the run loop it shares among products
// with the last of them, and the product's callback, copied for the round, would run on it.
TEST (ProductEndUnderX, DISABLED_TheLastProductGoesAfterEveryCallbackOfItsRound)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "runs inside WindowTest only";
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    BrenolaApplication app;
    app.initialise ({});
    ASSERT_NE (app.engine, nullptr) << "the windowed start did not happen";
    // Without a sound device the graph is not playing: a product leaves the graph at once.
    ASSERT_EQ (app.deviceManager.getCurrentAudioDevice(), nullptr);

    juce::String veldan;
    for (const auto& field : app.engine->rig.getChildWithName (keys::FIELDS))
        if (field[keys::product].toString() == "ZUNO VELDAN")
            veldan = field[keys::uid].toString();
    ASSERT_TRUE (veldan.isNotEmpty()) << "the start rig is " << app.engine->rig[keys::name].toString();

    // Its window open: the product's own descriptors join the message loop's.
    rounds (300);
    const auto before = registered();
    app.openProduct (veldan);
    ASSERT_EQ (app.productWindows.count (veldan), 1u);
    juce::Component* window = app.productWindows[veldan].get();
    std::vector<pollfd> product;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (product.empty() && juce::Time::getMillisecondCounter() < deadline)
    {
        rounds (50);
        for (const auto fd : registered())
            if (! std::binary_search (before.begin(), before.end(), fd))
                product.push_back ({ fd, POLLIN, 0 });
    }
    ASSERT_FALSE (product.empty()) << "the product's window registered no descriptor";
    rounds (500);

    // Between rounds: wait until one of the product's descriptors is ready (nothing reads it but
    // its callback in a round), then post the new rig and run one round.
    auto ready = false;
    while (! ready && juce::Time::getMillisecondCounter() < deadline + 20000)
    {
        ready = poll (product.data(), (nfds_t) product.size(), 50) > 0;
        if (! ready)
            juce::dispatchNextMessageOnSystemQueue (true);
    }
    ASSERT_TRUE (ready) << "none of the product's descriptors became ready";

    LateWatch late;
    auto windowInRound = false, lateCalled = false;
    late.onReady = [&] {
        lateCalled = true;
        windowInRound = onDesktop (window);
    };
    auto replaced = false;
    juce::MessageManager::callAsync ([&] {
        app.engine->loadRig (makeRig ("NEW RIG"), "NEW RIG");
        replaced = true;
    });
    late.signal();
    juce::dispatchNextMessageOnSystemQueue (true);
    ASSERT_TRUE (replaced) << "the posted rig did not come in this round";
    EXPECT_TRUE (lateCalled);

    // Still there for the later callbacks of the round, gone once it is over.
    EXPECT_TRUE (windowInRound) << "the product's window went in the middle of the round";
    EXPECT_TRUE (app.productWindows.empty());
    rounds (300);
    EXPECT_FALSE (onDesktop (window));
    EXPECT_EQ (app.engine->fieldNode (veldan), nullptr);
    const auto after = registered();
    for (const auto& fd : product)
        EXPECT_FALSE (std::binary_search (after.begin(), after.end(), fd.fd)) << fd.fd;

    app.shutdown();
}
#endif
