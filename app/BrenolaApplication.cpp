#include "app/BrenolaApplication.h"

#include "app/AudioWatch.h"
#include "app/CommandLine.h"
#include "app/DisplayLoss.h"
#include "app/HandOverMessage.h"
#include "app/InstanceLink.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/ShutdownSignals.h"
#include "app/X11EventPump.h"
#include "model/FactoryRigs.h"
#include "model/Folders.h"
#include "model/GivenPath.h"
#include "model/PlainXml.h"
#include "model/RigFile.h"

#include <cstdlib>
#include <iostream>
#include <utility>

#if JUCE_LINUX && JUCE_ALSA
#include <alsa/asoundlib.h>

namespace
{
// alsa-lib prints its own errors on standard error: "open /dev/snd/seq failed" each time the MIDI
// ports are listed on a machine without a MIDI sequencer, for one. The program runs without
// ports, so those lines are dropped. (The framework silences them only while its ALSA audio type
// exists, which is not yet so when the ports are first listed.)
void dropAlsaError (const char*, int, const char*, int, const char*, ...) {}
} // namespace
#endif

using namespace zuno::brenola;

namespace
{
// The status line for a file of the catalog's own that a scan could not write.
juce::String unwrittenLine (const Catalog::Unwritten& unwritten)
{
    return (unwritten.file == Catalog::knownListFile() ? "THE PLUG-IN LIST" : "THE SCAN MARKER")
           + juce::String (" COULD NOT BE SAVED  |  ") + unwritten.reason.toUpperCase() + "  |  "
           + unwritten.file.getFullPathName();
}
} // namespace

// The home folder is read once, as the system's bytes: one that cannot be used is said, and
// nothing starts. The framework reads HOME again for folders of its own (fonts, the trash), as
// text: it gets the same folder as the program took it, with no "//" or "." in it that its
// clean-up of a path could stumble on.
bool BrenolaApplication::takeHomeFolder()
{
    const auto home = homeFolder();
    if (! home.usable())
    {
        std::cerr << "zuno brenola: the home folder (HOME) " << home.path
                  << " cannot be used: " << home.problem.toStdString() << std::endl;
        return false;
    }
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    setenv ("HOME", home.path.c_str(), 1);
#endif
    return true;
}

BrenolaApplication::BrenolaApplication() = default;
BrenolaApplication::~BrenolaApplication() = default;

const juce::String BrenolaApplication::getApplicationName() { return "ZUNO BRENOLA"; }
const juce::String BrenolaApplication::getApplicationVersion() { return "0.3.3"; }

// The framework's own single-instance rule is left out: its lock is shared by every user of the
// computer, and on Linux it cannot pass the command line on. The windowed start keeps one
// instance per user itself (InstanceLink); a run without a window takes no part.
bool BrenolaApplication::moreThanOneInstanceAllowed() { return true; }

void BrenolaApplication::initialise (const juce::String&)
{
#if JUCE_LINUX && JUCE_ALSA
    snd_lib_error_set_handler (&dropAlsaError);
#endif
    // The arguments as the system gave them: the one string the framework hands in has them
    // joined, and no splitting gives back an argument that holds a quote or a blank.
    const auto arguments = givenArguments();
    if (! takeHomeFolder())
    {
        setApplicationReturnValue (1);
        quit();
        return;
    }
    if (isHeadless (arguments))
    {
        setApplicationReturnValue (runCommandLine (arguments));
        quit();
        return;
    }
    if (! startWindowed (arguments))
        quit();
}

bool BrenolaApplication::startWindowed (const Arguments& arguments)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::cerr << "zuno brenola: no display to show the window on (is DISPLAY set?); "
                     "--list and --render work without one"
                  << std::endl;
        setApplicationReturnValue (1);
        return false;
    }

    // The system's requests to end the program are caught from its first moment (main). One that
    // came in before anything of the user's was taken ends the start here: nothing to keep.
    if (ShutdownSignals::raised())
        return false;

    instanceLink = std::make_unique<InstanceLink> (dataFolder());
    juce::String notTaken;
    switch (instanceLink->start (arguments))
    {
        case InstanceLink::Start::first: break;
        case InstanceLink::Start::handedOver:
            instanceLink.reset();
            setApplicationReturnValue (0);
            return false;
        case InstanceLink::Start::ending:
            notTaken = "the program is just ending and did not take this start: start it again once it has ended";
            break;
        case InstanceLink::Start::cannotListen:
            notTaken = "the program is already running but cannot be handed anything: its data folder "
                       + dataFolder().getFullPathName() + " cannot be written";
            break;
        case InstanceLink::Start::noAnswer: notTaken = "the program is already running but does not answer"; break;
        case InstanceLink::Start::unusablePath:
            for (const auto& line : instanceLink->refused())
                std::cerr << "zuno brenola: " << line << std::endl;
            instanceLink.reset();
            setApplicationReturnValue (exitCode::noSuchRig);
            return false;
        case InstanceLink::Start::tooMuch:
            std::cerr << "zuno brenola: too much to hand over to the running program: the arguments take "
                      << InstanceLink::handOverBytes (InstanceLink::withAbsolutePaths (arguments, workingFolder()))
                      << " bytes, one hand-over takes " << handOver::largestMessage << "; hand it fewer files at a time"
                      << std::endl;
            instanceLink.reset();
            setApplicationReturnValue (exitCode::refused);
            return false;
    }
    if (notTaken.isNotEmpty())
    {
        instanceLink.reset();
        std::cerr << "zuno brenola: " << notTaken.toStdString() << std::endl;
        setApplicationReturnValue (1);
        return false;
    }
    instanceLink->onCommandLine = [this] (const Arguments& handed) { openHandedOver (handed); };
    // Settings and the last rig are written there at the exit: said now, not only when it is too late.
    const auto keepsNothing = ! InstanceLink::canWriteIn (dataFolder());
    signals = std::make_unique<ShutdownSignals> ([this] { systemRequestedQuit(); });
    // Losing the display ends the run as the system's request does: from here on, before any
    // product is loaded (each opens a connection of its own).
    displayLoss = std::make_unique<DisplayLoss> ([this] { systemRequestedQuit(); });
    if (endsBeforeTheRig())
        return false;

    // A file of the program's own that did not read is set aside and said; a last rig set aside
    // (loadStartRig) matters most, then the settings, then the list of plug-ins.
    settings = openSettings (&startLine);
    if (endsBeforeTheRig())
        return false;

    // A search of the plug-in folders stops between files once the run is to end: the system asked,
    // or the display has gone.
    catalog = std::make_unique<Catalog> ([] { return ShutdownSignals::raised() || DisplayLoss::happened(); });
    if (catalog->listWasUnreadable() && startLine.isEmpty())
        startLine =
            "THE PLUG-IN LIST COULD NOT BE READ  |  "
            + (catalog->listKeptAs() == juce::File() ? "IT STAYS AS " + Catalog::knownListFile().getFullPathName()
                                                     : "KEPT AS " + catalog->listKeptAs().getFullPathName());
    if (catalog->products().isEmpty())
        catalog->scan (false);
    if (catalog->unwritten().file != juce::File() && startLine.isEmpty())
        startLine = unwrittenLine (catalog->unwritten());
    if (endsBeforeTheRig())
        return false;

    devices = std::make_unique<Devices>();
    engine = std::make_unique<Engine> (*catalog, *devices);
    engine->onProductGone = [this] (const juce::String& uid) { closeProduct (uid); };

    // From here on the rig is in place, and an end asked is any end (shutdown): the rig is saved
    // as the last rig, the sound device and the window not opened for it.
    loadStartRig();
    if (ShutdownSignals::raised())
        return false;
    openAudio();
    player.setProcessor (engine.get());
    deviceManager.addAudioCallback (&player);
    if (ShutdownSignals::raised())
        return false;

    MainComponent::Hooks hooks;
    hooks.openProduct = [this] (const juce::String& uid) { openProduct (uid); };
    hooks.setScale = [this] (float scale) {
        if (mainWindow != nullptr)
            mainWindow->setScale (scale, false);
    };
    hooks.rescan = [this] { rescan(); };
    hooks.devices = &deviceManager;
    hooks.settings = settings.get();
    hooks.saveSettings = [this] { saveSettings (*settings); };
    mainComponent = std::make_unique<MainComponent> (*engine, std::move (hooks));
    catalog->onUnwritten = [this] {
        if (mainComponent != nullptr)
            mainComponent->setStatus (unwrittenLine (catalog->unwritten()));
    };

    mainWindow = std::make_unique<MainWindow> (*mainComponent, [this] { systemRequestedQuit(); });
    mainWindow->setScale ((float) settings->getDoubleValue ("scale", 1.0), true);
    // Without a window manager nothing hands the window the keyboard: the main component takes
    // it as the window shows, so that its keyboard commands work at once.
    mainComponent->grabKeyboardFocus();
    eventPump = std::make_unique<X11EventPump> (*mainWindow);
    mainWindow->onScaleChanged = [this] (float scale) {
        settings->setValue ("scale", (double) scale);
        saveSettings (*settings);
    };

    // It says so when no device plays, and looks for the one chosen from then on.
    audioWatch = std::make_unique<AudioWatch> (deviceManager, [this] (const juce::String& line) {
        if (mainComponent != nullptr)
            mainComponent->setStatus (line);
    });
    // A last rig set aside matters more than a missing sound: it is the line left on show.
    if (startLine.isNotEmpty())
        mainComponent->setStatus (startLine);
    if (keepsNothing)
        mainComponent->setStatus (
            "THE DATA FOLDER CANNOT BE WRITTEN  |  THE SETTINGS AND THE LAST RIG WILL NOT BE KEPT  |  "
            + dataFolder().getFullPathName());
    return true;
}

// An end asked while the start is under way, before the start rig is in place: nothing of the
// session has changed yet, so nothing is written (the settings and the last rig stay as they are
// on the disk, a search of the plug-in folders stopped between two plug-ins leaves the list as it
// was) and the exit code is 0. Later starts are told from here on that this one is ending; one
// taken before that was told its rig is open, and for it the start goes on to the rig, which the
// end then keeps as the last rig.
bool BrenolaApplication::endsBeforeTheRig()
{
    if (! ShutdownSignals::raised())
        return false;
    for (auto& handed : instanceLink->stopTaking())
        handedOverWhileStarting.push_back (std::move (handed));
    return handedOverWhileStarting.empty();
}

void BrenolaApplication::loadStartRig()
{
    // The last rig, else the first factory rig whose products are all here, else a new rig.
    auto lastLoaded = false;
    const auto last = lastRigFile();
    if (last.existsAsFile())
    {
        juce::String error;
        lastLoaded = engine->readRigFile (last, error);
        if (! lastLoaded)
        {
            // With its reason, when the reader gives one (a cap: "MORE THAN 128 FIELDS").
            const auto reason = error.fromFirstOccurrenceOf (RigFile::notARigFile + ": ", false, false);
            startLine = "THE LAST RIG COULD NOT BE READ  |  " + (reason.isEmpty() ? juce::String() : reason + "  |  ");
            const auto aside = plainXml::keepAside (last);
            if (aside == juce::File())
            {
                mayWriteLastRig = false; // rather keep it than overwrite it at the next exit
                startLine += "IT STAYS AS " + last.getFullPathName();
            }
            else
            {
                startLine += "KEPT AS " + aside.getFullPathName();
            }
        }
    }

    if (! lastLoaded)
    {
        const factory::Rig* start = nullptr;
        for (const auto& rig : factory::rigs())
        {
            auto complete = true;
            Maker::Entry entry;
            for (const auto& product : rig.products)
                if (! catalog->find (product, "VST3", entry))
                {
                    complete = false;
                    break;
                }
            if (complete)
            {
                start = &rig;
                break;
            }
        }
        engine->loadRig (start != nullptr ? start->build (*catalog) : makeRig ("NEW RIG"), "OPENED");
    }

    // The user's own rig file belongs to the rig only when that rig came back: a factory rig or a
    // new rig has no file yet, so saving it can never overwrite the user's rig.
    // It is kept as the system's bytes; one that cannot be taken back is said, and SAVE then asks
    // where rather than write another file.
    engine->rigFile = juce::File();
    if (const auto path = keptPath (*settings, "rigFile"); lastLoaded && ! path.empty())
    {
        const auto taken = takeKeptFile (path);
        if (taken.usable())
            engine->rigFile = taken.file;
        else if (startLine.isEmpty())
            startLine = "THE RIG'S FILE CANNOT BE TAKEN  |  " + taken.problem.toUpperCase() + "  |  "
                        + readableText (path) + "  |  SAVE AS KEEPS THE RIG";
    }
    engine->undo.clearUndoHistory();
}

void BrenolaApplication::openAudio()
{
    const auto saved = storedAudioSetup (*settings);
    deviceManager.initialise (2, 2, saved.get(), true, {}, nullptr);
}

void BrenolaApplication::shutdown()
{
    if (engine == nullptr)
    {
        instanceLink.reset();
        return;
    }

    // Later starts are told from here on that this one is ending, but the lock stays until the
    // last rig is written, so that a new start reads it. A rig handed over just before is opened
    // first: its start was told it was taken, and it is kept as the last rig.
    auto handed = std::exchange (handedOverWhileStarting, {});
    for (auto& more : instanceLink->stopTaking())
        handed.push_back (std::move (more));
    for (const auto& arguments : handed)
        openHandedOver (arguments);

    productWindows.clear();
    audioWatch.reset();
    deviceManager.removeAudioCallback (&player);
    player.setProcessor (nullptr);

    // A take that records is finished before anything else can go wrong; one only armed goes.
    engine->takes.end();

    // The window is closing: standard error is the only place left to say that the session
    // was not saved, and the exit code tells whoever started the program.
    if (! saveSession())
        setApplicationReturnValue (1);

    // The display may be gone by now: the window and the event pump go while the program's
    // handler for its loss is still in place (it stays after them too).
    eventPump.reset();
    mainWindow.reset();
    displayLoss.reset();
    mainComponent.reset();
    engine.reset();
    devices.reset();
    catalog.reset();
    signals.reset();
    instanceLink.reset();
}

bool BrenolaApplication::saveSession()
{
    if (auto state = deviceManager.createStateXml())
        settings->setValue ("audio", state->toString());

    // The last rig and the file it belongs to lie in two files, written one after the other. A
    // failure between the two must never pair the last rig with another rig's file (SAVE would
    // then write it over that file): the old pairing is undone on the disk first, and the new
    // one is written only once the last rig is whole on the disk.
    const auto rigFile = engine->rigFile;
    juce::StringArray failures;
    juce::String reason;
    auto lastRigWritten = false;
    if (mayWriteLastRig)
    {
        settings->setValue ("rigFile", juce::String());
        if (! saveSettings (*settings, &reason))
        {
            // The last rig waits for them, and is not written either: both are said.
            failures.add ("the settings in " + settingsFile().getFullPathName() + " (" + reason + ")");
            failures.add ("the rig in " + lastRigFile().getFullPathName()
                          + " (not written: the settings, saved before it, could not be)");
        }
        else
        {
            engine->captureStates();
            lastRigWritten = RigFile::write (engine->rig, lastRigFile(), &reason);
            if (! lastRigWritten)
                failures.add ("the rig in " + lastRigFile().getFullPathName() + " (" + reason.toLowerCase() + ")");
        }
    }
    if (lastRigWritten || ! mayWriteLastRig)
        keepPath (*settings, "rigFile", rigFile == juce::File() ? std::string() : bytesOf (rigFile));
    if (failures.isEmpty() && ! saveSettings (*settings, &reason))
        failures.add ("the settings in " + settingsFile().getFullPathName() + " (" + reason + ")");

    // What could not be written is not tried again by the framework on its way out.
    settings->setNeedsToBeSaved (false);

    for (const auto& failure : failures)
        std::cerr << "zuno brenola: could not save " << failure.toStdString() << std::endl;
    return failures.isEmpty();
}

void BrenolaApplication::anotherInstanceStarted (const juce::String& parameters)
{
    openHandedOver ({ parameters.trim().unquoted().toStdString() });
}

void BrenolaApplication::openHandedOver (const Arguments& arguments)
{
    // Only a start whose one argument names a rig file opens anything. What comes through the
    // pipe is anyone's bytes: a path is taken as the system takes it, or not at all.
    if (engine == nullptr || arguments.size() != 1)
        return;
    const auto& path = arguments.front();
    if (path.empty() || path.front() != '/')
        return;
    const auto taken = takePath (path, "/");
    if (! taken.usable() || ! taken.file.hasFileExtension (rigExtension) || ! taken.file.existsAsFile())
        return;
    if (mainComponent != nullptr)
    {
        mainComponent->openRigFile (taken.file);
    }
    else
    {
        juce::String error; // an end before the window: nothing is left to say it on
        engine->readRigFile (taken.file, error);
    }
}

void BrenolaApplication::systemRequestedQuit() { quit(); }

void BrenolaApplication::rescan()
{
    catalog->scan (true);
    engine->fieldProblems.clear();
    engine->cancelPendingUpdate();
    engine->rebuild();
}
