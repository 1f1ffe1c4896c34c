#include "app/CommandLine.h"

#include "catalog/Catalog.h"
#include "catalog/NoPorts.h"
#include "engine/Engine.h"
#include "model/FactoryRigs.h"
#include "model/GivenPath.h"
#include "model/WholeFile.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <algorithm>
#include <iostream>
#include <limits>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    constexpr double renderRate = 48000.0;
    constexpr int renderBlock = 512;
    constexpr int renderBits = 24;
    constexpr float peakFloorDb = -100.0f;

    // The longest render: its frame count must stay a 32-bit number.
    constexpr double maxSeconds = double (std::numeric_limits<int>::max()) / renderRate;

    //==================================================================================================
    // Ctrl-C. The handler only raises the flag; the scan asks it between plug-in files and the
    // render between blocks.
    std::atomic<bool> stopAsked { false };
    static_assert (std::atomic<bool>::is_always_lock_free);

    void askToStop (int) { stopAsked.store (true); }

    class CtrlC
    {
    public:
        CtrlC()
        {
            stopAsked.store (false);
            previous = std::signal (SIGINT, askToStop);
        }
        ~CtrlC()
        {
            if (previous != SIG_ERR)
                std::signal (SIGINT, previous);
        }

        static bool pressed() { return stopAsked.load(); }

    private:
        using Handler = void (*) (int);
        Handler previous = SIG_ERR;

        JUCE_DECLARE_NON_COPYABLE (CtrlC)
    };

    //==================================================================================================
    void out (const juce::String& text) { std::cout << text.toStdString(); }

    void errorLine (const juce::String& text) { std::cerr << text.toStdString() << std::endl; }
    void errorLine (const std::string& text) { std::cerr << text << std::endl; }
    void errorLine (const char* text) { std::cerr << text << std::endl; }

    // An argument as text when it is UTF-8; else nothing (it names no factory rig and no number).
    juce::String textIfUtf8 (const std::string& argument)
    {
        return isUtf8 (argument) ? juce::String::fromUTF8 (argument.data(), (int) argument.size()) : juce::String();
    }

    bool has (const Arguments& tokens, const char* argument)
    {
        return std::find (tokens.begin(), tokens.end(), argument) != tokens.end();
    }

    Arguments& kept()
    {
        static Arguments arguments;
        return arguments;
    }
    bool argumentsWereKept = false;
    bool outputWasClosed = false;

    // The list is what was asked for: one that standard output did not take is said, and the run
    // fails.
    bool printList (const Catalog& catalog)
    {
        const auto products = catalog.products();
        juce::String list;
        for (const auto& p : products)
            list << p.name << "  |  " << p.kind << "  |  " << p.format << "  |  in " << p.ins << " out " << p.outs
                 << "\n";
        list << products.size() << " ZUNO products\n";

        errno = 0;
        std::cout << list.toStdString() << std::flush;
        const auto error = errno;
        if (! outputWasClosed && std::cout.good())
            return true;
        errorLine ("can't write the list to standard output ("
                   + (outputWasClosed ? juce::String ("it is closed")
                      : error != 0    ? systemSays (error)
                                      : juce::String ("it took only part of it"))
                   + ")");
        return false;
    }

    void printRig (const Engine& engine)
    {
        for (const auto& field : engine.rig.getChildWithName (keys::FIELDS))
        {
            const auto status = engine.fieldStatus (field[keys::uid].toString());
            out ("  " + field[keys::product].toString() + "  " + (status.isNotEmpty() ? status : "plays") + "\n");
        }
        for (const auto& gate : engine.rig.getChildWithName (keys::GATES))
        {
            auto line = "  gate " + engine.endpointLabel (gate[keys::src].toString()) + " > "
                        + engine.endpointLabel (gate[keys::dst].toString());
            const auto note = engine.gateStatus (gate[keys::uid].toString());
            if (note.isNotEmpty())
                line << "  (" << note << ")";
            out (line + "\n");
        }
        std::cout.flush();
    }

    // Loads the factory rig of that name (any letter case) or else the rig file it names.
    bool loadRig (Engine& engine, const Maker& maker, const std::string& token, const std::string& here,
                  juce::File& fileRead)
    {
        if (const auto name = textIfUtf8 (token); name.isNotEmpty())
            for (const auto& factoryRig : factory::rigs())
            {
                if (factoryRig.name.equalsIgnoreCase (name))
                {
                    engine.loadRig (factoryRig.build (maker), "RIG");
                    return true;
                }
            }

        const auto taken = takePath (token, here);
        juce::String error;
        if (! taken.usable())
            error = taken.problem.toUpperCase();
        else if (engine.readRigFile (taken.file, error))
        {
            fileRead = taken.file;
            return true;
        }
        errorLine ("no rig called " + token + " (" + error.toStdString() + ")");
        return false;
    }

    bool sameFile (const juce::File& a, const juce::File& b)
    {
        return a == b || isSameFileOnDisk (a, b); // the file itself, however either path reaches it
    }

    void cannotWrite (const juce::File& file, const juce::String& reason)
    {
        errorLine ("can't write " + file.getFullPathName()
                   + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()));
    }

    // Why a render cannot go where the path leads as the system opens it, when that is a pipe or
    // a socket: through every link, also those the system keeps for a process's open files
    // (/dev/stdout), whose text names no path. Empty for anything else.
    juce::String pipeOrSocket (const juce::File& file)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (file);
#else
        struct stat info;
        if (::stat (bytesOf (file).c_str(), &info) == 0 && (S_ISFIFO (info.st_mode) || S_ISSOCK (info.st_mode)))
            return juce::String ("it is not a file but a ") + (S_ISFIFO (info.st_mode) ? "pipe" : "socket")
                   + ", and a WAV file is finished at its start once it is complete";
#endif
        return {};
    }

    //==================================================================================================
    // The WAV writer's way into the render's file, which stays the file's: the writer deletes
    // the stream it is given.
    class LentStream : public juce::OutputStream
    {
    public:
        explicit LentStream (DiskStream& s) : to (s) {}
        void flush() override {}
        juce::int64 getPosition() override { return to.getPosition(); }
        bool setPosition (juce::int64 newPosition) override { return to.setPosition (newPosition); }
        bool write (const void* data, size_t numBytes) override { return to.write (data, numBytes); }

    private:
        DiskStream& to;
    };

    // The WAV file of a render, written whole as a saved rig is (WholeFileWriter): a regular file
    // (or a new one) grows as a hidden temporary beside what the path leads to and takes its
    // place only once every byte of it is on the disk; until then, and when anything fails or
    // Ctrl-C stops the render, the target stays as it was and the temporary goes. A character
    // device (/dev/null) is written into as it is; a pipe or anything else that is not a file is
    // refused, for a WAV file needs to go back to its start when it is complete.
    class RenderFile
    {
    public:
        explicit RenderFile (const juce::File& targetFile) : target (targetFile), file (targetFile) {}

        bool open()
        {
            const auto resolved = writeTargetOf (target);
            if (const auto why = pipeOrSocket (target); why.isNotEmpty())
                return fail (why + ": name a file or a device to render to");
            if (writeTargetKind (resolved) == WriteTarget::refused && ! resolved.isDirectory())
                return fail ("it is not a file: name a file or a device to render to");
            if (! file.open())
                return fail();
            auto lent = std::make_unique<LentStream> (file.stream());
            juce::WavAudioFormat wav;
            writer.reset (wav.createWriterFor (lent.get(), renderRate, 2, renderBits, {}, 0));
            if (writer == nullptr)
                return fail();
            lent.release(); // the writer owns it now
            return ! file.stream().failed() || fail();
        }

        bool write (const juce::AudioBuffer<float>& block)
        {
            return writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples())
                   || fail ("the disk took only part of it");
        }

        // Completes the file and gives it the target's name.
        bool finish()
        {
            writer.reset(); // writes the header, into the file that is still open
            return file.commit() || fail();
        }

    private:
        bool fail (const juce::String& otherwise = {})
        {
            writer.reset();
            const auto why = file.failure();
            cannotWrite (target, why.isNotEmpty() ? why : otherwise);
            return false;
        }

        juce::File target;
        WholeFileWriter file;
        std::unique_ptr<juce::AudioFormatWriter> writer; // goes first: its header into the open file
    };

    int render (Maker& maker, const std::string& rigToken, const std::string& secondsToken,
                const std::string& fileToken)
    {
        const auto here = workingFolder();
        // No number reads as 0.
        const auto seconds = textIfUtf8 (secondsToken).getDoubleValue();
        const auto output = takePath (fileToken, here);
        const auto target = output.file;

        if (! std::isfinite (seconds) || seconds < 0.0 || seconds > maxSeconds)
        {
            errorLine ("can't render " + secondsToken + " seconds: give a length from 0 to "
                       + std::to_string ((int) maxSeconds) + " seconds");
            return exitCode::refused;
        }
        const auto frames = (int) (seconds * renderRate);

        NoPorts ports;
        Engine engine (maker, ports);
        engine.prepareForRender();

        juce::File rigFile;
        if (! loadRig (engine, maker, rigToken, here, rigFile))
            return exitCode::noSuchRig;

        if (! output.usable())
        {
            errorLine ("can't write " + output.path + " (" + output.problem.toStdString() + ")");
            return exitCode::refused;
        }
        if (rigFile != juce::File() && sameFile (rigFile, target))
        {
            errorLine ("won't write over the rig file " + rigFile.getFullPathName()
                       + ": name another file to render to");
            return exitCode::refused;
        }

        engine.prepareForRender();
        printRig (engine);

        if (CtrlC::pressed())
            return exitCode::stopped;

        RenderFile file (target);
        if (! file.open())
            return exitCode::refused;

        engine.clock.command.store (1); // play

        juce::AudioBuffer<float> block (2, renderBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (juce::int64 offset = 0; offset < frames; offset += renderBlock)
        {
            if (CtrlC::pressed())
                return exitCode::stopped;

            block.clear();
            engine.processBlock (block, midi);
            peak = juce::jmax (peak, block.getMagnitude (0, renderBlock));
            if (! file.write (block))
                return exitCode::refused;
        }

        if (! file.finish())
            return exitCode::refused;

        std::cout << "rendered " << seconds << " s to " << output.path << "  peak "
                  << juce::Decibels::gainToDecibels (peak, peakFloorDb) << " dB" << std::endl;
        return exitCode::done;
    }
} // namespace

//==================================================================================================
void holdStandardStreams()
{
#if ! JUCE_WINDOWS
    for (const auto fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
    {
        if (fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const auto null = ::open ("/dev/null", O_RDWR);
        if (null >= 0 && null != fd)
        {
            dup2 (null, fd);
            close (null);
        }
        if (fd == STDOUT_FILENO)
            outputWasClosed = true;
    }
#endif
}

void keepArguments (int argc, const char* const* argv)
{
    kept().clear();
    for (int i = 1; i < argc; ++i)
        kept().emplace_back (argv[i]);
    argumentsWereKept = true;
}

Arguments givenArguments()
{
    if (argumentsWereKept)
        return kept();
    Arguments arguments;
    for (const auto& argument : juce::JUCEApplicationBase::getCommandLineParameterArray())
        arguments.push_back (argument.toStdString());
    return arguments;
}

bool isSwitch (const std::string& argument)
{
    return argument == "--list" || argument == "--render" || argument == "--export" || argument == "--rescan";
}

bool isHeadless (const Arguments& tokens)
{
    return has (tokens, "--list") || has (tokens, "--render") || has (tokens, "--export");
}

int runCommandLine (const Arguments& tokens)
{
    const CtrlC ctrlC;

    Catalog catalog ([] { return CtrlC::pressed(); });
    if (catalog.listWasUnreadable())
        errorLine ("the list of known plug-ins could not be read: "
                   + (catalog.listKeptAs() == juce::File() ? "it stays as " + Catalog::knownListFile().getFullPathName()
                                                           : "it is kept as " + catalog.listKeptAs().getFullPathName())
                   + ", and the plug-in folders are searched again");
    if (has (tokens, "--rescan"))
        catalog.scan (true);
    else if (catalog.products().isEmpty() && ! CtrlC::pressed())
        catalog.scan (false);
    if (CtrlC::pressed())
        return exitCode::stopped;
    if (const auto& unwritten = catalog.unwritten(); unwritten.file != juce::File())
        errorLine ("could not save "
                   + juce::String (unwritten.file == Catalog::knownListFile() ? "the list of known plug-ins"
                                                                              : "the scan marker")
                   + " in " + unwritten.file.getFullPathName() + " (" + unwritten.reason + ")");

    if (has (tokens, "--list") && ! printList (catalog))
        return exitCode::refused;

    const auto at = (size_t) (std::find (tokens.begin(), tokens.end(), "--render") - tokens.begin());
    if (at < tokens.size() && tokens.size() > at + 3)
        return render (catalog, tokens[at + 1], tokens[at + 2], tokens[at + 3]);
    if (at < tokens.size())
    {
        errorLine ("--render needs a rig, a length in seconds and a file to render to: "
                   "--render <rig> <seconds> <file>");
        return exitCode::refused;
    }

    return exitCode::done;
}
} // namespace zuno::brenola
