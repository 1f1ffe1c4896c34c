#pragma once

#include "engine/Engine.h"
#include "ui/look/Learnable.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Say.h"
#include "ui/main/HeaderKey.h"
#include "ui/main/IconKey.h"
#include "ui/main/NameSpot.h"
#include "ui/main/SkinKey.h"
#include "ui/main/TempoField.h"
#include "ui/main/ThanksPage.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zuno::brenola
{
namespace ui
{
    class DitchView;
    class GatesView;
    class RiverView;
    class MixerView;
    class SceneBar;
    class RandomDock;
    class HistoryPanel;
} // namespace ui

// The main window's content and the owner of the whole interface: a fixed 1180 x 720 design
// (`content`) scaled to whatever size it is given, with the header and its keys, the four views
// behind their tabs, the scene bar and the status line of the whole program. It keeps the header
// in step with the rig and the engine and handles the keyboard commands.
class MainComponent : public juce::Component,
                      public juce::Timer,
                      public juce::ValueTree::Listener,
                      private juce::ChangeListener
{
public:
    // What the application hands over: callbacks into the application and its device manager
    // and settings (neither owned; either may be null). A callback left empty is never called.
    struct Hooks
    {
        std::function<void (const juce::String& uid)> openProduct; // open or raise a field's window
        std::function<void (float scale)> setScale;                // resize the main window
        std::function<void()> rescan;                              // look for the products again
        std::function<juce::String (const juce::File& folder, int bars, juce::String& path)> exportLive;
        std::function<void()> saveSettings; // write the settings whole (else the framework's save)
        juce::AudioDeviceManager* devices = nullptr;
        juce::PropertiesFile* settings = nullptr;
    };

    // The design surface: always 1180 x 720, placed and scaled by the main component. It paints
    // the background, the logo, the bar counter, the FOLLOWING line, the status line and the
    // frame of the views.
    class Content : public juce::Component
    {
    public:
        explicit Content (MainComponent& owner);
        void paint (juce::Graphics&) override;
        void resized() override;

        // The page and its lines of water for a surface of w x h, on an image of its physical
        // pixels (scale of them to a pixel of the surface).
        static juce::Image pagePicture (float w, float h, float scale, juce::Colour page, juce::Colour water);

    private:
        MainComponent& owner;

        // The page and its lines of water, drawn once for a size, a screen scale and a skin: every
        // repaint of a view below would otherwise stroke them all again.
        juce::Image page;
        float pageScale = 0.0f;
        juce::Colour pageColour, waterColour;
    };

    MainComponent (Engine& engine, Hooks hooks);
    ~MainComponent() override;

    // Shows a status line at once; it goes 6 s later, unless a MIDI learn or a PLAY is waiting.
    void setStatus (const juce::String& text);

    // Shows view 0 to 3: the ditch, the gates, the river, the mixer.
    void showView (int index);

    // The RIG key's name and the tempo field as the rig has them.
    void refreshHeader();

    // Places every child of the design surface.
    void layout();

    // The rig's file: SAVE writes it (asking where when the rig has no file yet, or always for
    // SAVE AS); a file is written with the rig's extension, and an unnamed rig takes its name.
    void saveRig (bool saveAs);
    void saveRigTo (const juce::File& chosen);
    // The same for the rig that was on show when the file was asked for (`rigOnShow` then):
    // when another rig has come in meanwhile, nothing is written. An existing file is replaced
    // only after asking, when the dialog did not ask (or the extension led to another file).
    void saveRigTo (const juce::File& chosen, const RigOnShow& asking, bool askBeforeReplacing = false);
    RigOnShow rigOnShow() const;
    // Asks for a rig file (to save, or to open) starting at `start`: through the desktop's dialog
    // when it has one, else through the framework's own, whose name box is handed on as typed.
    // `chosen` gets the answer, the folder a relative answer counts from, and whether the dialog
    // asked before replacing a file; it is not called when the dialog is cancelled.
    using RigFileChosen = std::function<void (const juce::String& answer, const juce::File& from, bool askedToReplace)>;
    void askForRigFile (const juce::String& title, const juce::File& start, int mode, RigFileChosen chosen);

    // Reads a rig file into the engine (one undo step), says how it went and rebuilds the views.
    void openRigFile (const juce::File& file);

    // The rig menu behind the RIG key: factory rigs, my rigs, new, open, save, rename, folders.
    void showRigMenu();
    juce::PopupMenu rigMenu (const juce::Array<juce::File>& rigFiles) const;
    void chooseFromRigMenu (int result, const juce::Array<juce::File>& rigFiles);
    // RENAME's answer: the rig that was on show when the dialog opened (`rigOnShow` then) takes
    // the name; when another rig has come in meanwhile, nothing is renamed.
    void renameRig (const juce::String& typed);
    void renameRig (const juce::String& typed, const RigOnShow& asking);

    // The ADD, MIDI and SKIN menus, each built, shown and answered.
    void showAddMenu();
    juce::PopupMenu addMenu();
    void chooseFromAddMenu (int result);
    void showMidiMenu();
    juce::PopupMenu midiMenu (std::vector<LearnedLink>& learnedLinks) const;
    void chooseFromMidiMenu (int result, const std::vector<LearnedLink>& learnedLinks);
    void saveCustomMode (const juce::File& file);
    void showSkinMenu();
    juce::PopupMenu skinMenu (juce::Rectangle<int> displayArea) const;
    void chooseFromSkinMenu (int result);
    void setSkin (int skin);

    // The views rebuilt after a rig is loaded, then the header.
    void rebuildViews();

    // The rig files in the rigs folder (not below it), by name ignoring case.
    static juce::Array<juce::File> myRigs();
    // The file name a save proposes for a rig name, and the name a rig takes from a file.
    static juce::String proposedRigFileName (const juce::String& rigName);
    static juce::String rigNameFromFile (const juce::File& file);
    // Where the controller's custom mode is saved.
    static juce::File customModeFile();
    // The largest size step that fits a display area (all of them when the area is unknown).
    static float largestFittingScale (juce::Rectangle<int> displayArea);

    // The RANDOM and RESET docks and the HISTORY panel: each opens (closing the other two and the
    // thank-you page) or closes; at most one is open.
    void toggleRandom();
    void toggleReset();
    void toggleHistory();

    // The status callback every view and menu is given.
    ui::Say say();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    // The header's keys, counter and status line as the engine has them now: at every change the
    // engine's parts announce, and on the timer, which runs only while something moves (the
    // transport plays, a take is armed or records, a status line waits to go).
    void timerCallback() override;
    void readEngine();
    bool moving() const;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        if (tree == engine.rig) // the rig's own name, tempo and followed clock; not its fields'
            refreshHeader();
    }
    void valueTreeRedirected (juce::ValueTree&) override { refreshHeader(); }

    // What the header shows: the bar counter at a position in beats, and the take's length in
    // bars on the REC key (empty while no take records).
    static juce::String barText (double beats);
    static juce::String takeLengthText (Takes::State take, juce::int64 samples, double rate, double tempo);

    // The line that names the clock the rig follows, and the row under the bar counter where it
    // shows; the status line keeps left of that row while it shows.
    static juce::Font followingFont();
    static juce::String followingText (const juce::String& port);
    juce::Rectangle<int> followingArea() const;
    juce::Rectangle<int> statusArea() const;

    // Where the four views lie on the design surface.
    static const juce::Rectangle<int> viewBounds;
    // Where the first icon key begins: the texts right of REC end before it.
    static constexpr int iconKeysLeft = 938;

    // What the status line says while a PLAY waits for the audio, and when it is taken back.
    static constexpr const char* playWaitsLine = "PLAY  |  WAITS FOR THE AUDIO  |  PRESS AGAIN TO TAKE IT BACK";
    static constexpr const char* playTakenBackLine = "PLAY  |  TAKEN BACK: THE RIG STAYS STOPPED";

    static constexpr int statusLifeMs = 6000;
    static constexpr int tickMs = 66;

    Engine& engine;
    Hooks hooks;
    LookAndFeel lookAndFeel;
    Content content;
    int view = 0;
    HeaderKey<juce::TextButton> rigKey, saveKey { "SAVE" }, addKey { "+ ADD" };
    TempoField tempo;
    UndoSteps::Gesture tempoMove { engine.steps };
    ui::Learnable<juce::TextButton> playKey { "PLAY" }, recKey { "REC" };
    std::array<HeaderKey<juce::TextButton>, 4> tabs;
    HeaderKey<ui::IconKey> randomKey, undoKey, redoKey, historyKey, resetKey, midiKey;
    HeaderKey<SkinKey> skinKey;
    std::unique_ptr<ui::DitchView> ditch;
    std::unique_ptr<ui::GatesView> gates;
    std::unique_ptr<ui::RiverView> river;
    std::unique_ptr<ui::MixerView> mixer;
    std::unique_ptr<ui::SceneBar> sceneBar;
    std::unique_ptr<ui::RandomDock> randomDock, resetDock; // null while closed
    std::unique_ptr<ui::HistoryPanel> history;             // null while closed
    juce::TooltipWindow tooltips { nullptr, 650 };
    thanks::NameSpot thanksSpot;
    thanks::Page thanksPage { "ZUNO BRENOLA" };
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::Component> ownChooser; // the framework's own dialog, when the desktop has none
    juce::String statusText;                     // empty: no status line
    juce::uint32 statusTime = 0;                 // the millisecond counter when it was set or cleared
    juce::String shownFollow;                    // the followed clock the header last showed
    juce::String shownBar;                       // the bar counter as last painted
    bool shownPlaying = false;                   // and whether it was painted playing
    bool shownWaits = false;                     // a PLAY waiting for the audio, as last shown
    juce::Rectangle<int> viewArea;
    std::vector<Maker::Entry> addList; // what the ADD menu lists while it shows

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { wake(); } // the history moved
    void wake(); // reads the engine, and runs the timer while something moves
    std::vector<Announcer::Listening> heard;

    void buildHeader();
    void closeWindowsOnTop();
    void writeRig (const juce::File& file, const RigOnShow& asking);
    void showRenameDialog();
    // Shows a folder in the desktop's file manager; says so and gives false when it cannot.
    bool revealFolder (const juce::File& folder);
    void pressRec();
    void stepHistory (bool forward);
    void closeThanks();
    void repaintStatus();
    juce::Rectangle<int> barCounterBand() const;
    juce::Component* viewComponent (int index) const;

    // The docks and the history panel (MainComponentDocks.cpp).
    void openDock (std::unique_ptr<ui::RandomDock>& dock, bool random);
    void closeDock (std::unique_ptr<ui::RandomDock>& dock, juce::Button& key, const char* setting);
    void storeDock (const ui::RandomDock& dock, const char* setting);
    void storeSettings();
    void closePanels();
    void placePanels();
    void dropPanels();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace zuno::brenola
