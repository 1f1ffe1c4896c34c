#include "app/XInput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace zuno::brenola::test
{
namespace
{
    // The windows belong to another program, which may close one between our looking at it and
    // acting on it: Xlib's own handler would end the test program on the error that follows.
    int ignoreError (::Display*, XErrorEvent*) { return 0; }
    XErrorHandler previousHandler = nullptr;

    juce::uint8 channel (unsigned long value, unsigned long mask)
    {
        if (mask == 0)
            return 0;
        while ((mask & 1) == 0)
            mask >>= 1, value >>= 1;
        return (juce::uint8) ((value & mask) * 255 / mask);
    }

    unsigned long pixelFor (juce::Colour colour, const XWindowAttributes& attributes)
    {
        const auto* visual = attributes.visual;
        const auto place = [] (juce::uint8 value, unsigned long mask) {
            if (mask == 0)
                return 0ul;
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            const auto top = mask >> shift;
            return ((unsigned long) value * top / 255) << shift;
        };
        auto pixel = place (colour.getRed(), visual->red_mask) | place (colour.getGreen(), visual->green_mask)
                     | place (colour.getBlue(), visual->blue_mask);
        if (attributes.depth == 32) // the remaining bits are the alpha: opaque
            pixel |= 0xffffffffUL & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
        return pixel;
    }

    // The keys a combination names by short names.
    juce::String keyName (const juce::String& key)
    {
        if (key == "ctrl")
            return "Control_L";
        if (key == "shift")
            return "Shift_L";
        if (key == "alt")
            return "Alt_L";
        return key;
    }
} // namespace

XInput::XInput (const juce::String& display)
{
    previousHandler = XSetErrorHandler (&ignoreError);
    connection = XOpenDisplay (display.toRawUTF8());
    if (connection == nullptr)
    {
        why = "cannot open display " + display;
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (connection, &event, &error, &major, &minor))
    {
        why = "the display " + display + " has no XTest extension";
        XCloseDisplay (connection);
        connection = nullptr;
    }
}

XInput::~XInput()
{
    if (connection != nullptr)
    {
        letGo();
        XCloseDisplay (connection);
    }
    XSetErrorHandler (previousHandler);
}

std::vector<XInput::Window> XInput::windows() const
{
    std::vector<Window> found;
    if (connection == nullptr)
        return found;
    const auto root = DefaultRootWindow (connection);
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (connection, root, &rootReturn, &parent, &children, &count) == 0)
        return found;

    const auto utf8 = XInternAtom (connection, "UTF8_STRING", False);
    const auto netName = XInternAtom (connection, "_NET_WM_NAME", False);
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (connection, children[i], &attributes) == 0 || attributes.map_state != IsViewable
            || attributes.c_class != InputOutput || attributes.width < 4 || attributes.height < 4)
            continue;

        Window w;
        w.id = children[i];
        w.bounds = { attributes.x, attributes.y, attributes.width, attributes.height };

        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty (connection, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after,
                                &data)
                == Success
            && type == utf8 && items > 0)
            w.title = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);
        if (data != nullptr)
            XFree (data);
        XTextProperty text {};
        if (w.title.isEmpty() && XGetWMName (connection, children[i], &text) != 0)
        {
            char** list = nullptr;
            int listed = 0;
            if (Xutf8TextPropertyToTextList (connection, &text, &list, &listed) >= Success && list != nullptr)
            {
                if (listed > 0)
                    w.title = juce::String::fromUTF8 (list[0]);
                XFreeStringList (list);
            }
            if (text.value != nullptr)
                XFree (text.value);
        }
        found.push_back (w);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

unsigned long XInput::windowAt (juce::Point<int> point) const
{
    if (connection == nullptr)
        return 0;
    const auto root = DefaultRootWindow (connection);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (connection, root, root, point.x, point.y, &x, &y, &child);
    return child;
}

void XInput::moveTo (juce::Point<int> point)
{
    if (connection == nullptr)
        return;
    XTestFakeMotionEvent (connection, DefaultScreen (connection), point.x, point.y, CurrentTime);
    XFlush (connection);
}

void XInput::button (int b, bool down)
{
    if (connection == nullptr || b < 1 || b > 5)
        return;
    XTestFakeButtonEvent (connection, (unsigned int) b, down ? True : False, CurrentTime);
    hasButtonDown[b] = down;
    XFlush (connection);
}

void XInput::keysym (const juce::String& name, bool down)
{
    const auto sym = XStringToKeysym (name.toRawUTF8());
    if (sym == NoSymbol)
        return;
    const auto code = XKeysymToKeycode (connection, sym);
    if (code != 0)
        XTestFakeKeyEvent (connection, code, down ? True : False, CurrentTime);
}

void XInput::press (const juce::String& combination)
{
    if (connection == nullptr)
        return;
    juce::StringArray keys;
    keys.addTokens (combination, "+", {});
    keys.removeEmptyStrings();
    for (const auto& key : keys)
    {
        keysym (keyName (key), true);
        XFlush (connection);
        juce::Thread::sleep (2);
    }
    for (int i = keys.size(); --i >= 0;)
    {
        keysym (keyName (keys[i]), false);
        XFlush (connection);
        juce::Thread::sleep (2);
    }
}

void XInput::type (const juce::String& text)
{
    for (const auto c : text)
    {
        if (juce::CharacterFunctions::isUpperCase (c))
            press ("shift+" + juce::String::charToString (juce::CharacterFunctions::toLowerCase (c)));
        else if (juce::CharacterFunctions::isLetterOrDigit (c))
            press (juce::String::charToString (c));
        else if (c == ' ')
            press ("space");
        else if (c == '.')
            press ("period");
        else if (c == '-')
            press ("minus");
        else if (c == ',')
            press ("comma");
        juce::Thread::sleep (3);
    }
}

void XInput::focus (unsigned long window)
{
    if (connection == nullptr || window == 0)
        return;
    XSetInputFocus (connection, window, RevertToPointerRoot, CurrentTime);
    XFlush (connection);
}

void XInput::setBounds (unsigned long window, juce::Rectangle<int> bounds)
{
    if (connection == nullptr || window == 0 || bounds.isEmpty())
        return;
    XMoveResizeWindow (connection, window, bounds.getX(), bounds.getY(), (unsigned int) bounds.getWidth(),
                       (unsigned int) bounds.getHeight());
    XFlush (connection);
}

void XInput::letGo()
{
    if (connection == nullptr)
        return;
    for (int b = 1; b <= 5; ++b)
        if (hasButtonDown[b])
            button (b, false);
    for (const auto* modifier : { "Control_L", "Shift_L", "Alt_L" })
        keysym (modifier, false);
    XFlush (connection);
}

void XInput::flush()
{
    if (connection != nullptr)
        XSync (connection, False);
}

juce::Rectangle<int> XInput::boundsOf (unsigned long window) const
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (connection, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return {};
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (connection, window, DefaultRootWindow (connection), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

std::function<bool()> XInput::forMs (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    return [deadline] { return juce::Time::getMillisecondCounter() < deadline; };
}

XInput::Answer XInput::repaints (unsigned long window, int timeoutMs, juce::Random& random)
{
    return repaints (window, random, forMs (timeoutMs));
}

XInput::Answer XInput::repaints (unsigned long window, juce::Random& random, const std::function<bool()>& waitOn)
{
    if (connection == nullptr || window == 0)
        return Answer::notAsked;
    constexpr int side = 8;
    const auto area = boundsOf (window);
    if (area.getWidth() <= side * 2 || area.getHeight() <= side * 2)
        return Answer::notAsked;

    // A square of the window that no other window covers (each corner is the window's).
    juce::Rectangle<int> square;
    for (int attempt = 0; attempt < 60 && square.isEmpty(); ++attempt)
    {
        const juce::Rectangle<int> candidate (area.getX() + random.nextInt (area.getWidth() - side),
                                              area.getY() + random.nextInt (area.getHeight() - side), side, side);
        if (windowAt (candidate.getTopLeft()) == window
            && windowAt (candidate.getBottomRight().translated (-1, -1)) == window
            && windowAt (candidate.getTopRight().translated (-1, 0)) == window
            && windowAt (candidate.getBottomLeft().translated (0, -1)) == window)
            square = candidate;
    }
    if (square.isEmpty())
        return Answer::notAsked;

    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (connection, DefaultRootWindow (connection), &rootAttributes);
    if (! juce::Rectangle<int> (rootAttributes.width, rootAttributes.height).contains (square))
        return Answer::notAsked;

    // Pure magenta: nothing the program draws is; should the window show it, pure green.
    auto probe = juce::Colour (255, 0, 255);
    if (coloursOn (square).contains (probe))
        probe = juce::Colour (0, 255, 0);
    asked = { window, square, probe };

    XWindowAttributes attributes {};
    if (XGetWindowAttributes (connection, window, &attributes) == 0)
        return Answer::notAsked;
    const auto local = square - area.getPosition();
    auto* gc = XCreateGC (connection, window, 0, nullptr);
    XSetForeground (connection, gc, pixelFor (probe, attributes));
    XFillRectangle (connection, window, gc, local.getX(), local.getY(), side, side);
    XFreeGC (connection, gc);

    XEvent expose {};
    expose.xexpose.type = Expose;
    expose.xexpose.display = connection;
    expose.xexpose.window = window;
    expose.xexpose.x = local.getX();
    expose.xexpose.y = local.getY();
    expose.xexpose.width = side;
    expose.xexpose.height = side;
    expose.xexpose.count = 0;
    // No event mask: it goes to the program that made the window.
    XSendEvent (connection, window, False, NoEventMask, &expose);
    XSync (connection, False);

    return waitForPaint (waitOn);
}

XInput::Answer XInput::waitForPaint (const std::function<bool()>& waitOn) const
{
    for (;;)
    {
        if (! coloursOn (asked.square).contains (asked.colour))
            return Answer::painted;
        if (! waitOn())
            return Answer::silent;
        juce::Thread::sleep (10);
    }
}

XInput::Answer XInput::paintsWhenNudged (int timeoutMs)
{
    if (connection == nullptr || asked.window == 0)
        return Answer::notAsked;
    // A message the program does not know, which it reads and drops: it only brings it an event.
    XEvent nudge {};
    nudge.xclient.type = ClientMessage;
    nudge.xclient.window = asked.window;
    nudge.xclient.message_type = XInternAtom (connection, "BRENOLA_TEST_NUDGE", False);
    nudge.xclient.format = 32;
    XSendEvent (connection, asked.window, False, NoEventMask, &nudge);
    XSync (connection, False);
    return waitForPaint (forMs (timeoutMs));
}

juce::Array<juce::Colour> XInput::coloursOn (juce::Rectangle<int> area) const
{
    juce::Array<juce::Colour> seen;
    if (connection == nullptr || area.isEmpty())
        return seen;
    if (auto* shot = XGetImage (connection, DefaultRootWindow (connection), area.getX(), area.getY(),
                                (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto value = XGetPixel (shot, x, y);
                seen.addIfNotAlreadyThere (juce::Colour (channel (value, shot->red_mask),
                                                         channel (value, shot->green_mask),
                                                         channel (value, shot->blue_mask)));
            }
        XDestroyImage (shot);
    }
    return seen;
}
} // namespace zuno::brenola::test
