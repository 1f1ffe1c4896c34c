#include "catalog/RoundEnd.h"

#if JUCE_LINUX || JUCE_BSD
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
    // The descriptor moved as high as the process may go, so that the message loop, which calls
    // the ready callbacks of a round in the order of their descriptors, calls this one last.
    int highest (int fd)
    {
        rlimit limit {};
        if (getrlimit (RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2)
            return fd;
        const auto top = (int) std::min<rlim_t> (limit.rlim_cur, (rlim_t) 1 << 20) - 1;
        if (top <= fd)
            return fd;
        const auto moved = fcntl (fd, F_DUPFD_CLOEXEC, top);
        if (moved < 0)
            return fd;
        close (fd);
        return moved;
    }
} // namespace

RoundEnd::RoundEnd()
{
    // Without a message manager there is no loop to wait for: endings then run at once.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    const auto made = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (made < 0)
        return;
    fd = highest (made);
    juce::LinuxEventLoop::registerFdCallback (
        fd,
        [this] (int) {
            eventfd_t count = 0;
            eventfd_read (fd, &count);
            now();
        },
        POLLIN);
    registered = true;
}

RoundEnd::~RoundEnd()
{
    if (registered)
        juce::LinuxEventLoop::unregisterFdCallback (fd);
    registered = false;
    if (fd >= 0)
        close (fd);
    now();
}

void RoundEnd::wake() { eventfd_write (fd, 1); }
#else
RoundEnd::RoundEnd() = default;
RoundEnd::~RoundEnd() { now(); }
void RoundEnd::wake() {}
#endif

void RoundEnd::later (std::function<void()> ending)
{
    if (! registered)
    {
        ending();
        return;
    }
    waiting.push_back (std::move (ending));
    if (waiting.size() == 1)
        wake();
}

void RoundEnd::now()
{
    // An ending may hand over another: it waits for the next round, or for the next call here.
    auto due = std::move (waiting);
    waiting.clear();
    for (auto& ending : due)
        ending();
}
} // namespace zuno::brenola
