#pragma once

#include "engine/Announcer.h"
#include "engine/Engine.h"
#include "ui/look/Palette.h"
#include "ui/look/Say.h"
#include "ui/views/DitchMarks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace zuno::brenola::ui
{
// The rig seen from above. Every field is a card, standing in a column by how far down the
// gates it lies; the interface's inputs and the MIDI inputs stand as stones down the left edge
// (the river), the outputs down the right edge (the outlet). Gates are water running from a
// spout on the right of a card or stone to a socket on the left of another. The user digs gates
// by dragging from a spout, sets a gate's amount by dragging it up or down, opens and closes it
// with a click and opens the menus of gates, cards and the ground with the right button.
//
// The view listens to the rig: a change marks it dirty, and its 33 ms timer rebuilds it, moves
// the water while the transport plays, and reads the cards' meters. The timer runs only while
// the ditch is on show; hidden, a change is only noted, and the ditch catches up when it shows
// again, its meters starting from nothing (what sounded while it was hidden is past). The
// fields' problems and the gates' notes are read when the rig, the graph or the MIDI ports
// change, not on every tick. Each tick paints again only what moved: the water's dots
// along the flowing gates, and the cards' meters and loads.
//
// However large the rig, cards keep a readable size and never overlap: when its columns, or the
// cards of one column, do not fit in the view, the ditch is laid out larger than the view and
// scrolls (sideways and down) under it.
class DitchView : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::Timer,
                  public juce::ValueTree::Listener
{
public:
    // A river or outlet stone of the last layout.
    struct Stone
    {
        juce::String id;    // the endpoint id, such as "in:1" or "midiout:<port>"
        juce::String label; // as the stone shows it
        juce::Rectangle<float> area;
        bool river = false;  // water leaves it: an input
        bool midi = false;   // a MIDI port
        bool outlet = false; // water ends in it: an output
    };

    struct Card; // DitchCard.h

    DitchView (Engine& engine, Say say, OpenProduct openProduct);
    ~DitchView() override;

    // Reads the rig again: a card for every field (cards already there are kept and refreshed),
    // then the layout.
    void rebuild();

    // Places the stones and the cards in the view's present size.
    void layout();

    // Where water leaves (outgoing) or enters an endpoint for gates of a kind; false when the
    // endpoint has no card or stone.
    bool socketPos (const juce::String& id, bool outgoing, const juce::String& kind, juce::Point<float>& at) const;

    // How far below a card's top the centre of a socket lies: the MIDI sockets, the side chain's,
    // or the main audio sockets. The card draws its sockets there and the view takes hold of them
    // there.
    static float socketY (bool midi, bool side, float cardHeight);

    // The whole ditch as laid out, and which part of it the view shows: the top left corner of
    // the view in the ditch. Scrolling keeps it inside the ditch.
    juce::Point<int> ditchSize() const { return laidOut; }
    juce::Point<int> getScroll() const { return scroll; }
    void setScroll (juce::Point<int> topLeft);

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void colourBars();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    // What the pointer is over, in view coordinates ----------------------------------------------

    // A spout to dig from: a card's audio or MIDI spout, else a river stone's. Fills the source
    // endpoint, the gate kind and the spout's point.
    bool spoutAt (juce::Point<float> p, juce::String& src, juce::String& kind, juce::Point<float>& at) const;
    juce::String gateAt (juce::Point<float> p) const; // empty when none
    Card* cardAt (juce::Point<float> p) const;        // a card, or a few pixels beside it
    Card* cardUnder (juce::Point<float> p) const;     // a card's own body
    // The gate the pointer takes: what is drawn over the water (a card's body, its spouts) hides
    // the water under it. Empty when none.
    juce::String gateUnder (juce::Point<float> p) const;
    const Stone* stoneAt (juce::Point<float> p) const;
    bool onTitle (const Card& card, juce::Point<float> p) const;
    Card* cardFor (const juce::String& uid) const;

    // The gestures' ends and the menus -------------------------------------------------------

    // Ends a dig at the release point: digs a gate into the card or outlet stone there, or says
    // why not.
    void finishDig (juce::Point<float> p);

    // The menu of empty ground (add a product or a hardware box), of a card, and the DIG INTO
    // menu of a card that takes audio on its main input and on a side chain. Each is shown at the
    // mouse; its items and what choosing one does are apart, for the tests.
    void groundMenu();
    juce::PopupMenu buildGroundMenu();
    void chooseFromGroundMenu (int result);

    // What a card menu showed, kept for its answer: the gates its DIG A GATE items stand for, and
    // whether the field was on (the menu offered TURN OFF) or off (TURN ON).
    struct FieldMenuShown
    {
        juce::StringArray digs;
        bool on = false;
    };
    void fieldMenu (Card& card);
    juce::PopupMenu buildFieldMenu (const Card& card, FieldMenuShown& menuShown);
    void chooseFromFieldMenu (const juce::String& uid, const FieldMenuShown& menuShown, int result);

    juce::PopupMenu digIntoMenu (const Card& card) const;
    void digInto (const juce::String& src, const juce::String& uid, int result);

    // The note beside a gate (its problem, AMOUNT AT ZERO, CLOSED), read again after each change of
    // the rig, of the graph and of the MIDI ports.
    juce::String gateNote (const juce::String& uid);

    // Reads every card's problem and every gate's note again, and paints again those that changed.
    void readStatuses();

    // The label a gate shows under the pointer: its amount or what it does to the notes, then
    // LOOP, CLOSED or its note.
    juce::String gateLabel (const juce::ValueTree& gate);

    // How the view shows a menu: at the mouse, without waiting; the chosen id (0 when dismissed)
    // goes to the handler later, with the view, unless the view has gone by then. Tests put a
    // hand of their own in its place.
    using MenuHandler = std::function<void (DitchView&, int)>;
    std::function<void (juce::PopupMenu, MenuHandler)> showMenu;

    // Paints an area of the view (or of a card, in the card's coordinates) again. Every repaint
    // the ditch asks for goes through here; a test may listen to them, in view coordinates.
    void paintAgain (juce::Rectangle<int> area);
    void paintAgain (juce::Component& part, juce::Rectangle<int> area);
    std::function<void (juce::Rectangle<int>)> onPaintAgain;

    Engine& engine;
    Say say;
    OpenProduct openProduct;
    std::vector<std::unique_ptr<Card>> cards;
    std::vector<Stone> stones;
    std::map<juce::String, juce::Path> gateHits; // gate uid > its outline, refilled by every paint
    juce::String hoverGate, pressGate;
    juce::String pressedLast, pressedBefore; // the gates under the last two left presses (a double-click's)
    float amountAtPress = 0.0f;
    bool moved = false;
    UndoSteps::Gesture amountMove { engine.steps }; // a gate's amount dragged on the water
    juce::String digSrc, digKind;
    juce::Point<float> digFrom, digTo;
    bool digging = false;
    float flowPhase = 0.0f;
    bool dirty = false;
    bool wasPlaying = false;
    float cardWidth = 176.0f;

    // The products the ground menu and the card menu's ADD AFTER list offered last; menu ids
    // index them.
    std::vector<Maker::Entry> groundEntries, addAfterEntries;

    // Cards whose field went while a button was held on their level or lamp: kept, out of the
    // layout, until the button is let go.
    std::vector<std::unique_ptr<Card>> leaving;

    // Every size of the layout, in design pixels.
    static constexpr int tickMs = 33;
    static constexpr float maxCardWidth = 176.0f, minCardWidth = 90.0f, maxCardHeight = 96.0f;
    static constexpr float minCardHeight = 82.0f;  // every text, socket and control of a card in place
    static constexpr float columnGap = 34.0f;      // between the cards of two columns: water, spouts, reach
    static constexpr float edgeScrollZone = 24.0f; // a dig held this close to an edge scrolls the ditch
    static constexpr int edgeScrollStep = 16;      // by this much a tick
    static constexpr float stoneWidth = 136.0f, stoneHeight = 34.0f, stonePitch = 48.0f;

    // Menu ids of the ground and card menus.
    static constexpr int hardwareItem = 9000;
    static constexpr int firstAddAfterItem = 1000, firstDigItem = 2000;

private:
    // Where the cards and stones stand in the whole ditch; the view shows them moved by the
    // scroll.
    std::map<juce::String, juce::Rectangle<int>> cardPlaces;
    std::vector<juce::Rectangle<float>> stonePlaces; // in the order of stones
    juce::Point<int> laidOut, scroll;

    struct Bars : public juce::ScrollBar::Listener
    {
        explicit Bars (DitchView& v) : view (v) {}
        void scrollBarMoved (juce::ScrollBar*, double) override;
        DitchView& view;
    };
    Bars bars { *this };
    juce::ScrollBar across { false }, down { true };

    bool scrollTo (juce::Point<int> topLeft); // the scroll held inside the ditch; whether it moved
    void place();                             // the cards and stones where the scroll shows them
    void showScroll();                        // the scroll bars as the scroll stands

    std::map<juce::String, juce::String> gateNotes;
    bool statusesStale = true;

    // The stones as drawn, made again when they move, the scale or the skin changes.
    std::vector<DitchMark> stoneMarks;
    bool stonesStale = true;
    float stoneScale = 0.0f;
    const Palette* stoneSkin = nullptr;

    // Whether the ditch is on show, as last heard: the timer runs only then. Besides its own
    // visibility and parents, the ditch hears its parents' visibility (a window hidden or shown).
    bool shown = false;
    void showChanged();

    struct Ancestors : public juce::ComponentListener
    {
        explicit Ancestors (DitchView& v) : view (v) {}
        ~Ancestors() override { forget(); }
        void follow();
        void forget();
        void componentVisibilityChanged (juce::Component&) override { view.showChanged(); }
        void componentBeingDeleted (juce::Component&) override;
        DitchView& view;
        std::vector<juce::Component::SafePointer<juce::Component>> watched;
    };
    Ancestors ancestors { *this };

    Announcer::Listening graphHeard, portsHeard;
    // Another rig came in: a dig or a press on a gate held over the rig that went ends where it
    // stands, and its release does nothing.
    Announcer::Listening rigHeard;
    void letGo();

    // What drawing a gate needs that changes only when its sockets move, its amount changes or
    // it is lit: its course flattened into points, and the outlines stroked along it. Kept
    // between paints for the gates of the last paint (DitchPaint.cpp).
    struct Course;
    std::map<juce::String, std::shared_ptr<Course>> courses;
    std::shared_ptr<Course> courseOf (const juce::String& uid, const juce::String& kind, juce::Point<float> from,
                                      juce::Point<float> to);

    void changed() { statusesStale = true; }

    // The areas a gate's drawing covers: all of it (its bed, water, knob and label), and the
    // reaches its flowing dots pass through.
    void repaintGate (const juce::String& uid);
    void repaintFlow();
    juce::Rectangle<int> digArea() const; // the dig under way

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DitchView)
};
} // namespace zuno::brenola::ui
