/*
 * Tests the mixer's channel strip and its parts: the decibel readout text, the meter painter's
 * rows, and strips that MixerFixture's makeMixer builds on a rig of fields and returns. Each strip
 * test adds fields, builds the mixer, finds the strip with stripOf and drives its controls with
 * synthetic mouse events. It then checks the rig's field properties, the undo steps seen through
 * stepCount and lastStep, and the lines collected in said, opened and statuses. A strip's lamps
 * and values follow the rig only when the mixer's timerCallback runs, so tests call it before
 * reading a toggle state.
 */
#include "ui/look/Painters.h"
#include "ui/MixerFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
using ChannelStrip = MixerFixture;

TEST (LevelReadout, ReadsDecibelsWithOneDecimalAndNeverMinusZero)
{
    // Readings are 20·log10(level) rounded to one decimal. 0.00011 gives -79.17, so -79.2, and
    // 0.995 gives -0.04, which must read 0.0 and not -0.0. 0.994 gives -0.05 and reads -0.1, while
    // 1.006 gives +0.05 and gets a plus sign. 0.0001 is -80 dB and already reads -INF, as do zero
    // and negative levels.
    const std::pair<double, const char*> cases[] {
        { 0.0, "-INF dB" },   { 0.0001, "-INF dB" }, { 0.00011, "-79.2 dB" }, { 0.35, "-9.1 dB" }, { 0.5, "-6.0 dB" },
        { 0.9999, "0.0 dB" }, { 0.995, "0.0 dB" },   { 0.994, "-0.1 dB" },    { 1.0, "0.0 dB" },   { 1.0001, "0.0 dB" },
        { 1.006, "+0.1 dB" }, { 1.25, "+1.9 dB" },   { -0.5, "-INF dB" },
    };
    for (const auto& [level, text] : cases)
        EXPECT_EQ (ui::levelText (level), text) << level;
}

TEST (Meter, RunsFromMinusSixtyToPlusSixWithTheAlarmAboveZero)
{
    // A meter 10 x 66 at (4, 2): one pixel row for each dB from +6 down to -60.
    const juce::Rectangle<float> area { 4.0f, 2.0f, 10.0f, 66.0f };
    const auto& p = palette();
    // Each call paints a fresh 20 x 72 image, so no earlier level leaks into the row read back;
    // column 9 lies inside the meter's x range of 4 to 14.
    const auto row = [&] (float level, int y) {
        juce::Image image (juce::Image::RGB, 20, 72, true);
        {
            juce::Graphics g (image);
            drawMeter (g, area, level);
        }
        return image.getPixelAt (9, y);
    };
    // With 66 rows for 66 dB, +6 dB is row 2 and each dB lower adds one row, so 0 dB lands on row
    // 2 + 6 = 8 and -60 dB on row 67.
    const auto bottomRow = 67, zeroMark = 8; // the mark: the row at the 0 dB height

    EXPECT_EQ (row (0.0f, bottomRow), p.colours[Palette::well]);
    EXPECT_EQ (row (1.0f, bottomRow), p.colours[Palette::water]);
    // At 0 dB the fill stops at row 9, the mark row 8 shows the rule colour, and row 7 above it
    // stays empty.
    EXPECT_EQ (row (1.0f, zeroMark + 1), p.colours[Palette::water]); // up to the mark exactly
    EXPECT_EQ (row (1.0f, zeroMark), p.colours[Palette::rule]);
    EXPECT_EQ (row (1.0f, zeroMark - 1), p.colours[Palette::well]);
    // A level of 2.0 is about +6.02 dB, past the top, so rows above the mark (6 and 2 are checked)
    // show the alarm colour.
    EXPECT_EQ (row (2.0f, zeroMark - 2), p.colours[Palette::alarm]); // +6 dB fills the top
    EXPECT_EQ (row (2.0f, 2), p.colours[Palette::alarm]);
    // 0.001 is exactly -60 dB, the meter's floor, so even the bottom row stays unfilled.
    EXPECT_EQ (row (0.001f, bottomRow), p.colours[Palette::well]); // -60 dB: nothing
}

TEST_F (ChannelStrip, EveryControlEditsItsFieldInOneStepAndMuteAndSoloInNone)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);
    auto steps = stepCount();
    // Checks that the last action added exactly one undo step and that it bears the given label;
    // steps carries the running count between calls.
    const auto expectStep = [&] (const juce::String& label) {
        EXPECT_EQ (stepCount(), ++steps) << label;
        EXPECT_EQ (lastStep(), label);
    };

    click (strip->light);
    EXPECT_FALSE ((bool) field (a)[keys::on]);
    expectStep ("RUMA OFF");
    // The lamp shows the rig only after the mixer's timer pass, so the toggle is read after
    // timerCallback.
    mixer->timerCallback();
    EXPECT_FALSE (strip->light.getToggleState());
    field (a).removeProperty (keys::on, nullptr); // absent reads on: the click turns it off
    click (strip->light);
    expectStep ("RUMA OFF");

    // A drag through three points moves pan to 0.24, and a double click then resets it to centre;
    // each is its own step.
    drag (strip->pan, { 10.0f, 20.0f, 30.0f });
    EXPECT_NEAR ((double) field (a)[keys::pan], 0.24, 1e-6);
    expectStep ("RUMA PAN");
    doubleClick (strip->pan);
    EXPECT_EQ ((double) field (a)[keys::pan], 0.0);
    expectStep ("RUMA PAN");

    drag (strip->level, { 10.0f, 20.0f, 30.0f });
    expectStep ("RUMA LEVEL");
    doubleClick (strip->level);
    EXPECT_EQ ((double) field (a)[keys::level], 1.0);
    expectStep ("RUMA LEVEL");
    // A downward wheel movement over the fader lowers the level below its reset value of 1.0, in
    // one more step.
    strip->level.mouseWheelMove (mouseAt (strip->level, { 30.0f, 100.0f }, {}),
                                 juce::MouseWheelDetails { 0.0f, -0.1f, false, false, false });
    EXPECT_LT ((double) field (a)[keys::level], 1.0);
    expectStep ("RUMA LEVEL");

    // Mute and solo change the field's flags without adding any undo step; their lamps change only
    // on the next timer pass.
    click (strip->mute);
    click (strip->solo);
    EXPECT_TRUE ((bool) field (a)[keys::mute]);
    EXPECT_TRUE ((bool) field (a)[keys::solo]);
    EXPECT_EQ (stepCount(), steps);
    EXPECT_FALSE (strip->mute.getToggleState()); // the lamp only mirrors the rig
    mixer->timerCallback();
    EXPECT_TRUE (strip->mute.getToggleState());
    EXPECT_TRUE (strip->solo.getToggleState());
    click (strip->mute);
    EXPECT_FALSE ((bool) field (a)[keys::mute]);
}

TEST_F (ChannelStrip, AHeldControlKeepsItsValueWhenTheRigChangesUnderIt)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);

    // Pressing the fader's centre starts a hold. While it lasts, the timer pass leaves the fader's
    // value alone even though the engine changed the level, but the unheld pan follows the engine
    // to -1. After the release, the next timer pass takes the engine's 0.2.
    const auto at = strip->level.getLocalBounds().toFloat().getCentre();
    strip->level.mouseDown (mouseAt (strip->level, at, leftButton, at));
    const auto held = strip->level.getValue();
    engine->setFieldLevel (a, 0.1f); // the engine's own change, a scene arriving say
    engine->setFieldPan (a, -1.0f);
    mixer->timerCallback();
    EXPECT_EQ (strip->level.getValue(), held);
    EXPECT_EQ (strip->pan.getValue(), -1.0); // the rest follows the rig
    strip->level.mouseUp (mouseAt (strip->level, at, leftButton, at));
    engine->setFieldLevel (a, 0.2f);
    mixer->timerCallback();
    EXPECT_NEAR (strip->level.getValue(), 0.2, 1e-6);
}

TEST_F (ChannelStrip, EveryHeldControlNamesWhatItHoldsSoASceneArrivingLeavesIt)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    const auto ret = addReturn ("ZUNO SIVO");
    const auto gateTo = [&] { return findGateBetween (engine->rig, GateKind::audio, "field:" + a, "field:" + ret); };
    engine->setSend (a, ret, 0.2f);
    engine->setFieldLevel (a, 0.2f);
    engine->setFieldPan (a, -0.5f);
    // Scene 1 holds send 0.2, level 0.2 and pan -0.5, and the rig then moves to 0.8, 0.9 and 0.5,
    // so calling the scene would change every one of these values unless a hold blocks it.
    engine->scenes.store (1);
    engine->setSend (a, ret, 0.8f);
    engine->setFieldLevel (a, 0.9f);
    engine->setFieldPan (a, 0.5f);
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);

    struct Case
    {
        const char* what;
        juce::Slider& control;
        std::function<juce::String()> target;
        std::function<double()> value;
    };
    using Control = ControlTarget::Control;
    // Each case pairs a control with the id it must report as held and a reader of the rig value
    // it edits; the send's id is built from the uid of the audio gate from the field to the
    // return.
    const Case cases[] = {
        { "the level fader", strip->level, [&] { return ControlTarget::forField (a, Control::level).id(); },
          [&] { return props::fieldLevel.read (field (a)); } },
        { "the pan knob", strip->pan, [&] { return ControlTarget::forField (a, Control::pan).id(); },
          [&] { return props::fieldPan.read (field (a)); } },
        { "the send knob", *strip->sends[0].knob,
          [&] { return ControlTarget::forGate (gateTo()[keys::uid].toString(), Control::amount).id(); },
          [&] { return props::gateAmount.read (gateTo()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = c.value();
        const auto at = c.control.getLocalBounds().toFloat().getCentre();
        c.control.mouseDown (mouseAt (c.control, at, leftButton, at));
        // While the mouse is down, the engine's steps report the target as held, and a scene call
        // leaves the held value where it was before the press.
        EXPECT_TRUE (engine->steps.isHeld (c.target()));
        engine->scenes.call (1, -1.0);
        EXPECT_FLOAT_EQ ((float) c.value(), (float) before);
        c.control.mouseUp (mouseAt (c.control, at, leftButton, at));
        EXPECT_FALSE (engine->steps.isHeld (c.target()));
        engine->undo.undo();
    }
}

TEST_F (ChannelStrip, AClickAtTheTopOpensTheProductsWindowAndASendWithoutAGateCannotLearn)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    addReturn ("ZUNO SIVO");
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);

    // Four clicks go down the strip at x 60; the expected list holds the field's uid twice, so
    // exactly two of these clicks open its products window.
    for (const auto y : { 12.0f, 25.0f, 26.0f, 300.0f })
    {
        const juce::Point<float> at { 60.0f, y };
        strip->mouseDown (mouseAt (*strip, at, leftButton, at));
        strip->mouseUp (mouseAt (*strip, at, leftButton, at));
    }
    EXPECT_EQ (opened, juce::StringArray (a, a));

    // The send to the new return has no gate yet, so learning is refused with a line in said, and
    // no control is left waiting to learn.
    strip->learnSend (strip->sends[0]);
    EXPECT_EQ (said, juce::StringArray ("MIDI LEARN  |  TURN THE SEND UP A LITTLE FIRST, THEN LEARN IT"));
    EXPECT_TRUE (engine->controllers.learning().isEmpty());
}

// The strip's menu as the right button opens it: the texts of its items (the header first).
juce::StringArray textsOf (const juce::PopupMenu& menu)
{
    // Only the top level is walked, because the iterator is not asked to search submenus; headers
    // are kept as text, so the field's name comes first.
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        texts.add (i.getItem().text);
    return texts;
}

TEST_F (ChannelStrip, OnlyAFieldThatTakesAudioInIsOfferedAsAReturnTheRestAreRefused)
{
    // RUMA is an instrument and BOX a box on the desk: neither takes audio in; SIVO does. A box
    // made a return in a rig file gets no send knob, so that no turn of one digs in vain.
    prepare();
    const auto ruma = addField ("ZUNO RUMA", instrumentKind);
    const auto sivo = addField ("ZUNO SIVO", effectKind);
    const auto box = addField ("DESK BOX", hardwareKind);
    const auto deskReturn = addField ("DESK RETURN", hardwareKind);
    // Setting ret directly marks the hardware box as a return, the way a loaded rig file could.
    field (deskReturn).setProperty (keys::ret, true, nullptr);
    settle();
    ASSERT_NE (engine->fieldNode (ruma), nullptr);
    auto mixer = makeMixer();

    EXPECT_EQ (textsOf (stripOf (*mixer, sivo)->menu()),
               juce::StringArray (
                   { "SIVO", "MAKE IT A RETURN (A SHARED EFFECT EVERY STRIP CAN SEND TO)", "OPEN SIVO'S WINDOW" }));
    EXPECT_EQ (textsOf (stripOf (*mixer, ruma)->menu()), juce::StringArray ({ "RUMA", "OPEN RUMA'S WINDOW" }));
    EXPECT_EQ (textsOf (stripOf (*mixer, box)->menu()), juce::StringArray ({ "DESK BOX", "OPEN DESK BOX'S WINDOW" }));
    // A box already marked as a return is offered the way back rather than refused.
    EXPECT_EQ (textsOf (stripOf (*mixer, deskReturn)->menu())[1], "NOT A RETURN ANY MORE"); // it can be undone
    // RUMA gets no send knob, because the only return so far is the box, which takes no audio.
    EXPECT_TRUE (stripOf (*mixer, ruma)->sends.empty());

    // Asked anyway (a menu answer that comes late, say): refused with the ditch's line, no step.
    const auto steps = stepCount();
    for (const auto& [uid, label] : { std::pair { ruma, "RUMA" }, std::pair { box, "DESK BOX" } })
    {
        // Calling setReturn directly bypasses the menu's filter. The refusal leaves the flag
        // unset, adds a line to said, makes no step and puts nothing in statuses.
        ui::MixerView::ChannelStrip::setReturn (*mixer, uid, true);
        EXPECT_FALSE (props::fieldReturn.readFlag (field (uid)));
        EXPECT_EQ (said[said.size() - 1], juce::String ("NO  |  A SEND CAN'T RUN INTO ") + label
                                              + "  (AUDIO GOES TO A PRODUCT'S IN, A SIDE CHAIN, OR AN OUTPUT)");
    }
    EXPECT_EQ (stepCount(), steps);
    EXPECT_TRUE (statuses.isEmpty());

    // An effect is made one, and every other strip then sends to it.
    ui::MixerView::ChannelStrip::setReturn (*mixer, sivo, true);
    EXPECT_EQ (lastStep(), "SIVO IS A RETURN");
    mixer->timerCallback();
    // Only after the timer pass do the other strips rebuild their sends, and both RUMA and the box
    // then list SIVO as their one send.
    EXPECT_EQ (sendsOf (*stripOf (*mixer, ruma)), juce::StringArray (sivo));
    EXPECT_EQ (sendsOf (*stripOf (*mixer, box)), juce::StringArray (sivo));
}

TEST_F (ChannelStrip, LaysOutItsControlsDownTheStrip)
{
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    addReturn ("ZUNO SIVO");
    addReturn ("ZUNO QUINTARO");
    auto mixer = makeMixer();
    auto* strip = stripOf (*mixer, a);
    // The strip is 104 by 516. Send knobs stack at a 34-pixel pitch from y 46 (46, then 80), pan
    // follows at 120, and mute and solo share the row at 166. The fader and meter fill the rest,
    // down to 492 and 486.
    ASSERT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 0, 104, 516));

    EXPECT_EQ (strip->light.getBounds(), juce::Rectangle<int> (8, 8, 14, 14));
    EXPECT_EQ (strip->sends[0].knob->getBounds(), juce::Rectangle<int> (8, 46, 34, 34));
    EXPECT_EQ (strip->sends[1].knob->getBounds(), juce::Rectangle<int> (8, 80, 34, 34));
    EXPECT_EQ (strip->pan.getBounds(), juce::Rectangle<int> (32, 120, 40, 40));
    EXPECT_EQ (strip->mute.getBounds(), juce::Rectangle<int> (10, 166, 40, 22));
    EXPECT_EQ (strip->solo.getBounds(), juce::Rectangle<int> (54, 166, 40, 22));
    EXPECT_EQ (strip->level.getBounds(), juce::Rectangle<int> (8, 196, 62, 296));
    EXPECT_EQ (strip->meterArea, juce::Rectangle<float> (80.0f, 202.0f, 10.0f, 284.0f));
    // The master strip's fader and meter are taller, and its meter is wider, 26 against 10.
    EXPECT_EQ (mixer->master->level.getBounds(), juce::Rectangle<int> (8, 46, 74, 456));
    EXPECT_EQ (mixer->master->meterArea, juce::Rectangle<float> (86.0f, 52.0f, 26.0f, 444.0f));
}
} // namespace
