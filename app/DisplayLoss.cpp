// The framework's own X11 declarations (its display) are wanted here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/DisplayLoss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <csignal>

#if JUCE_LINUX || JUCE_BSD
#include <cstdint>
#include <cstring>
#include <dlfcn.h>

#include <X11/Xlib.h>
// The connection's output buffer, which a lost connection must keep usable (see carryOn).
#include <X11/Xlibint.h>
// The Generic Event extension's version query (see _XReply).
#include <X11/extensions/ge.h>
#include <X11/extensions/geproto.h>
#undef min
#undef max
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
// Called on the message thread only, and set and cleared there.
std::function<void()> whenLost;

// Whether any connection of the process has been lost, on whichever thread it was met.
std::atomic<bool> anyLost { false };
static_assert (std::atomic<bool>::is_always_lock_free);

// What Xlib does last once a connection is lost, after the handler below: nothing more than
// leave the connection usable as a lost one. It stays marked as lost: every request made on it
// from then on is put in its output buffer and thrown away there (see _XFlush below), every
// reply waited for fails at once, and whatever uses it carries on until it closes it.
//
// Xlib does so only while it holds the connection's socket. A loss met while the socket was
// handed over (to a reply read below Xlib, as opening a connection does to learn the largest
// request) leaves the output buffer at no size at all, and Xlib then gives its next request no
// room: "request .. would exceed buffer size", and the caller writes through a null pointer (a
// product's copy of the framework creating its graphics context, halfway through opening its
// own connection). So the buffer gets back the room every connection is opened with at the
// least; the requests put there are thrown away as any others on a lost connection.
void carryOn (Display* display, void*)
{
    if (display != nullptr && display->bufmax == display->buffer && display->bufptr == display->buffer)
        display->bufmax = display->buffer + BUFSIZE;
}

// Xlib's own flush of a connection's output buffer and its own wait for a reply, found past the
// program's own below; looked up before the program opens any connection.
using Flush = void (*) (Display*);
Flush xlibFlush()
{
    static const auto flush = reinterpret_cast<Flush> (dlsym (RTLD_NEXT, "_XFlush"));
    return flush;
}
using Reply = Status (*) (Display*, xReply*, int, Bool);
Reply xlibReply()
{
    static const auto reply = reinterpret_cast<Reply> (dlsym (RTLD_NEXT, "_XReply"));
    return reply;
}
[[maybe_unused]] const auto xlibFound = xlibFlush() != nullptr && xlibReply() != nullptr;

// Whether the request a reply is about to be waited for is the Generic Event extension's version
// query: the last request put in the connection's buffer, of that extension, with its number.
bool asksGenericEventsVersion (const Display& display)
{
    // (The last request may also be a request of no kind, outside the buffer.)
    const auto* last = display.last_req;
    const auto at = reinterpret_cast<std::uintptr_t> (last);
    if (at < reinterpret_cast<std::uintptr_t> (display.buffer)
        || at + sz_xGEQueryVersionReq != reinterpret_cast<std::uintptr_t> (display.bufptr))
        return false;
    xGEQueryVersionReq request;
    std::memcpy (&request, last, sizeof (request));
    if (request.ReqType != X_GEQueryVersion || request.length != sz_xGEQueryVersionReq / 4 || request.reqType == 0)
        return false;
    for (const auto* extension = display.ext_procs; extension != nullptr; extension = extension->next)
        if (extension->name != nullptr && std::strcmp (extension->name, GE_NAME) == 0)
            return extension->codes.major_opcode == request.reqType;
    return false;
}

// Where a lost connection's last request is said to be once its buffer is emptied: a request of
// no kind, which no later request is ever joined to.
const xReq noRequest {};

// Xlib's handler for a lost connection, for every thread and every connection of the process.
int displayLost (Display* display)
{
    // Xlib has locked the connection for the exit it meant to make, for good: given back, so that
    // whoever closes the connection later (the framework at the end, or a product's copy of it as
    // the product unloads, on another thread than the one that met the loss) can still lock it.
    XUnlockDisplay (display);
    anyLost.store (true);

    // A product's thread only meets its own connection's loss; the message thread meets the
    // program's, and ends the run.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto lost = std::exchange (whenLost, nullptr))
            lost();
    return 0;
}
} // namespace

// Xlib's own last step for a lost connection, which it gives every connection as it opens it,
// ends the process (exit (1)) from whichever thread met the loss: from each loaded product's
// thread at once, with the program half way through its own end. The products open their
// connections inside their own copies of the framework, out of the program's reach, so this
// takes the place of Xlib's step for every connection of the process: the program itself comes
// first when the name is looked up.
// (Declared by Xlib's own header, above.)
extern "C" __attribute__ ((visibility ("default"))) void _XDefaultIOErrorExit (Display* display, void* data)
{
    carryOn (display, data);
}

// Xlib sends a connection's output buffer when it is full (and when asked), but never a lost
// connection's, and it never empties that one either: every request made on it after the loss
// stays in the buffer until it is full. Then the next request finds no room: Xlib says "request
// .. would exceed buffer size" and its caller writes through a null pointer; and one whose data
// is longer than the room left (the size hints the framework gives a window it puts on the
// display) waits for room forever, the thread spinning inside Xlib (the main window being made
// as the display goes). So the flush of every connection of the process comes here first, the
// products' too (the program comes first when the name is looked up, as above): a lost
// connection's buffer is emptied, its requests thrown away as a lost connection's are; any other
// is Xlib's own flush. Xlib calls it with the connection locked.
// (Declared by Xlib's own header, above.)
extern "C" __attribute__ ((visibility ("default"))) void _XFlush (Display* display)
{
    if (display != nullptr && (display->flags & XlibDisplayIOError) != 0)
    {
        display->bufptr = display->buffer;
        display->last_req = const_cast<char*> (reinterpret_cast<const char*> (&noRequest));
        carryOn (display, nullptr);
        return;
    }
    if (const auto flush = xlibFlush())
        flush (display);
}

// The X extensions library keeps one list of the connections of the process that use the Generic
// Event extension, shared by all of them, the products' included. Every connection joins it the
// first time anything on it uses an extension (the framework does so as it opens its connection,
// the program's and each product's copy alike), and the extension's version is asked for then.
// When no answer comes because the display has just gone, the library frees the connection's
// place in the list but leaves it there: the list goes through freed memory from then on, and
// closing that connection frees its place again (a double free; in a product, as the display
// goes while the product loads and opens its own connection). So every reply of the process is
// waited for here first: that question, unanswered on a lost connection, gets the answer the
// extension gives every client (its version 1.0), and the library keeps the place it made, to
// free it once, as the connection closes. Any other reply, and any answer that came, is Xlib's
// own. Xlib calls it with the connection locked.
// (Declared by Xlib's own header, above.)
extern "C" __attribute__ ((visibility ("default"))) Status _XReply (Display* display, xReply* reply, int extra,
                                                                    Bool discard)
{
    const auto versionAsked = display != nullptr && asksGenericEventsVersion (*display);
    const auto wait = xlibReply();
    const auto answered = wait != nullptr ? wait (display, reply, extra, discard) : 0;
    if (answered != 0 || ! versionAsked || extra != 0 || reply == nullptr || (display->flags & XlibDisplayIOError) == 0)
        return answered;

    xGEQueryVersionReply version {};
    version.repType = X_Reply;
    version.RepType = X_GEQueryVersion;
    version.majorVersion = 1;
    version.minorVersion = 0;
    std::memcpy (reply, &version, sizeof (version));
    return 1;
}
#endif

namespace zuno::brenola
{
#if JUCE_LINUX || JUCE_BSD
DisplayLoss::DisplayLoss (std::function<void()> lost)
{
    whenLost = std::move (lost);

    // Writing to a connection whose other end has gone raises SIGPIPE, whose default ends the
    // process at once, on whichever thread wrote: the program's or a product's, as the display
    // goes. Ignored for good, as the handler below stays: a write that fails says so instead.
    std::signal (SIGPIPE, SIG_IGN);

    // The framework installs its handler (which returns, for Xlib to end the process) as it opens
    // the display, and puts Xlib's own back once it has closed it. A loaded product's copy of the
    // framework installs none: it does so only as the program itself, and a product is not.
    XSetIOErrorHandler (displayLost);
    // The program's own connection is given the last step by name too, as Xlib offers it.
    if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
        if (auto* display = system->getDisplay())
            XSetIOErrorExitHandler (display, carryOn, nullptr);
}

// The handler stays: a loss met after this (as the window closes, as the framework closes the
// display) must not end the process either. It just no longer ends the run.
DisplayLoss::~DisplayLoss() { whenLost = nullptr; }

bool DisplayLoss::happened() { return anyLost.load(); }
#else
DisplayLoss::DisplayLoss (std::function<void()>) {}
DisplayLoss::~DisplayLoss() = default;
bool DisplayLoss::happened() { return false; }
#endif
} // namespace zuno::brenola
