#pragma once

#include "engine/Engine.h"
#include "ui/look/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace zuno::brenola::ui
{
// Every possible gate at once, as two grids, AUDIO and MIDI: the rows are where water can come
// from, the columns where it can run into, and every crossing is a socket. A click digs a gate
// into an empty socket or opens and closes the gate in it, a vertical drag sets an audio gate's
// amount, a double-click puts the amount back and a right-click opens the gate's menu. A MIDI
// socket that would close a circle is barred.
//
// The view keeps no gate data of its own: it reads the rig tree, marks itself dirty when what its
// sockets show changes in the tree and rebuilds them on its timer, which runs only while the view
// is on show (a gate's amount or switch only paints again); it edits only through the engine's
// operations.
//
// The grids are laid out on a sheet that scrolls (with its bars, or the wheel) where it does not
// fit above the help line; the sockets' areas are the sheet's.
class GatesView : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::ValueTree::Listener,
                  public juce::Timer,
                  private juce::ScrollBar::Listener
{
public:
    GatesView (Engine& engine, Say say);
    ~GatesView() override;

    // One endpoint as a row or a column: its id and the label shown for it.
    using Line = std::pair<juce::String, juce::String>;

    struct Grid
    {
        juce::String title;
        juce::String kind; // the kind of gate its sockets dig: "audio" or "midi"
        std::vector<Line> rows, cols;
        juce::Rectangle<float> area;
    };

    struct Cell
    {
        juce::String kind, src, dst;
        juce::Rectangle<float> area; // 24 x 24
        bool allowed = false;

        // Whether two cells are the same socket: the same kind, source and destination.
        bool sameSocket (const Cell& other) const { return kind == other.kind && src == other.src && dst == other.dst; }
    };

    // Reads both grids and every socket from the rig again, lays them out and repaints.
    void rebuild();

    // The index of the socket at a point of the view, or -1 (also off the part showing the grids).
    int cellAt (juce::Point<float> position) const;

    // Where the grids show: the view above the help line, less the scroll bars that show.
    juce::Rectangle<int> sheetArea() const;

    // How far the sheet is scrolled: a point of the view is this much short of its sheet point.
    juce::Point<float> scrolled() const;

    // Scrolls the sheet so that its point `topLeft` stands at the top left of the sheet area
    // (as far as it goes).
    void scrollTo (juce::Point<float> topLeft);

    // The tooltip of a socket, as the pointer shows it when it comes to rest there.
    juce::String tipFor (const Cell& cell) const;

    // The gate the socket holds (an invalid tree when it is empty).
    juce::ValueTree gateIn (const Cell& cell) const;

    // The cell at an index, or null when the index names none (also after a rebuild shrank
    // the cells).
    const Cell* cellNamed (int index) const;

    // Height of the help line's strip at the bottom, and the scroll bars' thickness.
    static constexpr int helpStrip = 18;
    static constexpr int scrollBarThickness = 10;

    Engine& engine;
    Say say;

    // Opens the gate menu for a gate's uid (showGateMenu; tests replace it).
    std::function<void (const juce::String& gateUid)> openGateMenu;

    Grid audio, midi;
    std::vector<Cell> cells;
    int hover = -1;
    int pressed = -1;
    float amountAtPress = 0.0f;
    bool moved = false;
    UndoSteps::Gesture amountMove { engine.steps }; // a gate's amount dragged in its cell
    bool dirty = false;
    // The gate the last click dug: the later clicks of a double-click on that socket, and the
    // double-click itself, leave it as it was dug.
    juce::String justDug;
    juce::ScrollBar across { false }, down { true };

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void visibilityChanged() override { restOrRun(); }
    void parentHierarchyChanged() override { restOrRun(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { dirty = true; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { dirty = true; }
    void valueTreeRedirected (juce::ValueTree&) override { dirty = true; }

private:
    void scrollBarMoved (juce::ScrollBar*, double) override { repaint(); }
    void layoutScrollBars();
    void restOrRun();
    Announcer::Listening graphHeard; // the gates' problems may have changed: the cells paint again
    Announcer::Listening portsHeard; // a MIDI port came or went: its row and column follow
    Announcer::Listening rigHeard;   // another rig came in: a press held on a cell lets go
    void layoutGrid (Grid& grid, float x, float y);
    void paintGrid (juce::Graphics& g, const Grid& grid) const;
    void paintCell (juce::Graphics& g, const Cell& cell, int index, juce::Colour accent) const;
    juce::String label (const juce::String& endpoint) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GatesView)
};
} // namespace zuno::brenola::ui
