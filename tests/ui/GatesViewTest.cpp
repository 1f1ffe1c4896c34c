#include "rig/EditFixture.h"
#include "support/MouseEvents.h"
#include "support/ViewPicture.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/views/GatesView.h"

#include <functional>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The matrix on a running engine with fake products and fake MIDI ports:
//   RUMA an instrument (audio out, MIDI in), SIVO an effect (audio in and out), DUCKER an effect
//   with a side chain, FEVA a MIDI product (MIDI in and out), GHOST an instrument that is not
//   installed, BOX a hardware box that is not loaded; MIDI inputs KEYS (on) and PADS (off), a
//   MIDI output SYNTH (off).
class GatesViewTest : public EditFixture
{
protected:
    // 24 fields more: 20 instruments and 4 effects, rows and columns past the view's edges.
    void addTwentyFourFields()
    {
        for (int i = 0; i < 20; ++i)
            addField ("ZUNO VELDAN", instrumentKind);
        for (int i = 0; i < 4; ++i)
            addField ("ZUNO SIVO", effectKind);
        settle();
        view->rebuild();
    }

    GatesViewTest()
    {
        auto ducker = effect ("ZUNO DUCKER");
        ducker.sideIns = 2;
        maker.add (ducker);
        hub.inputList = { "KEYS", "PADS" };
        hub.outputList = { "SYNTH" };

        prepare();
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        ducker_ = addField ("ZUNO DUCKER", effectKind);
        feva = addField ("ZUNO FEVA", midiProductKind);
        ghost = addField ("ZUNO GHOST", instrumentKind);
        box = addField ("DESK SYNTH", hardwareKind);
        findOrAddPort (engine->rig.getChildWithName (keys::PORTS), "in", "PADS", nullptr)
            .setProperty (keys::on, false, nullptr);
        settle();

        view = std::make_unique<ui::GatesView> (*engine, [this] (const juce::String& line) { said.add (line); });
        view->openGateMenu = [this] (const juce::String& uid) { menus.add (uid); };
        view->setBounds (0, 0, 1128, 592);
        engine->undo.clearUndoHistory();
    }

    static juce::StringArray labels (const std::vector<ui::GatesView::Line>& lines)
    {
        juce::StringArray out;
        for (const auto& line : lines)
            out.add (line.second);
        return out;
    }

    int cellOf (const juce::String& kind, const juce::String& src, const juce::String& dst) const
    {
        for (size_t i = 0; i < view->cells.size(); ++i)
        {
            const auto& c = view->cells[i];
            if (c.kind == kind && c.src == src && c.dst == dst)
                return (int) i;
        }
        return -1;
    }

    juce::Point<float> centreOf (const juce::String& kind, const juce::String& src, const juce::String& dst) const
    {
        const auto i = cellOf (kind, src, dst);
        EXPECT_GE (i, 0) << kind << " " << src << " > " << dst;
        return i >= 0 ? view->cells[(size_t) i].area.getCentre() : juce::Point<float>();
    }

    // A left press at a point, an optional drag by dy pixels, and the release.
    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        pressedAt = at;
        view->mouseDown (mouseAt (*view, at, mods, at));
    }
    void dragBy (float dy)
    {
        view->mouseDrag (mouseAt (*view, pressedAt.translated (0.0f, dy), leftButton, pressedAt));
    }
    void release (float dy = 0.0f) { view->mouseUp (mouseAt (*view, pressedAt.translated (0.0f, dy), {}, pressedAt)); }
    void click (juce::Point<float> at)
    {
        press (at);
        release();
    }

    juce::String ruma, sivo, ducker_, feva, ghost, box;
    std::unique_ptr<ui::GatesView> view;
    juce::StringArray said, menus;
    juce::Point<float> pressedAt;
};

TEST_F (GatesViewTest, RowsAndColumnsComeFromTheInterfaceThePortsAndWhatEachFieldGivesAndTakes)
{
    // The box is loaded (a hardware node): its audio comes back as a row, and it takes none.
    EXPECT_EQ (labels (view->audio.rows),
               juce::StringArray ({ "INPUTS 1-2", "RUMA", "SIVO", "DUCKER", "GHOST", "DESK SYNTH" }));
    EXPECT_EQ (labels (view->audio.cols), juce::StringArray ({ "SIVO", "DUCKER", "DUCKER SIDE", "MAIN OUT" }));
    EXPECT_EQ (view->audio.cols[2].first, "field:" + ducker_ + ":side");
    // PADS is off: no row; SYNTH is off but keeps its column. The box, not loaded, takes MIDI.
    EXPECT_EQ (labels (view->midi.rows), juce::StringArray ({ "EVERY MIDI IN", "MIDI IN KEYS", "FEVA" }));
    EXPECT_EQ (labels (view->midi.cols),
               juce::StringArray ({ "RUMA", "FEVA", "GHOST", "DESK SYNTH", "MIDI OUT SYNTH" }));

    // Grid by grid, row by row, left to right; 24 px sockets below 124 px of labels.
    ASSERT_EQ (view->cells.size(), (size_t) (6 * 4 + 3 * 5));
    EXPECT_EQ (view->cells[0].area, juce::Rectangle<float> (156.0f, 130.0f, 24.0f, 24.0f));
    EXPECT_EQ (view->cells[5].area, juce::Rectangle<float> (180.0f, 154.0f, 24.0f, 24.0f));
    EXPECT_EQ (view->audio.area, juce::Rectangle<float> (6.0f, 6.0f, 150.0f + 4 * 24.0f, 124.0f + 6 * 24.0f));
    // Wide enough: the MIDI grid stands 46 px right of the AUDIO grid; narrow: 30 px below it.
    EXPECT_EQ (view->midi.area.getPosition(), juce::Point<float> (view->audio.area.getRight() + 46.0f, 6.0f));
    view->setSize (500, 592);
    EXPECT_EQ (view->midi.area.getPosition(), juce::Point<float> (6.0f, view->audio.area.getBottom() + 30.0f));

    // No interface channels at all still give INPUTS 1-2 and MAIN OUT.
    engine->setPlayConfigDetails (0, 1, 48000.0, 512);
    view->rebuild();
    EXPECT_EQ (labels (view->audio.rows)[0], "INPUTS 1-2");
    EXPECT_EQ (labels (view->audio.cols).joinIntoString (","), "SIVO,DUCKER,DUCKER SIDE,MAIN OUT");
    engine->setPlayConfigDetails (6, 4, 48000.0, 512);
    view->rebuild();
    EXPECT_EQ (labels (view->audio.rows).joinIntoString (","),
               "INPUTS 1-2,INPUTS 3-4,INPUTS 5-6,RUMA,SIVO,DUCKER,GHOST,DESK SYNTH");
    EXPECT_EQ (labels (view->audio.cols).joinIntoString (","), "SIVO,DUCKER,DUCKER SIDE,MAIN OUT,OUTPUTS 3-4");
}

TEST_F (GatesViewTest, ProductsNotLoadedArePlacedByTheirKind)
{
    // Nothing is loaded before the engine builds its graph: every field goes by its kind alone.
    view.reset();
    engine.reset();
    engine = std::make_unique<Engine> (maker, hub);
    addField ("ZUNO SIVO", effectKind);
    addField ("ZUNO FEVA", midiProductKind);
    addField ("DESK SYNTH", hardwareKind);
    ui::GatesView fresh (*engine, {});
    fresh.setBounds (0, 0, 1128, 592);
    EXPECT_EQ (labels (fresh.audio.rows).joinIntoString (","), "INPUTS 1-2,SIVO,DESK SYNTH");
    EXPECT_EQ (labels (fresh.audio.cols).joinIntoString (","), "SIVO,MAIN OUT");
    EXPECT_EQ (labels (fresh.midi.rows).joinIntoString (","), "EVERY MIDI IN,MIDI IN KEYS,MIDI IN PADS,FEVA");
    EXPECT_EQ (labels (fresh.midi.cols).joinIntoString (","), "FEVA,DESK SYNTH,MIDI OUT SYNTH");
}

TEST_F (GatesViewTest, EachSocketSaysWhatItHoldsAndWhatAClickWouldDo)
{
    const auto half = addGate (audioKind, "field:" + ruma, mainOut, 0.5);
    const auto shut = addGate (audioKind, "field:" + sivo, mainOut, 0.125);
    gate (shut).setProperty (keys::on, false, nullptr);
    const auto zero = addGate (audioKind, "in:1", "field:" + sivo, 0.0);
    const auto notes = addGate (midiKind, everyMidiIn, "field:" + feva);
    const auto rounded = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.125);
    settle();
    view->rebuild();
    juce::ignoreUnused (half, zero, notes, rounded);

    struct Case
    {
        juce::String kind, src, dst, tip;
        bool allowed;
    };
    const auto r = "field:" + ruma, s = "field:" + sivo, f = "field:" + feva, d = "field:" + ducker_;
    const Case cases[] = {
        { audioKind, r, mainOut, "RUMA > MAIN OUT  50 %", true },
        { audioKind, s, mainOut, "SIVO > MAIN OUT  12 %  CLOSED", true }, // 12.5 rounds to even
        { audioKind, "in:1", s, "INPUTS 1-2 > SIVO  0 %  |  AMOUNT AT ZERO", true },
        { audioKind, r, s, "RUMA > SIVO  12 %", true },
        { midiKind, everyMidiIn, f, "EVERY MIDI IN > FEVA  MIDI", true },
        { audioKind, "in:1", d, "INPUTS 1-2 > DUCKER: CLICK TO DIG A GATE", true },
        { audioKind, d, d + ":side",
          "DUCKER > DUCKER SIDE CHAIN: CLICK TO DIG A LOOP (BACK UPHILL, ONE BLOCK LATE, THROUGH A SAFETY)", true },
        { audioKind, s, s, "SIVO > SIVO: CAN'T (ITS WATER CAN'T RUN STRAIGHT BACK INTO ITS OWN INPUT)", false },
        { audioKind, s, d + ":side", "SIVO > DUCKER SIDE CHAIN: CLICK TO DIG A GATE", true },
        { midiKind, f, f, "FEVA > FEVA: CAN'T (MIDI CAN'T RUN IN A CIRCLE)", false },
        { midiKind, f, "field:" + ruma, "FEVA > RUMA: CLICK TO DIG A GATE", true },
        { midiKind, "midiin:KEYS", "midiout:SYNTH", "MIDI IN KEYS > MIDI OUT SYNTH: CLICK TO DIG A GATE", true },
    };
    for (const auto& c : cases)
    {
        const auto i = cellOf (c.kind, c.src, c.dst);
        ASSERT_GE (i, 0) << c.tip;
        const auto& cell = view->cells[(size_t) i];
        EXPECT_EQ (cell.allowed, c.allowed) << c.tip;
        EXPECT_EQ (view->tipFor (cell), c.tip);

        // The pointer sets the same tip when it comes to a socket, and clears it off the sockets.
        view->mouseMove (mouseAt (*view, cell.area.getCentre(), {}));
        EXPECT_EQ (view->hover, i);
        EXPECT_EQ (view->getTooltip(), c.tip);
    }
    view->mouseMove (mouseAt (*view, { 2.0f, 2.0f }, {}));
    EXPECT_EQ (view->hover, -1);
    EXPECT_TRUE (view->getTooltip().isEmpty());
}

TEST_F (GatesViewTest, MidiCirclesAreBarredUnlessTheGateIsAlreadyThere)
{
    // FEVA already feeds RUMA; RUMA gives no MIDI, so make FEVA feed a second FEVA-like field.
    const auto second = addField ("ZUNO FEVA", midiProductKind);
    settle();
    addGate (midiKind, "field:" + feva, "field:" + second);
    view->rebuild();

    const auto back = cellOf (midiKind, "field:" + second, "field:" + feva);
    ASSERT_GE (back, 0);
    EXPECT_FALSE (view->cells[(size_t) back].allowed);
    EXPECT_TRUE (view->cells[(size_t) cellOf (midiKind, "field:" + feva, "field:" + second)].allowed);

    // A click on it digs nothing and says why.
    click (view->cells[(size_t) back].area.getCentre());
    EXPECT_EQ (said.joinIntoString ("\n"), "NO  |  FEVA > FEVA  |  THE WATER WOULD RUN BACK UPHILL");
    EXPECT_EQ (stepCount(), 0);
    EXPECT_EQ (gateCount(), 1);

    // A circle gate already in the rig (from a file) stays allowed, so it can be closed.
    addGate (midiKind, "field:" + second, "field:" + feva);
    view->rebuild();
    EXPECT_TRUE (view->cells[(size_t) cellOf (midiKind, "field:" + second, "field:" + feva)].allowed);
}

TEST_F (GatesViewTest, AClickDigsOpensAndClosesEachAsOneStep)
{
    const auto socket = centreOf (audioKind, "in:1", "field:" + sivo);
    click (socket);
    const auto dug = findGateBetween (engine->rig, GateKind::audio, "in:1", "field:" + sivo);
    ASSERT_TRUE (dug.isValid());
    EXPECT_EQ (said.joinIntoString ("\n"), "DUG  |  INPUTS 1-2 > SIVO");
    EXPECT_EQ (steps(), juce::StringArray ({ "DIG INPUTS 1-2 > SIVO" }));

    click (socket);
    EXPECT_FALSE (props::gateOn.readFlag (dug));
    click (socket);
    EXPECT_TRUE (props::gateOn.readFlag (dug));
    EXPECT_EQ (steps(),
               juce::StringArray ({ "OPEN INPUTS 1-2 > SIVO", "CLOSE INPUTS 1-2 > SIVO", "DIG INPUTS 1-2 > SIVO" }));
    EXPECT_EQ (said.size(), 1); // opening and closing say nothing

    // A field into its own side chain digs a loop; the engine says so.
    const auto d = "field:" + ducker_;
    click (centreOf (audioKind, d, d + ":side"));
    EXPECT_TRUE (props::gateLoop.readFlag (findGateBetween (engine->rig, GateKind::audio, d, d + ":side")));
    EXPECT_TRUE (statuses[0].startsWith ("A LOOP  |  DUCKER > DUCKER SIDE CHAIN  |  ")) << statuses[0];
    EXPECT_EQ (said[1], "DUG  |  DUCKER > DUCKER SIDE CHAIN");

    // Straight into its own main input the engine digs nothing: the socket is barred and says so.
    click (centreOf (audioKind, "field:" + sivo, "field:" + sivo));
    EXPECT_EQ (said[2], "NO  |  SIVO > SIVO  |  ITS WATER CAN'T RUN STRAIGHT BACK INTO ITS OWN INPUT");
    EXPECT_EQ (stepCount(), 4);

    // Into an output that is off: the output is turned on and the gate dug, in one step.
    click (centreOf (midiKind, "midiin:KEYS", "midiout:SYNTH"));
    EXPECT_TRUE (portOn (engine->rig, "out", "SYNTH"));
    EXPECT_TRUE (findGateBetween (engine->rig, GateKind::midi, "midiin:KEYS", "midiout:SYNTH").isValid());
    EXPECT_EQ (lastStep(), "DIG MIDI IN KEYS > MIDI OUT SYNTH");
    EXPECT_EQ (stepCount(), 5);
    engine->undo.undo();
    EXPECT_FALSE (portOn (engine->rig, "out", "SYNTH"));
    EXPECT_FALSE (findGateBetween (engine->rig, GateKind::midi, "midiin:KEYS", "midiout:SYNTH").isValid());
}

TEST_F (GatesViewTest, ADoubleClickOnAnEmptySocketDigsAGateThatStaysOpen)
{
    // As the framework delivers it (Component::internalMouseUp): press, release, press, release,
    // and the double-click after that second release, with the clicks counted; a triple click
    // gets its double-click after its third release too.
    const auto clicks = [&] (juce::Point<float> at, int count) {
        for (int n = 1; n <= count; ++n)
        {
            view->mouseDown (mouseAt (*view, at, leftButton, at, n));
            view->mouseUp (mouseAt (*view, at, leftButton, at, n));
            if (n >= 2)
                view->mouseDoubleClick (mouseAt (*view, at, leftButton, at, n));
        }
    };

    // On an empty socket the dig is the only step: the amount stays as the dig made it (RUMA runs
    // nowhere else yet, so all of it), where a double-click on a gate would put it at half.
    for (const auto count : { 2, 3 })
    {
        SCOPED_TRACE (juce::String (count) + " clicks");
        const auto socket = centreOf (audioKind, "field:" + ruma, "field:" + sivo);
        const auto before = stepCount();
        said.clear();
        clicks (socket, count);
        const auto dug = findGateBetween (engine->rig, GateKind::audio, "field:" + ruma, "field:" + sivo);
        ASSERT_TRUE (dug.isValid());
        EXPECT_TRUE (props::gateOn.readFlag (dug));
        EXPECT_DOUBLE_EQ (props::gateAmount.read (dug), 1.0);
        EXPECT_EQ (stepCount(), before + 1);
        EXPECT_EQ (lastStep(), "DIG RUMA > SIVO");
        EXPECT_EQ (said, juce::StringArray ({ "DUG  |  RUMA > SIVO" }));
        engine->undo.undo();
        ASSERT_FALSE (findGateBetween (engine->rig, GateKind::audio, "field:" + ruma, "field:" + sivo).isValid());
    }

    // On a gate already there it is a click, a click and the amount put back: it ends open.
    const auto socket = centreOf (audioKind, "field:" + ruma, "field:" + sivo);
    click (socket);
    const auto dug = findGateBetween (engine->rig, GateKind::audio, "field:" + ruma, "field:" + sivo);
    ASSERT_TRUE (dug.isValid());
    engine->setGateAmount (dug[keys::uid].toString(), 0.2f);
    const auto before = stepCount();
    clicks (socket, 2);
    EXPECT_TRUE (props::gateOn.readFlag (dug));
    EXPECT_DOUBLE_EQ (props::gateAmount.read (dug), 0.5);
    EXPECT_EQ (stepCount(), before + 3);
}

TEST_F (GatesViewTest, AMatrixTooBigForTheViewScrollsToEverySocket)
{
    addTwentyFourFields();

    const auto shown = view->sheetArea();
    EXPECT_TRUE (view->down.isVisible());
    EXPECT_FALSE (view->across.isVisible());
    EXPECT_EQ (shown, juce::Rectangle<int> (0, 0, 1128 - 10, 592 - 18)); // the help line stays free

    // The last AUDIO row lies below the view: not there to be hit until the wheel brings it up.
    const auto last = cellOf (audioKind, view->audio.rows.back().first, mainOut);
    const auto socket = view->cells[(size_t) last].area;
    ASSERT_GT (socket.getBottom(), (float) shown.getBottom());
    EXPECT_EQ (view->cellAt (socket.getCentre()), -1);
    const juce::MouseWheelDetails notch { 0.0f, -50.0f / 256.0f, false, false, false };
    for (int i = 0; i < 40 && socket.getCentreY() - view->scrolled().y > (float) shown.getBottom() - 12.0f; ++i)
        view->mouseWheelMove (mouseAt (*view, { 500.0f, 300.0f }, {}), notch);
    EXPECT_GT (view->scrolled().y, 0.0f);
    click (socket.getCentre() - view->scrolled());
    EXPECT_TRUE (findGateBetween (engine->rig, GateKind::audio, view->audio.rows.back().first, mainOut).isValid());

    // Narrow, the sheet scrolls sideways too; it never scrolls past its end.
    view->setSize (400, 592);
    EXPECT_TRUE (view->across.isVisible());
    const auto midiLast = view->cells.back().area;
    view->scrollTo ({ 100000.0f, 100000.0f });
    const auto end = view->scrolled();
    EXPECT_LE (midiLast.getRight() - end.x, (float) view->sheetArea().getRight());
    EXPECT_LE (midiLast.getBottom() - end.y, (float) view->sheetArea().getBottom());
    EXPECT_EQ (view->cellAt (midiLast.getCentre() - end), (int) view->cells.size() - 1);
    view->mouseWheelMove (mouseAt (*view, { 200.0f, 300.0f }, {}), notch);
    EXPECT_EQ (view->scrolled(), end);
}

TEST_F (GatesViewTest, ABoxRefusesAudioWithTheEnginesLineAndTheViewAddsNone)
{
    // A loaded box shows no audio column; dig at it as a socket would.
    view->cells.push_back ({ audioKind, "field:" + ruma, "field:" + box, { 900.0f, 500.0f, 24.0f, 24.0f }, true });
    click ({ 910.0f, 510.0f });
    EXPECT_TRUE (said.isEmpty());
    ASSERT_EQ (statuses.size(), 1);
    EXPECT_TRUE (statuses[0].contains ("IS A BOX ON YOUR DESK"));
    EXPECT_EQ (stepCount(), 0);
}

TEST_F (GatesViewTest, AVerticalDragSetsTheAmountAsOneStepAndAShortOneIsAClick)
{
    const auto uid = addGate (audioKind, "field:" + ruma, mainOut, 0.5);
    view->rebuild();
    const auto socket = centreOf (audioKind, "field:" + ruma, mainOut);
    const auto amount = [&] { return props::gateAmount.read (gate (uid)); };

    press (socket);
    dragBy (-1.0f);
    dragBy (2.0f);
    EXPECT_EQ (stepCount(), 0); // still a click
    dragBy (-3.0f);             // the third pixel starts the drag
    EXPECT_NEAR (amount(), 0.5 + 3.0 / 120.0, 1e-6);
    dragBy (-30.0f);
    dragBy (-600.0f); // the engine holds it at 100 %
    EXPECT_DOUBLE_EQ (amount(), 1.0);
    dragBy (-12.0f);
    release (-12.0f);
    EXPECT_NEAR (amount(), 0.6, 1e-6);
    EXPECT_TRUE (props::gateOn.readFlag (gate (uid))); // the release after a drag leaves it open
    EXPECT_EQ (steps(), juce::StringArray ({ "GATE RUMA > MAIN OUT" }));
    EXPECT_EQ (said[said.size() - 1], "GATE  |  RUMA > MAIN OUT  |  60 %");

    // A press and a 2 px wobble is a click: the gate closes.
    press (socket);
    dragBy (2.0f);
    release (2.0f);
    EXPECT_FALSE (props::gateOn.readFlag (gate (uid)));
    EXPECT_NEAR (amount(), 0.6, 1e-6);
    EXPECT_EQ (stepCount(), 2);

    // Drags on MIDI gates and empty sockets do nothing; a press off the sockets does nothing.
    addGate (midiKind, everyMidiIn, "field:" + feva);
    view->rebuild();
    for (const auto& at : { centreOf (midiKind, everyMidiIn, "field:" + feva),
                            centreOf (audioKind, "in:1", "field:" + sivo), juce::Point<float> (3.0f, 3.0f) })
    {
        press (at);
        dragBy (-40.0f);
        EXPECT_FALSE (view->moved);
    }
    EXPECT_EQ (stepCount(), 2);
}

TEST_F (GatesViewTest, ADoubleClickPutsAnAudioAmountBackToWhereADigStarts)
{
    struct Case
    {
        juce::String src, dst;
        double expected;
    };
    const Case cases[] = {
        { "field:" + ruma, mainOut, 1.0 },
        { "field:" + ruma, "field:" + sivo, 0.5 },
        { "field:" + sivo, "field:" + ducker_ + ":side", 0.5 },
        { "in:1", "field:" + sivo, 1.0 },
    };
    for (const auto& c : cases)
    {
        const auto uid = addGate (audioKind, c.src, c.dst, 0.2);
        view->rebuild();
        const auto before = stepCount();
        const auto at = centreOf (audioKind, c.src, c.dst);
        view->mouseDoubleClick (mouseAt (*view, at, leftButton, at, 2));
        EXPECT_DOUBLE_EQ (props::gateAmount.read (gate (uid)), c.expected) << c.src << " > " << c.dst;
        EXPECT_EQ (stepCount(), before + 1);
    }

    // MIDI gates and empty sockets: nothing.
    const auto midiUid = addGate (midiKind, everyMidiIn, "field:" + feva, 0.2);
    view->rebuild();
    const auto before = stepCount();
    for (const auto& at : { centreOf (midiKind, everyMidiIn, "field:" + feva), centreOf (audioKind, "in:1", mainOut) })
        view->mouseDoubleClick (mouseAt (*view, at, leftButton, at, 2));
    EXPECT_EQ (stepCount(), before);
    EXPECT_DOUBLE_EQ (props::gateAmount.read (gate (midiUid)), 0.2);
}

TEST_F (GatesViewTest, ARightPressOpensTheGateMenuOnAGateAndNeverActs)
{
    const auto uid = addGate (audioKind, "field:" + ruma, mainOut, 0.5);
    view->rebuild();
    const auto socket = centreOf (audioKind, "field:" + ruma, mainOut);

    press (socket, rightButton);
    EXPECT_EQ (view->pressed, -1);
    release();
    EXPECT_EQ (menus, juce::StringArray ({ uid }));
    EXPECT_TRUE (props::gateOn.readFlag (gate (uid)));

    press (centreOf (audioKind, "in:1", mainOut), rightButton); // empty: no menu, no dig
    release();
    EXPECT_EQ (menus.size(), 1);
    EXPECT_EQ (stepCount(), 0);
    EXPECT_EQ (gateCount(), 1);
}

TEST_F (GatesViewTest, APressKeepsItsSocketThroughARebuildThatShiftsTheCells)
{
    // Pressed on EVERY MIDI IN > GHOST; then a port is plugged in and a field is added, which
    // moves every MIDI socket to another index before the release.
    const auto socket = cellOf (midiKind, everyMidiIn, "field:" + ghost);
    press (view->cells[(size_t) socket].area.getCentre());
    hub.inputList.insert (0, "NEW KEYS");
    addField ("ZUNO VELDAN", instrumentKind);
    settle();
    view->mouseMove (mouseAt (*view, { 3.0f, 3.0f }, {})); // the pointer is elsewhere
    view->timerCallback();
    EXPECT_FALSE (view->dirty);
    ASSERT_NE (view->pressed, socket);
    EXPECT_EQ (view->pressed, cellOf (midiKind, everyMidiIn, "field:" + ghost));
    release();
    EXPECT_TRUE (findGateBetween (engine->rig, GateKind::midi, everyMidiIn, "field:" + ghost).isValid());
    EXPECT_EQ (gateCount(), 1);

    // A drag goes on with the same gate after a rebuild.
    const auto uid = addGate (audioKind, "field:" + ruma, mainOut, 0.5);
    view->rebuild();
    press (centreOf (audioKind, "field:" + ruma, mainOut));
    dragBy (-12.0f);
    addField ("ZUNO SIVO", effectKind); // a new column before MAIN OUT
    settle();
    view->rebuild();
    dragBy (-24.0f);
    release (-24.0f);
    EXPECT_NEAR (props::gateAmount.read (gate (uid)), 0.7, 1e-6);
    EXPECT_EQ (lastStep(), "GATE RUMA > MAIN OUT");

    // A socket that went away with the rebuild is none: the release does nothing.
    const auto before = stepCount();
    press (centreOf (audioKind, "field:" + ghost, "field:" + sivo));
    engine->rig.getChildWithName (keys::FIELDS).removeChild (findField (engine->rig, ghost), nullptr);
    view->rebuild();
    EXPECT_EQ (view->pressed, -1);
    release();
    EXPECT_EQ (stepCount(), before);
    EXPECT_FALSE (findGateBetween (engine->rig, GateKind::audio, "field:" + ghost, "field:" + sivo).isValid());
}

// A port that goes loses its row or column at the next tick, and one that comes gets one, as the
// ditch and the river follow them.
TEST_F (GatesViewTest, TheMidiPortsFollowThePortLists)
{
    auto ids = [] (const std::vector<ui::GatesView::Line>& lines) {
        juce::StringArray out;
        for (const auto& line : lines)
            out.add (line.first);
        return out.joinIntoString (" ");
    };
    view->timerCallback();
    ASSERT_TRUE (ids (view->midi.cols).contains ("midiout:SYNTH"));

    hub.outputList = { "DRUMS" };
    hub.inputList = { "KEYS", "PADS", "NEW KEYS" };
    engine->portLists.read();
    view->timerCallback();
    EXPECT_FALSE (ids (view->midi.cols).contains ("midiout:SYNTH"));
    EXPECT_TRUE (ids (view->midi.cols).contains ("midiout:DRUMS"));
    EXPECT_TRUE (ids (view->midi.rows).contains ("midiin:NEW KEYS"));
    EXPECT_EQ (cellOf (midiKind, "midiin:KEYS", "midiout:SYNTH"), -1);
}

TEST_F (GatesViewTest, ChangesToWhatTheSocketsShowMarkTheViewAndTheTimerRebuildsOnce)
{
    // What the mix moves (a drag, a scene crossing over, a followed tempo) changes no socket: the
    // matrix is not built again for it.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool marks;
    };
    const Case cases[] {
        { "the tempo", [&] { engine->setTempo (97.0); }, false },
        { "a level", [&] { engine->setFieldLevel (ruma, 0.5f); }, false },
        { "a pan", [&] { engine->setFieldPan (ruma, 0.3f); }, false },
        { "the master", [&] { engine->setMasterLevel (0.7f); }, false },
        { "a field switched off", [&] { engine->setFieldOn (sivo, false); }, false },
        { "a gate dug", [&] { engine->digGate (GateKind::audio, "field:" + ruma, "field:" + sivo); }, true },
        { "a port's entry", [&] { engine->setPortOn ("in", "KEYS", true); }, true },
        { "a field added", [&] { addField ("ZUNO VELDAN", instrumentKind); }, true },
    };
    for (const auto& c : cases)
    {
        view->timerCallback();
        ASSERT_FALSE (view->dirty);
        c.change();
        EXPECT_EQ (view->dirty, c.marks) << c.what;
    }
    settle();
    EXPECT_EQ (view->audio.rows.size(), 6u);
    view->timerCallback();
    EXPECT_FALSE (view->dirty);
    EXPECT_EQ (view->audio.rows.size(), 7u);
}

} // namespace

namespace
{
// The matrix as it is painted, in both skins at half, full and seven-quarter size. With
// ZUNO_SNAPSHOTS naming a folder the pictures are kept there to be looked at.
class GatesViewLook : public GatesViewTest
{
protected:
    void SetUp() override { look.makeDefault(); }
    void TearDown() override { currentSkin = 1; }

    LookAndFeel look;
};

// How far apart two colours are, channel by channel.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

// Pictures to look at: the matrix of a rig with 24 fields more, scrolled to its top and its end.
TEST_F (GatesViewLook, PicturesOfAMatrixThatScrolls)
{
    addTwentyFourFields();
    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        look.applySkin();
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
        {
            view->scrollTo ({});
            viewPicture (*view, scale, "gates-24-fields");
            view->scrollTo ({ 0.0f, 100000.0f });
            const auto image = viewPicture (*view, scale, "gates-24-fields-scrolled");

            // The help line keeps its strip: no socket is drawn over it.
            const auto line = juce::roundToInt ((float) (592 - ui::GatesView::helpStrip) * scale);
            EXPECT_EQ (image.getPixelAt (juce::roundToInt (170.0f * scale), line + 1),
                       image.getPixelAt (juce::roundToInt (2.0f * scale), line + 1));
        }
    }
}

TEST_F (GatesViewLook, GatesShowTheirKindTheirAmountAndTheirTroubleInBothSkins)
{
    addGate (audioKind, "field:" + ruma, mainOut, 0.5);
    addGate (audioKind, "field:" + ghost, mainOut, 1.0); // GHOST is not installed: trouble
    const auto shut = addGate (audioKind, "field:" + sivo, mainOut, 1.0);
    gate (shut).setProperty (keys::on, false, nullptr);
    addGate (midiKind, everyMidiIn, "field:" + feva);
    settle();
    view->rebuild();

    for (const auto skin : { 1, 0 })
    {
        currentSkin = skin;
        look.applySkin();
        const auto& p = palette();
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
        {
            const auto image = viewPicture (*view, scale, "gates");
            if (scale != 1.0f)
                continue;

            // The bottom of each gate's inner square, where its bar stands when it is open.
            const auto barOf = [&] (const juce::String& kind, const juce::String& src, const juce::String& dst) {
                const auto square = view->cells[(size_t) cellOf (kind, src, dst)].area.reduced (5.0f);
                return image.getPixelAt ((int) square.getCentreX(), (int) square.getBottom() - 2);
            };
            const auto over = [&] (Palette::Role role) {
                return p.colours[Palette::well].overlaidWith (paletteColour (role, 0xd9));
            };
            EXPECT_LT (distance (barOf (audioKind, "field:" + ruma, mainOut), over (Palette::water)), 12) << skin;
            EXPECT_LT (distance (barOf (audioKind, "field:" + ghost, mainOut), over (Palette::alarm)), 12) << skin;
            EXPECT_LT (distance (barOf (midiKind, everyMidiIn, "field:" + feva), over (Palette::gold)), 12) << skin;
            EXPECT_LT (distance (barOf (audioKind, "field:" + sivo, mainOut), p.colours[Palette::well]), 12) << skin;
        }
    }
}
} // namespace
