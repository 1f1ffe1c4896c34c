#pragma once

#include "engine/Engine.h"
#include "ui/look/Say.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zuno::brenola::ui
{
struct Key; // a lamp key of the river rows (RiverView.cpp)

// Where the rig meets the outside world, in four panels: the audio interface (the framework's
// device selector on the application's device manager), the MIDI inputs (on, and whose clock the
// rig follows), the MIDI outputs (on, the rig's clock sent out, how late each one sounds) with the
// rig's lookahead, and the ZUNO products found on this computer with a key to look for them again.
//
// Each control edits the rig through the engine's operations as one undo step (the CLOCK key
// writes its PORT entry itself, inside a step of its own) and says nothing; the sliders send their
// value once, at the end of a drag, and only into the rig the drag began on; a value typed into a
// slider's box is sent at its Return, and a box still open when another rig comes in closes with
// nothing sent. The rows are made again when the ports, the followed clock or the lookahead change
// in the rig or the system's port lists change, but never while a mouse button is held on one of
// the view's controls or a value is typed.
class RiverView : public juce::Component,
                  public juce::Timer,
                  public juce::ValueTree::Listener,
                  private juce::ChangeListener
{
public:
    RiverView (Engine& engine, juce::AudioDeviceManager* devices, Say say, std::function<void()> rescan);
    ~RiverView() override;

    // One MIDI port: its ON key, its FOLLOW (input) or CLOCK (output) key and, for an output, its
    // LATE slider, all in its panel's list; `area` is where the list writes its name.
    struct Row
    {
        Row();
        ~Row();

        juce::String port;
        std::unique_ptr<Key> onKey, clockKey;
        std::unique_ptr<juce::Slider> late;
        juce::Rectangle<int> area;
        bool dragging = false; // the LATE slider is being dragged
        RigOnShow draggedOn;   // the rig its drag began on: the drag's end writes only into it

        juce::ToggleButton& on() const;
        juce::ToggleButton& clock() const;

        JUCE_DECLARE_NON_COPYABLE (Row)
    };

    // The rows of one MIDI panel: it holds their keys and sliders and writes their port names,
    // and scrolls (in its viewport) where they do not fit the panel.
    struct RowList : public juce::Component
    {
        explicit RowList (const std::vector<std::unique_ptr<Row>>& r) : rows (r) {}
        void paint (juce::Graphics&) override;
        const std::vector<std::unique_ptr<Row>>& rows;
    };

    // Reads the port rows from the port hub and the rig again and lays them out.
    void rebuild();

    // Whether a mouse button is held on one of the view's controls, or a value is being typed
    // into one of its sliders: then the rows and the lookahead must stay as they are.
    bool controlHeld() const;

    // The line that says why nothing sounds, while the device has no output (empty otherwise).
    static constexpr auto unheardLine = "NO OUTPUT CHOSEN: THE RIG PLAYS, BUT NOTHING SOUNDS";
    juce::Rectangle<int> unheardLineArea() const;

    // Where the clock line is written.
    juce::Rectangle<int> clockLineArea() const;
    juce::String clockLine() const;

    Engine& engine;
    juce::AudioDeviceManager* devices;
    Say say;
    std::function<void()> rescan;

    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    std::vector<std::unique_ptr<Row>> inputRows, outputRows;
    RowList inputList { inputRows }, outputList { outputRows };
    juce::Viewport inputPort, outputPort; // show the lists
    juce::TextButton ownClock { "THE RIG'S OWN CLOCK" };
    juce::TextButton rescanKey { "LOOK FOR ZUNO PRODUCTS AGAIN" };
    juce::Slider lookahead;
    juce::StringArray inputs, outputs;
    juce::Rectangle<int> interfacePanel, midiInPanel, midiOutPanel, productsPanel;
    bool dirty = false;
    bool unheard = false; // the device plays with no output chosen: the rig is silent

    bool lookaheadDragging = false;
    RigOnShow lookaheadDraggedOn;
    bool scanning = false;           // LOOK AGAIN is under way
    juce::String shownClock;         // the clock line as last painted
    int rebuilds = 0;                // how many times the rows were made
    Announcer::Listening portsHeard; // the system's port lists changed: the rows are made again
    Announcer::Listening rigHeard;   // another rig came in: a box typed into closes, and the rows show it
    juce::StringArray shownProducts; // the products as last painted

    // The wait between the click and the scan, which holds the message thread: long enough for
    // the resting key to reach the screen first.
    static constexpr int scanDelayMs = 60;
    static constexpr int scrollBarThickness = 10;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void lookAndFeelChanged() override;
    void visibilityChanged() override { restOrRun(); }
    void parentHierarchyChanged() override { restOrRun(); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeRedirected (juce::ValueTree&) override { dirty = true; }

    // LOOK FOR ZUNO PRODUCTS AGAIN: the key rests while the plug-in folders are read again, then
    // the rows are made again; the products panel shows what was found.
    void lookAgain();
    void scanNow();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void restOrRun(); // only a river on show ticks
    int lowestControl (juce::Component& within) const;
    void clickClock (const juce::String& port);
    void layoutRows (juce::Viewport& port, RowList& list, juce::Rectangle<int> panel, int keepFree);
    void paintProducts (juce::Graphics& g) const;
    bool concernsRows (const juce::ValueTree& tree) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiverView)
};
} // namespace zuno::brenola::ui
