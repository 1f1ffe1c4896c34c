/*
 * Starts a private Xvfb server and gives pictures of it and commands run on it. The constructor
 * finds Xvfb and xdotool on PATH, then tries display numbers until one server reports itself
 * ready; it keeps that process in `server`, or else leaves `number` at -1 with a reason in `why`.
 * While `number` is -1, running() is false and the member forms of grab, screenshot and run give
 * empty results. ownDisplay builds one display for the whole process and, on its first call only,
 * points DISPLAY at it and stops X errors from ending the process.
 */
#include "app/VirtualDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>

namespace zuno::brenola::test
{
namespace
{
    // Returns the first PATH folder, in PATH order, that holds a file of this name. Returns an
    // empty File when none does, and the constructor tests for exactly that.
    juce::File onPath (const juce::String& program)
    {
        for (const auto& folder :
             juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
            if (folder.isNotEmpty() && juce::File (folder).getChildFile (program).existsAsFile())
                return juce::File (folder).getChildFile (program);
        return {};
    }
} // namespace

VirtualDisplay::VirtualDisplay (int width, int height)
{
    for (const auto* program : { "Xvfb", "xdotool" })
        if (onPath (program) == juce::File())
        {
            why = juce::String (program) + " is not installed (scripts/setup installs it)";
            // `number` stays -1 here, so running() is false and the destructor does nothing.
            return;
        }
    ProgramRun::Setting xvfb;
    xvfb.program = onPath ("Xvfb");
    xvfb.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    xvfb.folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto size = juce::String (width) + "x" + juce::String (height) + "x24";
    // The loop stops at the first number that answers. For example, when :90 is taken, that Xvfb
    // ends, the wait fails, the process object is dropped and :91 is tried next.
    for (int candidate = 90; candidate < 130 && number < 0; ++candidate)
    {
        // Xvfb writes the display number to standard output once it takes connections, and ends
        // at once when another server has that number.
        auto process =
            std::make_unique<ProgramRun> (xvfb, juce::StringArray { ":" + juce::String (candidate), "-displayfd", "1",
                                                                    "-nolisten", "tcp", "-screen", "0", size });
        // With -displayfd 1, readiness shows as the number and a newline on standard output, such
        // as "90\n".
        if (process->waitForOutput (juce::String (candidate) + "\n", 20000))
        {
            number = candidate;
            server = std::move (process);
        }
    }
    if (number < 0)
        why = "no free display number for Xvfb from :90 to :129";
}

VirtualDisplay::~VirtualDisplay()
{
    // `server` is null when a tool was missing or no display number answered.
    if (server == nullptr)
        return;
    // Asked to end, it removes its socket.
    server->sendSignal (SIGTERM);
    server->finish (5000);
}

juce::Image VirtualDisplay::screenshot (const juce::File& png) const
{
    return running() ? screenshot (name(), png) : juce::Image();
}

juce::Image VirtualDisplay::screenshot (const juce::String& display, const juce::File& png)
{
    auto image = grab (display);
    if (! image.isValid())
        return {};
    png.getParentDirectory().createDirectory();
    // The old file is deleted first, since a FileOutputStream on an existing file appends to it.
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::PNGImageFormat format;
    if (! out.openedOk() || ! format.writeImageToStream (image, out))
        return {};
    return image;
}

juce::Image VirtualDisplay::grab (juce::Rectangle<int> area) const
{
    return running() ? grab (name(), area) : juce::Image();
}

juce::Image VirtualDisplay::grab (const juce::String& display, juce::Rectangle<int> area)
{
    // A connection of its own for each picture: nothing stays open to fail when the server goes,
    // and on a local socket it costs about a millisecond.
    auto* connection = XOpenDisplay (display.toRawUTF8());
    if (connection == nullptr)
        return {};
    const auto root = DefaultRootWindow (connection);
    XWindowAttributes attributes {};
    XGetWindowAttributes (connection, root, &attributes);
    // Only what lies on the screen: the server refuses anything outside it.
    const juce::Rectangle<int> screen (attributes.width, attributes.height);
    // An empty area stands for the whole screen; any other area is clipped to it. For example,
    // {1900, 1000, 100, 100} on a 1920 x 1080 screen becomes {1900, 1000, 20, 80}.
    area = area.isEmpty() ? screen : area.getIntersection (screen);

    juce::Image image;
    // A clipped area can be empty; then XGetImage is not called and the returned image stays
    // invalid.
    if (auto* shot = area.isEmpty()
                         ? nullptr
                         : XGetImage (connection, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                      (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // Shifts the mask and the value right until the mask's lowest bit is set, then scales the
        // result to 0–255. For example, mask 0xFF00 and value 0x12345 give 0x23, which is 35.
        const auto channel = [] (unsigned long value, unsigned long mask) {
            if (mask == 0)
                return (juce::uint8) 0;
            while ((mask & 1) == 0)
                mask >>= 1, value >>= 1;
            return (juce::uint8) ((value & mask) * 255 / mask);
        };
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto value = XGetPixel (shot, x, y);
                pixels.setPixelColour (x, y,
                                       juce::Colour (channel (value, shot->red_mask), channel (value, shot->green_mask),
                                                     channel (value, shot->blue_mask)));
            }
        XDestroyImage (shot);
    }
    // The connection is closed whether or not a picture was taken.
    XCloseDisplay (connection);
    return image;
}

juce::String VirtualDisplay::run (const juce::StringArray& command) const
{
    // DISPLAY is set through env for this command only, not for the test process.
    juce::StringArray withDisplay { "env", "DISPLAY=" + name() };
    withDisplay.addArray (command);
    juce::ChildProcess process;
    if (! running() || ! process.start (withDisplay, juce::ChildProcess::wantStdOut))
        return {};
    // Output is read before the wait, so a command that prints a lot cannot stall on a full pipe.
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return out;
}

bool VirtualDisplay::hasDrawing (const juce::Image& image, juce::Rectangle<int> area)
{
    if (! image.isValid())
        return false;
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return false;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Every pixel in the area is compared with its top-left pixel; one difference is enough.
    const auto first = pixels.getPixelColour (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixels.getPixelColour (x, y) != first)
                return true;
    return false;
}
const VirtualDisplay& ownDisplay()
{
    // Built on first use with the default 1920 x 1080 size, and kept until the process ends.
    static const VirtualDisplay display;
    static const bool once = [] {
        if (! display.running())
            return false;
        setenv ("DISPLAY", display.name().toRawUTF8(), 1);
        // A handler that returns 0 makes X errors return instead of ending the process.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (once);
    return display;
}

bool onOwnDisplay()
{
    // The display must also be visible to the framework, not just running.
    return ownDisplay().running() && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace zuno::brenola::test
