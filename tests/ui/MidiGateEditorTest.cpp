#include "rig/EditFixture.h"
#include "support/MessagePump.h"
#include "support/MouseEvents.h"
#include "support/ViewPicture.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/Palette.h"
#include "ui/views/DitchView.h"
#include "ui/views/MidiGateEditor.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The editor of the MIDI gate from every MIDI input into RUMA; "Keys" is a MIDI input.
class MidiGateEditor : public EditFixture
{
protected:
    MidiGateEditor()
    {
        hub.inputList = { "Keys" };
        prepare();
        look.makeDefault();
        ruma = addField ("ZUNO RUMA", instrumentKind);
        midi = addGate (midiKind, everyMidiIn, "field:" + ruma);
        settle();
        editor = std::make_unique<ui::MidiGateEditor> (*engine, midi,
                                                       [this] (const juce::String& line) { statuses.add (line); });
    }

    ~MidiGateEditor() override { editor.reset(); }

    using Row = ui::MidiGateEditor::RowIndex;

    juce::Slider& bar (Row row) { return editor->slider (row); }
    juce::String shown (Row row) { return bar (row).getTextFromValue (bar (row).getValue()); }

    // Types a text into a bar's box and lets it go, as the user does.
    void type (Row row, const juce::String& text)
    {
        for (auto* child : bar (row).getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                box->setText (text, juce::sendNotificationSync);
    }

    void play (int note)
    {
        hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        engine->timerCallback();
    }

    juce::String lastStatus() const { return statuses[statuses.size() - 1]; }

    LookAndFeel look;
    juce::String ruma, midi;
    std::unique_ptr<ui::MidiGateEditor> editor;
};
} // namespace

TEST_F (MidiGateEditor, AGateWithoutSettingsPassesEverything)
{
    const std::pair<Row, const char*> texts[] {
        { Row::channelInRow, "ALL" }, { Row::channelOutRow, "AS IT CAME" },
        { Row::lowestKeyRow, "C-2" }, { Row::highestKeyRow, "G8" },
        { Row::transposeRow, "0" },   { Row::softestRow, "1" },
        { Row::hardestRow, "127" },   { Row::fixedVelocityRow, "AS PLAYED" },
    };
    for (const auto& [row, text] : texts)
        EXPECT_EQ (shown (row), text) << (int) row;
    EXPECT_FALSE (editor->octDown.getToggleState());
    EXPECT_FALSE (editor->octUp.getToggleState());

    // Laid out at 380 x 328: the key rows' bars leave room for NEXT KEY.
    EXPECT_EQ (editor->getWidth(), 380);
    EXPECT_EQ (editor->getHeight(), 328);
    EXPECT_EQ (bar (Row::lowestKeyRow).getWidth(), 170);
    EXPECT_EQ (editor->rows[(size_t) Row::lowestKeyRow].learn->getWidth(), 70);
    EXPECT_EQ (bar (Row::transposeRow).getWidth(), 244);
    EXPECT_EQ (editor->rows[(size_t) Row::transposeRow].learn, nullptr);
    EXPECT_EQ (editor->plain.getBounds(), juce::Rectangle<int> (120, 34 + 8 * 28 + 36, 248, 24));
}

TEST_F (MidiGateEditor, ADragIsOneStepAndTheGateFollowsEveryMove)
{
    auto& transpose = bar (Row::transposeRow);
    const juce::Point<float> at { 85.0f, 11.0f };
    transpose.mouseDown (mouseAt (transpose, at, leftButton, at));
    EXPECT_EQ (props::gateTranspose.readInt (gate (midi)), 0); // a press does not jump

    // 300 px span the whole range of 96 semitones.
    std::vector<int> seen;
    for (const auto dx : { 10.0f, 20.0f, 38.0f })
    {
        transpose.mouseDrag (mouseAt (transpose, at.translated (dx, 0.0f), leftButton, at));
        seen.push_back (props::gateTranspose.readInt (gate (midi)));
    }
    transpose.mouseUp (mouseAt (transpose, at.translated (38.0f, 0.0f), {}, at));
    EXPECT_EQ (seen, (std::vector<int> { 3, 6, 12 }));
    EXPECT_EQ (steps(), juce::StringArray ({ "MIDI EVERY MIDI IN > RUMA" }));
    EXPECT_EQ (shown (Row::transposeRow), "+12");

    // An editor that goes in the middle of a drag (its box dismissed) ends the drag's step.
    transpose.mouseDown (mouseAt (transpose, at, leftButton, at));
    transpose.mouseDrag (mouseAt (transpose, at.translated (-10.0f, 0.0f), leftButton, at));
    editor.reset();
    engine->setFieldLevel (ruma, 0.5f);
    EXPECT_EQ (lastStep(), "RUMA LEVEL");
}

TEST_F (MidiGateEditor, KeyRowsTakeNoteNamesAndKeepTheZoneInOrder)
{
    type (Row::lowestKeyRow, "C3");
    EXPECT_EQ (gateShape (engine->rig, midi).lowest, 60);
    type (Row::highestKeyRow, "db4");
    EXPECT_EQ (gateShape (engine->rig, midi).highest, 73);
    type (Row::lowestKeyRow, "nonsense"); // names no key: nothing changes
    EXPECT_EQ (gateShape (engine->rig, midi).lowest, 60);
    EXPECT_EQ (shown (Row::lowestKeyRow), "C3");
    EXPECT_EQ (stepCount(), 2);

    // A lowest key typed above the highest: stored in order, and both bars show what is stored.
    type (Row::lowestKeyRow, "100");
    const auto shape = gateShape (engine->rig, midi);
    EXPECT_EQ (shape.lowest, 73);
    EXPECT_EQ (shape.highest, 100);
    EXPECT_EQ (shown (Row::lowestKeyRow), "C#4");
    EXPECT_EQ (shown (Row::highestKeyRow), "E6");
    EXPECT_EQ (lastStep(), "MIDI EVERY MIDI IN > RUMA");
}

TEST_F (MidiGateEditor, ADragMovesItsOwnEdgeAndPushesTheOtherOnlyWhileItMust)
{
    // The zone and the velocity layer at 40..60; one drag of a bar there and back.
    struct Case
    {
        Row row;
        int over, back;            // where the drag goes, then where it comes back to
        int pushedLow, pushedHigh; // the pair while the drag is over
        int low, high;             // and when it is back
    };
    const Case cases[] {
        { Row::lowestKeyRow, 80, 50, 80, 80, 50, 60 },
        { Row::highestKeyRow, 20, 55, 20, 20, 40, 55 },
        { Row::softestRow, 80, 50, 80, 80, 50, 60 },
        { Row::hardestRow, 20, 55, 20, 20, 40, 55 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.row);
        GateShape start;
        start.lowest = start.velLow = 40;
        start.highest = start.velHigh = 60;
        engine->setGateShape (midi, start, "START");
        const auto keys = c.row == Row::lowestKeyRow || c.row == Row::highestKeyRow;
        auto pair = [&] {
            const auto s = gateShape (engine->rig, midi);
            return keys ? std::pair { s.lowest, s.highest } : std::pair { s.velLow, s.velHigh };
        };

        // 300 px span the bar's whole range.
        auto& b = bar (c.row);
        const auto perStep = 300.0f / (float) (b.getMaximum() - b.getMinimum());
        const auto from = (float) b.getValue();
        const juce::Point<float> at { 85.0f, 11.0f };
        auto dragTo = [&] (int value) {
            b.mouseDrag (mouseAt (b, at.translated (((float) value - from) * perStep, 0.0f), leftButton, at));
        };
        const auto before = stepCount();
        b.mouseDown (mouseAt (b, at, leftButton, at));
        dragTo ((c.over + (int) from) / 2);
        dragTo (c.over);
        EXPECT_EQ (pair(), std::pair (c.pushedLow, c.pushedHigh));
        dragTo (c.back);
        b.mouseUp (mouseAt (b, at.translated (((float) c.back - from) * perStep, 0.0f), {}, at));
        EXPECT_EQ (pair(), std::pair (c.low, c.high));
        EXPECT_EQ (stepCount(), before + 1);
        // The other edge's bar shows it back where it was.
        const auto lowEdge = c.row == Row::lowestKeyRow || c.row == Row::softestRow;
        const auto other = c.row == Row::lowestKeyRow    ? Row::highestKeyRow
                           : c.row == Row::highestKeyRow ? Row::lowestKeyRow
                           : c.row == Row::softestRow    ? Row::hardestRow
                                                         : Row::softestRow;
        EXPECT_EQ (bar (other).getValue(), (double) (lowEdge ? c.high : c.low));
    }
}

TEST_F (MidiGateEditor, NextKeyTakesTheKeyPlayed)
{
    editor->rows[(size_t) Row::lowestKeyRow].learn->onClick();
    EXPECT_EQ (lastStatus(), "SPLIT  |  PLAY A KEY: IT BECOMES THE LOWEST KEY");
    play (60);
    EXPECT_EQ (gateShape (engine->rig, midi).lowest, 60);
    EXPECT_EQ (shown (Row::lowestKeyRow), "C3");
    EXPECT_EQ (lastStatus(), "SPLIT  |  LOWEST KEY = C3");
    EXPECT_EQ (steps(), juce::StringArray ({ "MIDI EVERY MIDI IN > RUMA" }));

    // A gate filled in meanwhile: the key changes nothing, and the line says so.
    editor->rows[(size_t) Row::highestKeyRow].learn->onClick();
    engine->fillInGate (midi);
    play (70);
    EXPECT_EQ (lastStatus(), "SPLIT  |  HIGHEST KEY  |  THE GATE IS GONE: NOTHING CHANGED");

    // An editor closed before the key comes: nothing happens at all.
    engine->undo.undo();
    editor->rows[(size_t) Row::highestKeyRow].learn->onClick();
    editor.reset();
    const auto lines = statuses.size();
    play (72);
    EXPECT_EQ (statuses.size(), lines);
    EXPECT_EQ (gateShape (engine->rig, midi).highest, 127);
}

TEST_F (MidiGateEditor, PlainAndAllKeysAndTheEditorFollowsUndo)
{
    GateShape shaped;
    shaped.channel = 3;
    shaped.lowest = 40;
    shaped.highest = 90;
    shaped.transpose = 5;
    shaped.velLow = 20;
    shaped.octUp = true;
    engine->setGateShape (midi, shaped, "SHAPED");
    EXPECT_TRUE (editor->octUp.getToggleState());
    EXPECT_EQ (shown (Row::channelInRow), "3");

    editor->allKeys.onClick();
    auto shape = gateShape (engine->rig, midi);
    EXPECT_EQ (shape.lowest, 0);
    EXPECT_EQ (shape.highest, 127);
    EXPECT_EQ (shape.channel, 3);
    EXPECT_EQ (shape.transpose, 5);
    EXPECT_EQ (shape.velLow, 20);
    EXPECT_TRUE (shape.octUp);

    editor->plain.onClick();
    EXPECT_EQ (gateShape (engine->rig, midi), GateShape());
    EXPECT_EQ (lastStep(), "MIDI GATE PLAIN");
    EXPECT_FALSE (editor->octUp.getToggleState());
    EXPECT_EQ (shown (Row::transposeRow), "0");

    engine->undo.undo();
    EXPECT_TRUE (editor->octUp.getToggleState());
    EXPECT_EQ (shown (Row::transposeRow), "+5");
    EXPECT_EQ (shown (Row::softestRow), "20");

    // The octave toggles are steps of their own.
    editor->octDown.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (gateShape (engine->rig, midi).octDown);
}

TEST_F (MidiGateEditor, ClosedBeforeTheEngineGoesItLetsGoOfIt)
{
    juce::Component desk;
    desk.setBounds (0, 0, 800, 600);
    {
        // The interface goes (the ditch with it) before the engine does.
        auto ditch = std::make_unique<ui::DitchView> (*engine, nullptr, nullptr);
        juce::CallOutBox box (*editor, { 100, 100, 8, 8 }, &desk);
        ditch.reset();
        EXPECT_FALSE (box.isVisible());
    }
    EXPECT_TRUE (editor->detached);

    // It no longer follows the rig nor writes to it.
    gate (midi).setProperty (keys::transpose, 7, nullptr);
    EXPECT_EQ (shown (Row::transposeRow), "0");
    editor->plain.setToggleState (true, juce::sendNotificationSync);
    bar (Row::channelInRow).setValue (9, juce::sendNotificationSync);
    EXPECT_EQ (gateShape (engine->rig, midi).channel, 0);
    engine.reset(); // and can go after the engine
    editor.reset();
}

// The rig changing under an open editor: a load that holds its gate (the same uid) shows the gate
// as it is now, and a click writes only the setting it touches; a load or an undo that takes the
// gate away leaves nothing shown and nothing written, and the editor closes.
TEST_F (MidiGateEditor, ItFollowsItsGateThroughLoadsAndUndoAndWritesOnlyWhatIsTouched)
{
    juce::Component desk;
    desk.setBounds (0, 0, 800, 600);
    juce::CallOutBox box (*editor, { 100, 100, 8, 8 }, &desk);

    editor->octUp.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (gateShape (engine->rig, midi).octUp);

    // The same rig again from a file, whose gate has no octave above and takes channel 5 only.
    auto file = engine->rig.createCopy();
    auto fileGate = findGate (file, midi);
    fileGate.removeProperty (keys::octUp, nullptr);
    fileGate.setProperty (keys::channel, 5, nullptr);
    engine->loadRig (file, "FILE");
    EXPECT_FALSE (editor->octUp.getToggleState());
    EXPECT_EQ (shown (Row::channelInRow), "5");

    editor->allKeys.onClick();
    type (Row::transposeRow, "7");
    auto shape = gateShape (engine->rig, midi);
    EXPECT_FALSE (shape.octUp);
    EXPECT_EQ (shape.channel, 5);
    EXPECT_EQ (shape.transpose, 7);
    pumpMessages();
    EXPECT_TRUE (box.isVisible());
    EXPECT_FALSE (editor->detached);

    // Undone back to before the load (ALL KEYS on every key already changed nothing): the bars follow.
    EXPECT_EQ (steps(), juce::StringArray ({ "MIDI EVERY MIDI IN > RUMA", "FILE", "MIDI EVERY MIDI IN > RUMA" }));
    engine->undo.undo();
    engine->undo.undo();
    EXPECT_TRUE (editor->octUp.getToggleState());
    EXPECT_EQ (shown (Row::channelInRow), "ALL");

    // A rig without the gate: nothing shown, nothing written, and the box closes.
    engine->loadRig (makeRig ("OTHER"), "OTHER");
    EXPECT_TRUE (editor->gone);
    for (auto* part : editor->getChildren())
        EXPECT_FALSE (part->isVisible());
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_FALSE (pixelsNear (image, palette().colours[Palette::gold], 10, image.getBounds()) > 0);
    const auto before = engine->rig.createCopy();
    const auto steps = stepCount();
    editor->allKeys.onClick();
    editor->plain.onClick();
    editor->octDown.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (engine->rig.isEquivalentTo (before));
    EXPECT_EQ (stepCount(), steps);
    pumpMessages();
    EXPECT_TRUE (editor->detached);
    EXPECT_FALSE (box.isVisible());
}

TEST_F (MidiGateEditor, AnUndoThatTakesItsGateAwayClosesIt)
{
    const auto dug = engine->digGate (GateKind::midi, everyMidiIn, "field:" + addField ("ZUNO SIVO", effectKind));
    ASSERT_TRUE (dug.isNotEmpty());
    juce::Component desk;
    desk.setBounds (0, 0, 800, 600);
    ui::MidiGateEditor open (*engine, dug, {});
    juce::CallOutBox box (open, { 100, 100, 8, 8 }, &desk);

    engine->undo.undo();
    EXPECT_TRUE (open.gone);
    pumpMessages();
    EXPECT_TRUE (open.detached);
    EXPECT_FALSE (box.isVisible());
}

// Pictures of the editor to look at (they check no more than their size): set ZUNO_SNAPSHOT_DIR to
// a folder and they are written there.
// The editor as it opens in each skin (it is always made in the skin in force: a skin cannot be
// chosen while it is open), showing the gate's settings in the skin's colours: the panel behind,
// the route in gold, the labels in the dimmer text, each bar's value in the main text, and the
// octave above lit where the octave below is not. With ZUNO_SNAPSHOT_DIR naming a folder, its
// pictures at 50, 100 and 175 % are kept there, to look at.
TEST_F (MidiGateEditor, ItShowsTheGateInEachSkinsColours)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("ZUNO_SNAPSHOT_DIR", {});
    GateShape shaped;
    shaped.channel = 10;
    shaped.lowest = 36;
    shaped.highest = 59;
    shaped.transpose = -12;
    shaped.velFixed = 100;
    shaped.octUp = true;
    engine->setGateShape (midi, shaped, {});

    constexpr float scale = 1.75f;
    // How many pixels of an area of the editor (in its own coordinates) show a colour, at that scale.
    auto pixelsOf = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c) {
        return pixelsNear (image, c, 10, (area.toFloat() * scale).getSmallestIntegerContainer());
    };

    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE ("skin " + juce::String (skin));
        currentSkin = skin;
        look.applySkin();
        ui::MidiGateEditor shown (*engine, midi, {});
        const auto& p = palette();

        const auto image = shown.createComponentSnapshot (shown.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getPixelAt (2, 2), p.colours[Palette::panel]);
        EXPECT_GT (pixelsOf (image, { 12, 8, 200, 18 }, p.colours[Palette::gold]), 40) << "MIDI  EVERY MIDI IN > RUMA";
        for (const auto row : { Row::channelInRow, Row::fixedVelocityRow })
        {
            const auto bar = shown.slider (row).getBounds();
            EXPECT_GT (pixelsOf (image, { 12, bar.getY(), 110, bar.getHeight() }, contrastText()), 20)
                << shown.rows[(size_t) row].label;
            EXPECT_GT (pixelsOf (image, bar.withTrimmedLeft (bar.getWidth() - 74), p.colours[Palette::mainText]), 10)
                << shown.rows[(size_t) row].label << " "
                << shown.slider (row).getTextFromValue (shown.slider (row).getValue());
        }
        const auto face = [&] (const juce::Component& button) {
            return image.getPixelAt (juce::roundToInt ((float) (button.getX() + 4) * scale),
                                     juce::roundToInt ((float) (button.getY() + 4) * scale));
        };
        EXPECT_NE (face (shown.octUp), face (shown.octDown));
        EXPECT_EQ (face (shown.octDown), face (shown.allKeys));

        for (const auto s : { 0.5f, 1.0f, 1.75f })
        {
            if (folder.isEmpty())
                break;
            const auto file = juce::File (folder).getChildFile ("midi-gate-editor-skin" + juce::String (skin) + "-"
                                                                + juce::String (juce::roundToInt (s * 100)) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shown.createComponentSnapshot (shown.getLocalBounds(), true, s),
                                                       out);
        }
    }
    currentSkin = 1;
}

// A value typed into a bar's box, and another rig comes in whose gate shows the same there (so
// nothing it brings writes over the box): the box closes with nothing written, and the editor
// shows the gate that came in just as an editor opened on it does, in both skins at 50, 100 and
// 175 %.
TEST_F (MidiGateEditor, ABoxTypedIntoClosesWhenAnotherRigComesInAndShowsItsGate)
{
    const auto first = engine->rig.createCopy();
    auto other = first.createCopy();
    findGate (other, midi).setProperty (keys::transpose, -12, nullptr).setProperty (keys::highest, 72, nullptr);

    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE ("skin " + juce::String (skin));
        currentSkin = skin;
        look.applySkin();
        engine->loadRig (first, "FIRST");
        ui::MidiGateEditor typed (*engine, midi, {});
        auto& channelIn = typed.slider (Row::channelInRow);
        channelIn.showTextBox();
        juce::Component::SafePointer<juce::TextEditor> box;
        for (auto* child : channelIn.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label->getCurrentTextEditor();
        ASSERT_NE (box, nullptr);
        box->insertTextAtCaret ("5");
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
            viewPicture (typed, scale, "midi-gate-editor-typed-open");

        engine->loadRig (other, "OTHER");
        EXPECT_EQ (box, nullptr);
        pumpMessages();
        EXPECT_EQ (gateShape (engine->rig, midi).channel, 0);
        EXPECT_EQ (steps()[0], "OTHER");

        ui::MidiGateEditor opened (*engine, midi, {});
        for (const auto scale : { 0.5f, 1.0f, 1.75f })
            EXPECT_TRUE (samePicture (viewPicture (typed, scale, "midi-gate-editor-typed-closed"),
                                      viewPicture (opened, scale, "midi-gate-editor-opened")))
                << scale;
    }
    currentSkin = 1;
}
