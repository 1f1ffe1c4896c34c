#include "engine/Engine.h"
#include "model/Folders.h"
#include "nodes/FieldNode.h"

// Takes: one WAV file per field that makes sound and one of the whole mix, in a new folder per
// take, starting and ending on bar lines. The audio thread only hands samples to the writers;
// the take thread writes the files.
namespace zuno::brenola
{
namespace
{
    enum TakeState
    {
        idle = 0,
        armed = 1,
        recording = 2,
        ending = 3
    };

    const juce::String mainOutName ("MAIN OUT (THE WHOLE MIX)");

    // The folder itself when nothing of that name exists, else the first free "name (n)" beside it:
    // a take never writes into a folder it did not make.
    juce::File freshFolder (const juce::File& folder)
    {
        if (! folder.exists())
            return folder;
        for (int n = 2;; ++n)
        {
            const auto sibling = folder.getSiblingFile (folder.getFileName() + " (" + juce::String (n) + ")");
            if (! sibling.exists())
                return sibling;
        }
    }
} // namespace

//==================================================================================================
void Engine::startTake (const juce::File& folder)
{
    if (takeState.load() != idle)
        return;

    finishTake();
    takeDone = false;

    const auto dir = freshFolder (folder);
    takeMadeFolder = dir.createDirectory().wasOk() && dir.isDirectory();
    takeFolder = dir.getFullPathName();
    takeFiles.clear();
    takeUnopened.clear();
    takeOpen = true;

    if (! takeThread.isThreadRunning())
        takeThread.startThread();
    takeRate = sampleRate.load() > 0.0 ? sampleRate.load() : 48000.0;

    // Stems are numbered in rig order; a field whose file cannot be opened still uses up its number.
    int number = 0;
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
    {
        const auto uid = field[keys::uid].toString();
        auto* node = fieldNode (uid);
        if (node == nullptr || node->outputs() < 1)
            continue;

        ++number;
        auto name = juce::String (number).paddedLeft ('0', 2) + " " + shortName (field[keys::product].toString());
        if (props::fieldReturn.readFlag (field))
            name << " (RETURN)";

        if (auto writer = openTakeWriter (name))
        {
            node->takeRange = &takeRange;
            node->stemWriter = writer.get();
            takeNodes.push_back (graph.getNodeForId (fieldNodes.at (uid).node));
            stems.push_back (std::move (writer));
        }
    }

    mainTake = openTakeWriter (mainOutName);
    mainTakeWriter = mainTake.get();

    takeSamples = 0;
    auto expected = (int) idle;
    takeState.compare_exchange_strong (expected, armed);

    if (onStatus)
    {
        auto line = juce::String (clock.playing.load() ? "REC  |  ARMED  |  THE TAKE STARTS ON THE NEXT BAR"
                                                       : "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1");
        if (! takeMadeFolder)
            line << "  |  NOTHING CAN BE WRITTEN: THE FOLDER COULD NOT BE MADE";
        else if (! takeUnopened.isEmpty())
            line << "  |  CANNOT WRITE " << takeUnopened.joinIntoString (", ");
        onStatus (line);
    }
}

std::unique_ptr<TakeWriter> Engine::openTakeWriter (const juce::String& name)
{
    const auto file = juce::File (takeFolder).getChildFile (juce::File::createLegalFileName (name) + ".wav");
    auto writer = TakeWriter::open (file, takeRate, takeThread);
    if (writer != nullptr)
        takeFiles.add (file);
    else
        takeUnopened.add (name);
    return writer;
}

void Engine::cancelTake()
{
    // Only a take that has not begun: one the audio thread has just started is left to run.
    auto expected = (int) armed;
    if (! takeState.compare_exchange_strong (expected, idle))
        return;

    discardTake();
    if (onStatus)
        onStatus ("REC  |  CANCELLED");
}

bool Engine::stopTake()
{
    for (;;)
    {
        auto state = takeState.load();
        if (state == recording)
        {
            if (takeState.compare_exchange_strong (state, ending))
                return true;
        }
        else if (state == armed)
        {
            cancelTake(); // when the take began meanwhile, the next round asks it to end instead
        }
        else
        {
            return false;
        }
    }
}

void Engine::discardTake()
{
    finishTake();

    // Only what this take made, and only inside the takes folder.
    const auto takes = takesFolder();
    for (const auto& file : takeFiles)
        if (file.isAChildOf (takes))
            file.deleteFile();
    takeFiles.clear();

    const juce::File folder (takeFolder);
    if (takeMadeFolder && folder.isAChildOf (takes) && folder.isDirectory()
        && folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile();
    takeMadeFolder = false;
    takeFolder.clear();
}

void Engine::followTakeRate()
{
    if (! takeOpen)
        return;
    const auto rate = sampleRate.load() > 0.0 ? sampleRate.load() : 48000.0;
    if (rate == takeRate)
        return;

    // The files were opened at another rate. Nothing recorded yet: open them again at this one.
    auto expected = (int) armed;
    if (takeState.compare_exchange_strong (expected, idle))
    {
        const juce::File folder (takeFolder);
        discardTake();
        startTake (folder);
        return;
    }

    // Recording: the take ends here with what it holds.
    for (auto state = takeState.load(); state != idle && ! takeState.compare_exchange_strong (state, idle);)
    {
    }
    finishTake();
    takeDone = false;
}

//==================================================================================================
void Engine::takeStep()
{
    takeFrom = takeTo = -1;

    const auto n = clock.blockLength;
    const auto fromBarOne = clock.started && clock.blockStart <= 1e-9;
    const auto barLine = clock.barLineOffset(); // -1 when the next bar line lies beyond this block

    auto state = takeState.load();
    for (;;)
    {
        int from = -1, to = -1, next = state;
        if (state == armed && clock.blockPlaying)
        {
            if (fromBarOne)
                from = 0, to = n, next = recording;
            else if (barLine >= 0)
                from = barLine, to = n, next = recording;
        }
        else if (state == recording || state == ending)
        {
            if (! clock.blockPlaying || clock.stopped)
            {
                next = idle; // nothing of this block is recorded
            }
            else
            {
                from = 0, to = n;
                const auto end = fromBarOne ? 0 : barLine;
                // A take that has recorded nothing yet and meets its bar line at the very first
                // sample records this block whole and ends at the next bar line instead.
                if (state == ending && end >= 0 && takeSamples.load() + end > 0)
                    to = end, next = idle;
            }
        }

        // The message thread may cancel an armed take or ask a recording one to end at the same
        // moment: the change is made only from the state it was worked out for.
        if (next == state || takeState.compare_exchange_strong (state, next))
        {
            takeFrom = from;
            takeTo = to;
            if (next == idle && state != idle)
                takeDone = true;
            return;
        }
    }
}

void Engine::finishTake()
{
    if (! takeOpen)
        return;

    // The take has ended (the state is idle), but the block that ended it may still be handing
    // over its last samples: let it finish. Then detach every writer, and let any block that
    // may have seen one finish too, before a writer is touched.
    const auto letRunningBlockFinish = [this] {
        const auto pass = renderPasses.load();
        if ((pass & 1u) != 0)
            while (renderPasses.load() == pass)
                juce::Thread::sleep (1);
    };
    letRunningBlockFinish();

    for (const auto& node : takeNodes)
        if (auto* field = dynamic_cast<FieldNode*> (node->getProcessor()))
            field->stemWriter = nullptr;
    mainTakeWriter = nullptr;
    letRunningBlockFinish();

    for (const auto& node : takeNodes)
        if (auto* field = dynamic_cast<FieldNode*> (node->getProcessor()))
            field->takeRange = nullptr;
    takeNodes.clear();

    const auto samples = takeSamples.load();

    // Closing writes what the buffers still hold; each file is then read back.
    juce::StringArray problems;
    auto written = 0;
    const auto close = [&problems, &written] (TakeWriter& writer) {
        const auto problem = writer.close();
        if (problem.isEmpty())
            ++written;
        else
            problems.add (writer.file.getFileNameWithoutExtension() + " (" + problem + ")");
    };
    for (auto& stem : stems)
        close (*stem);
    stems.clear();
    if (mainTake != nullptr)
        close (*mainTake);
    mainTake.reset();

    if (! takeMadeFolder)
        problems.insert (0, "EVERY FILE (THE FOLDER COULD NOT BE MADE)");
    else
        for (const auto& name : takeUnopened)
            problems.add (name + " (COULD NOT BE OPENED)");
    takeUnopened.clear();
    takeOpen = false;

    if (samples <= 0)
        return;

    const juce::File folder (takeFolder);
    if (folder.isDirectory())
        lastTake = takeFolder;

    if (onStatus)
    {
        const auto bars = (double) samples / juce::jmax (takeRate, 1.0) * clock.tempo.load() / 60.0 * 0.25;
        auto line = "TAKE  |  " + juce::String (bars, 1) + " BARS  |  " + folder.getFileName();
        if (problems.isEmpty())
            line << "  |  IN MY TAKES (THE RIG MENU)";
        else
            line << "  |  NOT WRITTEN: " << problems.joinIntoString (", ")
                 << (written > 0 ? "  |  THE REST IS IN MY TAKES (THE RIG MENU)" : "");
        onStatus (line);
    }
}
} // namespace zuno::brenola
