#pragma once

#include "engine/Engine.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zuno::brenola::ui
{
// Opens the editor of a MIDI gate in a call-out box at the mouse, on the desktop; the box owns
// the editor and deletes it when dismissed (a click outside it, or the escape key).
void showMidiGateEditor (Engine& engine, const juce::String& gateUid, Say say);

// Closes every editor still open. The interface calls it before the engine goes: an editor
// listens to the engine's rig, and its box is deleted only later, by the message loop.
void closeMidiGateEditors();

// What a MIDI gate does to the notes that pass, one bar per setting: the input channel that
// passes, the output channel, the zone of keys, the transposition, the velocity layer, a fixed
// velocity, and the octaves stacked below and above. Every change is written at once as an
// undoable step, a whole drag as one, and writes only the setting touched. The bars follow the
// gate when the rig changes under them (an undo, a rig loaded that holds a gate of that uid);
// while the rig holds no such gate the editor shows and writes nothing, and it closes when the
// gate is still gone once the change is over. A value typed into a bar's box belongs to the rig
// the box was opened on: the box closes, with nothing written, when another rig comes in.
class MidiGateEditor : public juce::Component, public juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    struct Row
    {
        juce::String label;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::TextButton> learn; // NEXT KEY, on the two key rows only
    };

    // The rows, in the order they are made.
    enum RowIndex
    {
        channelInRow,
        channelOutRow,
        lowestKeyRow,
        highestKeyRow,
        transposeRow,
        softestRow,
        hardestRow,
        fixedVelocityRow
    };

    MidiGateEditor (Engine& engine, const juce::String& gateUid, Say say);
    ~MidiGateEditor() override;

    // Adds a row: a bar from minimum to maximum in whole steps, its value shown by the formatter,
    // and with keyLearn a NEXT KEY button that takes the next key played. Returns the bar.
    juce::Slider& add (const juce::String& label, int minimum, int maximum, std::function<juce::String (int)> format,
                       bool keyLearn);

    // Sets every control from the gate (a bar being dragged keeps its place).
    void refresh();

    // Writes a bar's value to the gate, and nothing else of it: into the drag's step while a bar
    // is dragged, else as a step of its own.
    void apply (RowIndex row);

    // Changes the gate's settings as the rig holds them now and writes them back in the same way.
    // Nothing, when the rig holds no such gate.
    void write (const std::function<void (GateShape&)>& change);

    // The gate is there (again): the bars show it. It has gone: the editor shows nothing of it,
    // and closes at the next turn of the message loop unless the gate is back by then.
    void follow();
    bool gone = false;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { follow(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { follow(); }
    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider& slider (RowIndex row) const { return *rows[(size_t) row].slider; }

    // Lets go of the engine for good: the editor stops listening, writes and reads nothing more,
    // and can be deleted after the engine has gone.
    void detach();

    Engine& engine;
    const juce::String uid;
    Say say;
    std::unique_ptr<juce::LookAndFeel> barLook; // the program's look, with each value beside its bar
    std::vector<Row> rows;
    std::unique_ptr<UndoSteps::Gesture> drag; // a bar's drag; gone once the editor lets go of the engine
    Announcer::Listening rigHeard;            // another rig came in: a bar's box typed into closes
    juce::TextButton octDown { "OCTAVE BELOW" }, octUp { "OCTAVE ABOVE" };
    juce::TextButton allKeys { "ALL KEYS" }, plain { "PLAIN (EVERYTHING THROUGH)" };
    bool refreshing = false;
    bool detached = false;

    // The bar being dragged (-1 when none) and the gate as it was when the drag began: a drag
    // moves its own edge of the key zone or the velocity layer, and pushes the other edge only
    // as far as it has to, so that it comes back when the drag goes back.
    int draggedRow = -1;
    GateShape atDragStart;

    static constexpr int editorWidth = 380;

private:
    juce::String routeLabel() const;
    void learnKey (size_t row);
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiGateEditor)
};
} // namespace zuno::brenola::ui
