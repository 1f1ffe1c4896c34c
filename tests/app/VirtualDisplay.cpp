#include "app/VirtualDisplay.h"

#include <csignal>

namespace zuno::brenola::test
{
namespace
{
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
    for (const auto* program : { "Xvfb", "import", "xdotool" })
        if (onPath (program) == juce::File())
        {
            why = juce::String (program) + " is not installed (scripts/setup installs it)";
            return;
        }
    ProgramRun::Setting xvfb;
    xvfb.program = onPath ("Xvfb");
    xvfb.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    xvfb.folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto size = juce::String (width) + "x" + juce::String (height) + "x24";
    for (int candidate = 90; candidate < 130 && number < 0; ++candidate)
    {
        // Xvfb writes the display number to standard output once it takes connections, and ends
        // at once when another server has that number.
        auto process =
            std::make_unique<ProgramRun> (xvfb, juce::StringArray { ":" + juce::String (candidate), "-displayfd", "1",
                                                                    "-nolisten", "tcp", "-screen", "0", size });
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
    png.getParentDirectory().createDirectory();
    png.deleteFile();
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-display", display, "-window", "root", png.getFullPathName() },
                        0)
        || ! import.waitForProcessToFinish (20000))
        return {};
    return juce::ImageFileFormat::loadFrom (png);
}

juce::String VirtualDisplay::run (const juce::StringArray& command) const
{
    juce::StringArray withDisplay { "env", "DISPLAY=" + name() };
    withDisplay.addArray (command);
    juce::ChildProcess process;
    if (! running() || ! process.start (withDisplay, juce::ChildProcess::wantStdOut))
        return {};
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
    const auto first = pixels.getPixelColour (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixels.getPixelColour (x, y) != first)
                return true;
    return false;
}
} // namespace zuno::brenola::test
