#include "app/WindowHarness.h"
#include "fakes/FakeMaker.h"
#include "model/FactoryRigs.h"
#include "model/RigFile.h"
#include "model/RigModel.h"
#include "ui/DitchRigs.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The ditch of the running program, seen and used through the display.
class DitchWindowTest : public WindowHarness
{
protected:
    // Where the ditch lies in the design, and a point of the ditch in design coordinates.
    static constexpr float ditchX = 18.0f, ditchY = 96.0f;
    static juce::Point<float> inDitch (float x, float y) { return { ditchX + x, ditchY + y }; }

    // A left-button drag from one point of the design to another, in steps, as a hand makes it.
    void drag (juce::Point<float> from, juce::Point<float> to) const
    {
        const auto a = onScreen (from), b = onScreen (to);
        juce::StringArray command { "xdotool", "mousemove", juce::String (a.x), juce::String (a.y), "mousedown", "1" };
        for (int step = 1; step <= 8; ++step)
        {
            const auto p = a + (b - a) * step / 8;
            command.addArray ({ "sleep", "0.05", "mousemove", juce::String (p.x), juce::String (p.y) });
        }
        command.addArray ({ "sleep", "0.1", "mouseup", "1" });
        display->run (command);
    }

    // Whether an area of the design shows more than the background: something is drawn there.
    bool drawn (juce::Rectangle<float> designArea) const
    {
        const auto image = picture (designArea);
        return image.isValid() && VirtualDisplay::hasDrawing (image, image.getBounds());
    }

    // A factory rig, kept as the last rig so that the program starts with it.
    void startWith (const juce::String& factoryRig) const
    {
        FakeMaker nothing; // the factory rows know each product's kind themselves
        for (const auto& rig : factory::rigs())
            if (rig.name == factoryRig)
                startWith (rig.build (nothing));
    }

    void startWith (const juce::ValueTree& rig) const
    {
        dataFolder().createDirectory();
        ASSERT_TRUE (RigFile::write (rig, lastRigFile()));
    }
};

// Large enough for the window at 175 %.
class DitchAtEverySize : public DitchWindowTest
{
protected:
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; }
};

TEST_F (DitchWindowTest, AGateDugByDraggingIsSavedWithTheRig)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start()); // the first factory rig: VELDAN into the main out and, a third of it, into SIVO

    // Two columns: VELDAN, then SIVO at the middle of the second, (1108 - 340) / 2 = 384 wide,
    // 96 high around the middle of the working area (22 + 564 / 2 = 304). INPUTS 1-2 is the first
    // of the two river stones, 136 x 34 from (18, 263).
    const auto inputs = inDitch (86.0f, 280.0f);
    const auto sivo = inDitch (1.5f * 384.0f + 188.0f, 304.0f);
    ASSERT_TRUE (waitUntil ([&] { return drawn ({ sivo.x - 80.0f, sivo.y - 40.0f, 160.0f, 80.0f }); }));

    drag (inputs, sivo);
    EXPECT_TRUE (waitForStatus ("DUG  |  INPUTS 1-2 > SIVO")) << statusLines().joinIntoString ("\n");
    screenshot ("dug");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto rig = lastRig();
    juce::String sivoUid;
    for (const auto& field : rig.getChildWithName (keys::FIELDS))
        if (field[keys::product].toString() == "ZUNO SIVO")
            sivoUid = field[keys::uid].toString();
    ASSERT_TRUE (sivoUid.isNotEmpty());
    const auto dug = findGateBetween (rig, GateKind::audio, "in:1", "field:" + sivoUid);
    ASSERT_TRUE (dug.isValid()) << lastRigFile().loadFileAsString();
    EXPECT_TRUE (props::gateOn.readFlag (dug));
    EXPECT_EQ (props::gateAmount.read (dug), 1.0);
}

TEST_F (DitchWindowTest, AClickOnACardLeavesTheWaterUnderItAlone)
{
    ASSERT_TRUE (start()); // AGUA PRIMERA: VELDAN's water into the main out runs under SIVO's card

    const juce::Point<float> sivo { 782.0f, 391.0f }; // the middle of SIVO's card
    ASSERT_TRUE (waitUntil ([&] { return drawn ({ sivo.x - 80.0f, sivo.y - 40.0f, 160.0f, 80.0f }); }));
    click (sivo);
    juce::Thread::sleep (500);

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto rig = lastRig();
    ASSERT_TRUE (rig.isValid());
    ASSERT_EQ (rig.getChildWithName (keys::GATES).getNumChildren(), 3);
    for (const auto& gate : rig.getChildWithName (keys::GATES))
        EXPECT_TRUE (props::gateOn.readFlag (gate)) << gate.toXmlString();
}

TEST_F (DitchWindowTest, WhatChangesWhileTheDitchIsHiddenShowsWhenItComesBack)
{
    ASSERT_TRUE (start()); // AGUA PRIMERA

    // SIVO's card, 176 x 96 from (694, 352) (the middle of the second of two columns 384 wide, and
    // of the working area's 564 pixels below the ditch's headings): its lamp, and its name beside it.
    const juce::Point<float> lamp { 694.0f + 14.5f, 352.0f + 15.5f };
    const juce::Rectangle<float> name { 720.0f, 358.0f, 140.0f, 18.0f };
    ASSERT_TRUE (waitUntil ([&] { return drawn (name); }));
    const auto on = picture (name);
    click (lamp); // SIVO off: its name dims
    ASSERT_TRUE (waitUntil ([&] { return ! samePicture (picture (name), on); }));

    key ("ctrl+2"); // the gates: the ditch hides
    juce::Thread::sleep (300);
    key ("ctrl+z"); // SIVO on again, while the ditch is hidden
    ASSERT_TRUE (waitForStatus ("UNDO")) << statusLines().joinIntoString ("\n");
    key ("ctrl+1");
    EXPECT_TRUE (waitUntil ([&] { return samePicture (picture (name), on); }));
    screenshot ("back");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
}

TEST_F (DitchWindowTest, TheMetersComeBackWithNothingOfWhatSoundedWhileTheDitchWasHidden)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start()); // AGUA PRIMERA

    // VELDAN's card, 176 x 96 from (310, 352), a column to the left of SIVO's: its name, and the
    // inside of its meter strip (3 px high from 422.5).
    const juce::Rectangle<float> name { 336.0f, 358.0f, 140.0f, 18.0f }, meter { 324.0f, 423.0f, 146.0f, 2.0f };
    ASSERT_TRUE (waitUntil ([&] { return drawn (name); }));
    ASSERT_FALSE (drawn (meter));
    key ("space");
    ASSERT_TRUE (waitUntil ([&] { return drawn (meter); })) << "VELDAN's meter stayed still";

    key ("ctrl+2"); // the gates: the ditch hides while VELDAN plays on
    juce::Thread::sleep (1500);
    key ("space");
    juce::Thread::sleep (1500); // stopped, and its last notes gone
    key ("ctrl+1");

    // Back, the meter shows what sounds now: nothing. The card's name and its meter are painted
    // together as the ditch comes on show: the first picture that holds the name holds the
    // meter's first paint too, where a peak heard while the ditch was hidden would show (before
    // it fell away), however long a picture takes. A few pictures more follow it.
    const auto card = name.getUnion (meter);
    const auto within = [&] (juce::Rectangle<float> area) { return onScreen (area) - onScreen (card).getPosition(); };
    juce::Image first;
    ASSERT_TRUE (waitUntil (
        [&] {
            first = picture (card);
            return first.isValid() && VirtualDisplay::hasDrawing (first, within (name));
        },
        5000));
    for (int shot = 0; shot < 6; ++shot)
    {
        const auto image = shot == 0 ? first : picture (card);
        ASSERT_TRUE (image.isValid());
        if (VirtualDisplay::hasDrawing (image, within (meter)))
        {
            screenshot ("meter-back");
            FAIL() << "VELDAN's meter showed a peak heard while the ditch was hidden (picture " << shot + 1 << ")";
        }
    }
    screenshot ("back");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
}

TEST_F (DitchWindowTest, AMidiGateEditorStillOpenWhenTheProgramEndsGoesFirst)
{
    startWith ("NOCHE LARGA");
    ASSERT_TRUE (start());

    // The MIDI gate from EVERY MIDI IN (the second river stone, its spout at (154, 328)) into
    // TOMRIX (a card 158 wide in the first of four columns 192 wide: its MIDI socket at
    // (205, 256 + 74)); its knob halfway.
    const auto knob = inDitch ((154.0f + 205.0f) / 2.0f, 329.0f);
    ASSERT_TRUE (waitUntil ([&] { return drawn ({ knob.x - 6.0f, knob.y - 8.0f, 12.0f, 16.0f }); }));
    const juce::Rectangle<float> below { knob.x, knob.y + 30.0f, 200.0f, 150.0f }; // where the editor opens
    const auto before = picture (below);
    const auto at = onScreen (knob);
    display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "3" });
    ASSERT_FALSE (windowNamed ("menu").isEmpty()) << "no menu";
    key ("Down Down Return"); // past CLOSE to SHAPE IT...
    EXPECT_TRUE (waitUntil ([&] { return ! samePicture (picture (below), before); }));
    juce::Thread::sleep (300);
    screenshot ("editor");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_FALSE (result.err.contains ("Segmentation")) << result.err;
}

TEST_F (DitchAtEverySize, AFactoryRigInBothSkins)
{
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        startWith ("NOCHE LARGA"); // TOMRIX through SIVO, QUINTARO and SOLVIN: four columns
        ASSERT_TRUE (startSound());
        ASSERT_TRUE (start());
        for (const auto percent : { 100, 175 })
        {
            ASSERT_TRUE (showAtPercent (percent));
            // The four cards stand in one row across the middle.
            for (int column = 0; column < 4; ++column)
            {
                const auto centre = inDitch (((float) column + 0.5f) * 192.0f + 188.0f, 304.0f);
                EXPECT_TRUE (waitUntil ([&] {
                    return drawn ({ centre.x - 60.0f, centre.y - 40.0f, 120.0f, 80.0f });
                })) << "column "
                    << column;
            }
            key ("space"); // the water flows
            juce::Thread::sleep (500);
            screenshot ("skin" + juce::String (skin) + "-" + juce::String (percent));
            key ("space");
        }
        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (lastRig()[keys::name].toString(), "NOCHE LARGA");
        sound.reset();
    }
}

// Pictures to look at, in window-test-output: a factory rig, a large rig that scrolls, and a rig
// read from a file with a circle whose gates carry no loop flag.
TEST_F (DitchAtEverySize, BusyRigsInBothSkins)
{
    FakeMaker nothing;
    auto thirtyTwo = makeRig ("THIRTY TWO");
    addThirtyTwoFields (thirtyTwo, nothing);
    auto circle = makeRig ("CIRCLE");
    addTenFieldsWithACircle (circle, nothing);
    juce::ValueTree agua;
    for (const auto& rig : factory::rigs())
        if (rig.name == "AGUA PRIMERA")
            agua = rig.build (nothing);
    const std::pair<const char*, juce::ValueTree> rigs[] { { "agua", agua },
                                                           { "32", thirtyTwo },
                                                           { "circle", circle } };

    for (const auto& [name, rig] : rigs)
    {
        for (const auto skin : { 1, 0 })
        {
            SCOPED_TRACE (juce::String (name) + " skin " + juce::String (skin));
            store ("skin", skin);
            startWith (rig);
            ASSERT_TRUE (start());
            for (const auto percent : { 50, 100, 175 })
            {
                ASSERT_TRUE (showAtPercent (percent));
                EXPECT_TRUE (waitUntil ([&] { return drawn ({ 200.0f, 200.0f, 760.0f, 400.0f }); }));
                juce::Thread::sleep (400);
                const auto tag = juce::String (name) + "-skin" + juce::String (skin) + "-" + juce::String (percent);
                screenshot (tag);
                if (percent == 100 && juce::String (name) == "32")
                {
                    // The wheel scrolls the ditch down to the last cards of its columns.
                    const auto at = onScreen (inDitch (560.0f, 300.0f));
                    display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click",
                                    "--repeat", "6", "--delay", "50", "5" });
                    juce::Thread::sleep (400);
                    screenshot (tag + "-scrolled");
                }
            }
            const auto result = stop();
            EXPECT_EQ (result.exitCode, 0) << result.err;
            EXPECT_EQ (lastRig().getChildWithName (keys::FIELDS).getNumChildren(),
                       rig.getChildWithName (keys::FIELDS).getNumChildren());
        }
    }
}
} // namespace

// The smallest area that holds every pixel in which two pictures of one size differ.
static juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    juce::Rectangle<int> area;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

// A rig handed over by a later start while the MIDI gate editor or the RENAME dialog is open, in
// both skins at 50, 100 and 175 %: the editor shows the gate of the rig that came in when it has
// one (the same uid), and closes when it has none; RENAME answered after another rig came in
// renames nothing and says so. The pictures are kept in window-test-output, to look at.
TEST_F (DitchAtEverySize, WhatIsOpenFollowsARigHandedOver)
{
    FakeMaker nothing;
    juce::ValueTree noche;
    for (const auto& rig : factory::rigs())
        if (rig.name == "NOCHE LARGA")
            noche = rig.build (nothing);
    ASSERT_TRUE (noche.isValid());
    const auto midi = noche.getChildWithName (keys::GATES).getChildWithProperty (keys::kind, midiKind);
    ASSERT_TRUE (midi.isValid());

    // The same rig with its MIDI gate shaped, and a rig without it.
    auto shaped = noche.createCopy();
    auto gate = findGate (shaped, midi[keys::uid].toString());
    gate.setProperty (keys::transpose, 12, nullptr).setProperty (keys::octUp, true, nullptr);
    gate.setProperty (keys::lowest, 36, nullptr).setProperty (keys::channel, 10, nullptr);
    const auto shapedFile = work.getChildFile ("shaped.brenola");
    const auto otherFile = work.getChildFile ("other.brenola");
    const auto nocheFile = work.getChildFile ("noche.brenola");
    ASSERT_TRUE (RigFile::write (shaped, shapedFile));
    ASSERT_TRUE (RigFile::write (makeRig ("OTHER"), otherFile));
    ASSERT_TRUE (RigFile::write (noche, nocheFile));

    auto opened = [&] (const juce::String& name) {
        int n = 0;
        for (const auto& line : statusLines())
            n += line.startsWith ("RIG  |  " + name + "  |  OPENED") ? 1 : 0;
        return n;
    };
    auto handOver = [&] (const juce::File& file, const juce::String& name) {
        const auto before = opened (name);
        const auto later = runToEnd ({ file.getFileName() });
        EXPECT_EQ (later.exitCode, 0) << later.err;
        return waitUntil ([&] { return opened (name) > before; });
    };

    const auto knob = inDitch ((154.0f + 205.0f) / 2.0f, 329.0f);
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE ("skin " + juce::String (skin));
        store ("skin", skin);
        startWith (noche);
        ASSERT_TRUE (start());
        for (const auto percent : { 50, 100, 175 })
        {
            SCOPED_TRACE (juce::String (percent) + " %");
            ASSERT_TRUE (showAtPercent (percent));
            ASSERT_TRUE (waitUntil ([&] { return drawn ({ knob.x - 6.0f, knob.y - 8.0f, 12.0f, 16.0f }); }));
            const auto name = "skin" + juce::String (skin) + "-" + juce::String (percent);

            // The editor of the MIDI gate into TOMRIX, opened from its menu at the knob.
            const auto at = onScreen (knob);
            const juce::Rectangle<int> around { at.x - 420, at.y - 420, 840, 840 };
            auto nearKnob = [&] { return screenshot().getClippedImage (around); };
            const auto closed = nearKnob();
            display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "3" });
            ASSERT_FALSE (openedMenu().isEmpty()) << "no menu";
            key ("Down Down Return"); // past CLOSE to SHAPE IT...
            ASSERT_TRUE (waitUntil ([&] { return ! samePicture (nearKnob(), closed); })) << "no editor";
            juce::Thread::sleep (300);
            const auto plain = nearKnob();
            screenshot ("editor-" + name);

            // Where the editor stands: what changed when it opened, less the edges of its box (the
            // ditch behind may change; the editor hides what is under its panel).
            const auto box = changedArea (closed, plain).reduced (24);
            ASSERT_FALSE (box.isEmpty());
            auto editorNow = [&] { return nearKnob().getClippedImage (box); };
            const auto editorPlain = plain.getClippedImage (box);

            // The same rig with the gate shaped: the editor shows the shape.
            ASSERT_TRUE (handOver (shapedFile, "SHAPED"));
            EXPECT_TRUE (waitUntil ([&] { return ! samePicture (editorNow(), editorPlain); }, 5000))
                << "the editor stayed as it was";
            juce::Thread::sleep (300);
            const auto editorShaped = editorNow();
            screenshot ("editor-after-load-" + name);

            // A rig without the gate: the editor goes.
            ASSERT_TRUE (handOver (otherFile, "OTHER"));
            EXPECT_TRUE (waitUntil (
                [&] {
                    const auto now = editorNow();
                    return ! samePicture (now, editorPlain) && ! samePicture (now, editorShaped);
                },
                5000))
                << "the editor stayed";
            juce::Thread::sleep (300);
            screenshot ("editor-gone-" + name);

            // RENAME typed while another rig comes in: nothing renamed, and the line says so.
            click ({ 300.0f, 29.0f }); // the RIG key, in either skin
            ASSERT_FALSE (openedMenu().isEmpty()) << "no rig menu";
            key ("Down Down Down Down Down Down Down Return");
            const auto dialog = windowNamed ("RENAME THE RIG");
            ASSERT_TRUE (dialog.isNotEmpty()) << "no rename dialog";
            const auto frame = boundsOf (dialog); // its name field lies at 42 % of its height
            clickAt ({ frame.getCentreX(), frame.getY() + frame.getHeight() * 42 / 100 });
            keyInto (dialog, "ctrl+a");
            typeInto (dialog, "my set");
            ASSERT_TRUE (handOver (nocheFile, "NOCHE"));
            juce::Thread::sleep (300);
            screenshot ("rename-after-load-" + name);
            keyInto (dialog, "Return");
            EXPECT_TRUE (
                waitForStatus ("NOT RENAMED  |  ANOTHER RIG CAME IN WHILE THE NAME WAS TYPED: RENAME IT AGAIN"));
            juce::Thread::sleep (300);
            screenshot ("rename-refused-" + name);
        }
        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (lastRig()[keys::name].toString(), "NOCHE LARGA");
    }
}

// A macro that moves VELDAN, after VELDAN has gone from the ditch (REMOVE): its menu names what
// it moves as it was, in both skins at 50, 100 and 175 %. Open when another start hands a rig
// over, the menu closes. The pictures are kept in window-test-output, to look at.
TEST_F (DitchAtEverySize, AMacroNamesWhatLeftTheRigAndItsMenuClosesWhenARigIsHandedOver)
{
    FakeMaker nothing;
    juce::ValueTree agua;
    for (const auto& rig : factory::rigs())
        if (rig.name == "AGUA PRIMERA")
            agua = rig.build (nothing);
    ASSERT_TRUE (agua.isValid());
    const auto veldan = agua.getChildWithName (keys::FIELDS).getChildWithProperty (keys::product, "ZUNO VELDAN");
    ASSERT_TRUE (veldan.isValid());
    juce::ValueTree macros (keys::MACROS), macro (keys::MACRO), map (keys::MAP);
    macro.setProperty (keys::slot, 1, nullptr).setProperty (keys::name, "MACRO 1", nullptr);
    map.setProperty (keys::target, "field:" + veldan[keys::uid].toString() + ":level", nullptr);
    map.setProperty (keys::lo, 0.0, nullptr).setProperty (keys::hi, 1.0, nullptr);
    macro.appendChild (map, nullptr);
    macros.appendChild (macro, nullptr);
    agua.appendChild (macros, nullptr);
    const auto otherFile = work.getChildFile ("other.brenola");
    ASSERT_TRUE (RigFile::write (makeRig ("OTHER"), otherFile));

    // VELDAN's card in the middle of the first column; macro 1's knob at the mixer's top left.
    const auto veldanCard = inDitch (0.5f * 384.0f + 188.0f, 304.0f);
    const juce::Point<float> knob { 176.0f, 137.0f };
    auto openMacroMenu = [&] {
        const auto at = onScreen (knob);
        display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "3" });
        return openedMenu();
    };

    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE ("skin " + juce::String (skin));
        store ("skin", skin);
        startWith (agua);
        ASSERT_TRUE (start());
        ASSERT_TRUE (showAtPercent (100));
        ASSERT_TRUE (waitUntil ([&] { return drawn ({ veldanCard.x - 60.0f, veldanCard.y - 30.0f, 120.0f, 60.0f }); }));

        // REMOVE, the sixth item of the card's menu (past TURN OFF, RESET, OPEN, ADD AFTER, DIG).
        const juce::Rectangle<float> cardArea { veldanCard.x - 60.0f, veldanCard.y - 30.0f, 120.0f, 60.0f };
        const auto withVeldan = picture (cardArea);
        const auto at = onScreen (veldanCard);
        display->run ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y), "click", "3" });
        ASSERT_FALSE (openedMenu().isEmpty()) << "no card menu";
        key ("Down Down Down Down Down Down Return");
        ASSERT_TRUE (waitUntil ([&] { return windowNamed ("menu", 0).isEmpty(); })) << "the card menu stayed";
        ASSERT_TRUE (waitUntil ([&] { return ! samePicture (picture (cardArea), withVeldan); })) << "VELDAN stayed";

        for (const auto percent : { 50, 100, 175 })
        {
            SCOPED_TRACE (juce::String (percent) + " %");
            ASSERT_TRUE (showAtPercent (percent));
            key ("ctrl+4");
            juce::Thread::sleep (400);
            ASSERT_FALSE (openMacroMenu().isEmpty()) << "no macro menu";
            key ("Down Down Down Down Right"); // WHAT IT MOVES (1), opened
            juce::Thread::sleep (400);
            screenshot ("macro-menu-skin" + juce::String (skin) + "-" + juce::String (percent));
            key ("Escape Escape");
            EXPECT_TRUE (waitUntil ([&] { return windowNamed ("menu", 0).isEmpty(); }));
        }

        // The menu open, and another start hands a rig over: the menu closes, and the rig is there.
        ASSERT_FALSE (openMacroMenu().isEmpty()) << "no macro menu";
        EXPECT_EQ (runToEnd ({ otherFile.getFileName() }).exitCode, 0);
        EXPECT_TRUE (waitForStatus ("RIG  |  OTHER  |  OPENED"));
        EXPECT_TRUE (waitUntil ([&] { return windowNamed ("menu", 0).isEmpty(); })) << "the menu stayed open";
        juce::Thread::sleep (300);
        screenshot ("menu-closed-skin" + juce::String (skin));

        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (lastRig()[keys::name].toString(), "OTHER");
    }
}
