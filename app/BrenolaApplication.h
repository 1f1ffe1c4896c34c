#pragma once

#include "app/CommandLine.h"
#include "app/RigPlayer.h"
#include "catalog/Catalog.h"
#include "catalog/Devices.h"
#include "engine/Engine.h"
#include "ui/main/MainComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace zuno::brenola
{
class AudioWatch;
class DisplayLoss;
class X11EventPump;
class InstanceLink;
class ShutdownSignals;
} // namespace zuno::brenola

// The program. A command line with a mode switch runs without a window and ends; otherwise the
// program starts as the one windowed instance of its user: settings, products, MIDI ports, the
// engine with the start rig, the audio device, the main window. It ends saving the rig as the
// last rig and the settings.
class BrenolaApplication : public juce::JUCEApplication
{
public:
    class MainWindow;

    BrenolaApplication();
    ~BrenolaApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& parameters) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& parameters) override;
    void systemRequestedQuit() override;

    // Opens or raises the window of a field's product, or says on the status line why there is none.
    void openProduct (const juce::String& uid);

    // Hides a field's product window at once; it is deleted at the end of the message loop's
    // round, before its product can go (see RoundEnd).
    void closeProduct (const juce::String& uid);

    // Looks for the products again and rebuilds the graph, trying products that failed before.
    void rescan();

    // The windowed run's own guards: the hand-over between instances and the shutdown signals.
    std::unique_ptr<zuno::brenola::InstanceLink> instanceLink;
    std::unique_ptr<zuno::brenola::ShutdownSignals> signals;
    std::unique_ptr<zuno::brenola::DisplayLoss> displayLoss;
    std::unique_ptr<zuno::brenola::X11EventPump> eventPump;
    std::unique_ptr<zuno::brenola::AudioWatch> audioWatch; // the device that stops of itself

    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<zuno::brenola::Catalog> catalog;
    std::unique_ptr<zuno::brenola::Devices> devices;
    std::unique_ptr<zuno::brenola::Engine> engine;
    juce::AudioDeviceManager deviceManager;
    zuno::brenola::RigPlayer player;
    std::unique_ptr<zuno::brenola::MainComponent> mainComponent;
    std::unique_ptr<MainWindow> mainWindow;
    std::map<juce::String, std::unique_ptr<juce::DocumentWindow>> productWindows;

    // False while a last rig that did not read could not be moved aside: it is then not
    // overwritten at shutdown.
    bool mayWriteLastRig = true;

private:
    bool takeHomeFolder();
    bool startWindowed (const zuno::brenola::Arguments& arguments);
    bool endsBeforeTheRig();

    // Opens the rig a later start handed over: when its one argument is the full path of a rig file.
    void openHandedOver (const zuno::brenola::Arguments& arguments);
    void loadStartRig();
    void openAudio();

    // Stores the device state and the rig file's path in the settings and writes the last rig;
    // false (said on standard error) when either could not be written.
    bool saveSession();

    std::vector<zuno::brenola::Arguments> handedOverWhileStarting; // taken before an end asked while starting
    juce::String startLine; // what the start has to say on the status line (a file of its own set aside)

    JUCE_DECLARE_NON_COPYABLE (BrenolaApplication)
};
