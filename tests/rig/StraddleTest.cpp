#include "engine/ControllerMemory.h"
#include "engine/RandomRig.h"
#include "model/ControlTarget.h"
#include "model/GateShape.h"
#include "rig/EditFixture.h"
#include "support/Drag.h"
#include "support/MouseEvents.h"
#include "ui/mixer/ChannelStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/views/MidiGateEditor.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Live, things happen at once: a hand holds a control while something else changes the rig.
// RUMA plays into the main out and sends to SIVO, a return; every MIDI in plays RUMA; macro 1
// moves SIVO's level; scene 1 holds a quieter mix; a controller's CC 7 on channel 1 is learned
// to SIVO's pan. A step of TEMPO comes before everything.
class Straddle : public EditFixture
{
protected:
    // A fresh engine with that rig, for each case.
    void build()
    {
        engine.reset();
        engine = std::make_unique<Engine> (maker, hub);
        engine->onStatus = [this] (const juce::String& line) { statuses.add (line); };
        engine->scenes.now = [this] { return nowMs; };
        nowMs = 0.0;
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        field (sivo).setProperty (keys::ret, true, nullptr);
        out = addGate (audioKind, "field:" + ruma, mainOut, 1.0);
        send = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.3);
        midi = addGate (midiKind, everyMidiIn, "field:" + ruma);

        auto macro = engine->macros.find (1, true);
        juce::ValueTree map (keys::MAP);
        map.setProperty (keys::target, "field:" + sivo + ":level", nullptr);
        map.setProperty (keys::lo, 0.0, nullptr);
        map.setProperty (keys::hi, 1.0, nullptr);
        macro.appendChild (map, nullptr);

        juce::ValueTree link (keys::LINK);
        link.setProperty (keys::channel, 1, nullptr);
        link.setProperty (keys::cc, 7, nullptr);
        link.setProperty (keys::target, "field:" + sivo + ":pan", nullptr);
        engine->rig.getChildWithName (keys::LEARN).appendChild (link, nullptr);
        engine->controllers.refresh();

        // Scene 1: everything quieter.
        for (auto f : engine->rig.getChildWithName (keys::FIELDS))
            f.setProperty (keys::level, 0.2, nullptr);
        engine->rig.setProperty (keys::masterLevel, 0.5, nullptr);
        engine->scenes.store (1);
        for (auto f : engine->rig.getChildWithName (keys::FIELDS))
            f.setProperty (keys::level, 1.0, nullptr);
        engine->rig.setProperty (keys::masterLevel, 1.0, nullptr);

        engine->undo.clearUndoHistory();
        engine->setTempo (130.0);
        statuses.clear();
    }

    juce::String ruma, sivo, out, send, midi;
    double nowMs = 0.0;
};

// A held control: what it moves, its step's label, a move to a value, that value as the rig has
// it, and the control target the gesture holds (as the window's controls name it).
struct Held
{
    const char* what;
    juce::String label;
    std::function<void (float)> move;
    std::function<double()> value;
    std::function<juce::String()> target;
    juce::String stepLabel = {}; // a gesture that names its step itself
};

// What comes between two moves of the held control: `before` runs before the press.
struct Interloper
{
    const char* what;
    std::function<void()> before, between;
    juce::StringArray history; // the steps after TEMPO, newest first; "*" is the held control's
};
} // namespace

TEST_F (Straddle, AHeldControlKeepsItsOwnStepWhateverComesBetweenItsMoves)
{
    const auto zoneLow = [this] { return (double) gateShape (engine->rig, midi).lowest; };
    using Control = ControlTarget::Control;
    const Held held[] = {
        { "a level", "RUMA LEVEL", [&] (float v) { engine->setFieldLevel (ruma, v); },
          [&] { return (double) props::fieldLevel.read (field (ruma)); },
          [&] { return ControlTarget::forField (ruma, Control::level).id(); } },
        { "a pan", "RUMA PAN", [&] (float v) { engine->setFieldPan (ruma, v - 0.5f); },
          [&] { return (double) props::fieldPan.read (field (ruma)); },
          [&] { return ControlTarget::forField (ruma, Control::pan).id(); } },
        { "a send", "SEND RUMA > SIVO", [&] (float v) { engine->setSend (ruma, sivo, v); },
          [&] { return (double) props::gateAmount.read (gate (send)); },
          [&] { return ControlTarget::forGate (send, Control::amount).id(); } },
        { "the master", "MASTER LEVEL", [&] (float v) { engine->setMasterLevel (v); },
          [&] { return (double) props::masterLevel.read (engine->rig); },
          [&] { return ControlTarget::forKind (ControlTarget::Kind::master).id(); } },
        { "a macro", "MACRO 1", [&] (float v) { engine->macros.apply (1, v); },
          [&] { return (double) engine->macros.find (1, false)[keys::value]; },
          [] { return juce::String ("macro:1"); } },
        { "a gate's amount", "GATE RUMA > MAIN OUT", [&] (float v) { engine->setGateAmount (out, v); },
          [&] { return (double) props::gateAmount.read (gate (out)); },
          [&] { return ControlTarget::forGate (out, Control::amount).id(); } },
        { "a MIDI gate's zone", "MIDI EVERY MIDI IN > RUMA",
          [&] (float v) {
              auto shape = gateShape (engine->rig, midi);
              shape.lowest = juce::roundToInt (v * 100.0f);
              engine->setGateShape (midi, shape, {});
          },
          zoneLow, [] { return juce::String(); }, "MIDI EVERY MIDI IN > RUMA" },
    };

    juce::Random dice (1);
    const Interloper interlopers[] = {
        { "a scene crossing over arrives",
          [&] {
              nowMs = 0.0;
              engine->scenes.call (1, 1.0);
          },
          [&] {
              nowMs = 10000.0;
              engine->timerCallback();
          },
          { "*", "SCENE 1", "*" } },
        // Held at the same time as the hand's control, the controller's run shares its step.
        { "a learned controller", {}, [&] { engine->controllers.handle (1, 7, 100); }, { "*" } },
        { "RANDOM",
          {},
          [&] {
              engine->random.roll ({ RandomRig::levels, RandomRig::sends }, 0.5f, dice);
          },
          { "*", "RANDOM LEVELS SENDS (BOLD)", "*" } },
        { "RANDOM at no amount", {}, [&] { engine->random.roll ({ RandomRig::levels }, 0.0f, dice); }, { "*" } },
        { "RESET",
          {},
          [&] {
              engine->random.reset ({ RandomRig::levels, RandomRig::gates });
          },
          { "*", "RESET LEVELS GATES", "*" } },
        { "a name that stays as it was", {}, [&] { engine->scenes.name (1, "SCENE 1"); }, { "*" } },
        { "UNDO", {}, [&] { engine->steps.undoOne(); }, { "*" } },
        { "a HISTORY click on TEMPO",
          {},
          [&] { engine->steps.goTo (engine->steps.undoNames()[engine->steps.undoNames().size() - 1]); },
          { "*" } },
    };

    for (const auto& h : held)
        for (const auto& i : interlopers)
        {
            SCOPED_TRACE (juce::String (h.what) + " held while " + i.what);
            build();
            const auto original = h.value();

            if (i.before)
                i.before();
            Drag hand (*engine, {});
            hand.gesture.begin (h.target(), h.stepLabel);
            hand ([&] { h.move (0.6f); });
            const auto first = h.value();
            i.between();
            const auto beforeSecond = h.value();
            hand ([&] { h.move (0.8f); });
            hand.end();

            // The history: the held control's moves in steps of their own, around what came between.
            auto history = steps();
            history.removeRange (history.size() - 1, 1); // TEMPO
            juce::StringArray expected;
            for (const auto& s : i.history)
                expected.add (s == "*" ? h.label : s);
            EXPECT_EQ (history.joinIntoString (" / "), expected.joinIntoString (" / "));
            EXPECT_NE (h.value(), beforeSecond);

            // Undone step by step: the second move, what came between (when it is a step), the
            // first. With one step (nothing came between, or an undo took the first move back),
            // one undo is back at the start.
            // (A crossing over writes its values in single precision.)
            engine->undo.undo();
            if (expected.size() == 1)
            {
                EXPECT_FLOAT_EQ ((float) h.value(), (float) original);
                continue;
            }
            EXPECT_FLOAT_EQ ((float) h.value(), (float) beforeSecond);
            engine->undo.undo();
            EXPECT_FLOAT_EQ ((float) h.value(), (float) first);
            engine->undo.undo();
            EXPECT_FLOAT_EQ ((float) h.value(), (float) original);
        }
}

TEST_F (Straddle, AControlHeldAtASceneArrivalStaysAndUndoGoesBackToBeforeTheCall)
{
    using Control = ControlTarget::Control;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::function<juce::String()> target;
        std::function<double()> value;
        std::function<void (float)> move;
        std::function<void()> setUp; // where the control stands before the call (no step)
        double pressAt;              // how far the crossing has come at the press; below 0: before the call
        float moveTo;                // a move while held, three quarters in (NaN: none)
        juce::StringArray history;   // the steps after TEMPO, newest first
        double atArrival;            // the control after the arrival
        double beforeCall;           // what undoing every step brings back
    };
    const Case cases[] = {
        { "a fader pressed half-way and let go after the arrival",
          [&] { return ControlTarget::forField (ruma, Control::level).id(); },
          [&] { return props::fieldLevel.read (field (ruma)); },
          [&] (float v) { engine->setFieldLevel (ruma, v); },
          {},
          0.5,
          nan,
          { "SCENE 1" },
          0.6,
          1.0 },
        { "a fader pressed half-way and moved",
          [&] { return ControlTarget::forField (ruma, Control::level).id(); },
          [&] { return props::fieldLevel.read (field (ruma)); },
          [&] (float v) { engine->setFieldLevel (ruma, v); },
          {},
          0.5,
          0.9f,
          { "SCENE 1", "RUMA LEVEL" },
          0.9,
          1.0 },
        { "a fader pressed before the call",
          [&] { return ControlTarget::forField (ruma, Control::level).id(); },
          [&] { return props::fieldLevel.read (field (ruma)); },
          [&] (float v) { engine->setFieldLevel (ruma, v); },
          {},
          -1.0,
          nan,
          { "SCENE 1" },
          1.0,
          1.0 },
        { "a send knob pressed half-way",
          [&] { return ControlTarget::forGate (send, Control::amount).id(); },
          [&] { return props::gateAmount.read (gate (send)); },
          [&] (float v) { engine->setSend (ruma, sivo, v); },
          [&] { gate (send).setProperty (keys::amount, 0.9, nullptr); },
          0.5,
          nan,
          { "SCENE 1" },
          0.6,
          0.9 },
        { "the master pressed half-way",
          [] { return ControlTarget::forKind (ControlTarget::Kind::master).id(); },
          [&] { return props::masterLevel.read (engine->rig); },
          [&] (float v) { engine->setMasterLevel (v); },
          {},
          0.5,
          nan,
          { "SCENE 1" },
          0.75,
          1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        build();
        if (c.setUp)
            c.setUp();
        const auto length = 4.0 * 60000.0 / engine->clock.tempo.load(); // one bar
        Drag hand (*engine, {});
        hand.end();
        if (c.pressAt < 0.0)
            hand.gesture.begin (c.target());

        engine->scenes.call (1, 1.0);
        nowMs = c.pressAt * length;
        engine->timerCallback();
        if (c.pressAt >= 0.0)
            hand.gesture.begin (c.target());
        if (! std::isnan (c.moveTo))
        {
            nowMs = 0.75 * length;
            engine->timerCallback();
            hand ([&] { c.move (c.moveTo); });
        }
        nowMs = 2.0 * length;
        engine->timerCallback();
        hand.end();

        EXPECT_EQ (engine->scenes.arriving(), 0);
        EXPECT_FLOAT_EQ ((float) c.value(), (float) c.atArrival);
        EXPECT_FLOAT_EQ ((float) props::fieldLevel.read (field (sivo)), 0.2f); // the rest arrived

        auto history = steps();
        history.removeRange (history.size() - 1, 1); // TEMPO
        EXPECT_EQ (history.joinIntoString (" / "), c.history.joinIntoString (" / "));

        // Undoing the arrival leaves what the player moved; undoing every step brings back the
        // mix of before the call, the held control too.
        engine->undo.undo();
        if (! std::isnan (c.moveTo))
        {
            EXPECT_FLOAT_EQ ((float) c.value(), c.moveTo);
            engine->undo.undo();
        }
        EXPECT_FLOAT_EQ ((float) c.value(), (float) c.beforeCall);
        EXPECT_FLOAT_EQ ((float) props::fieldLevel.read (field (sivo)), 1.0f);
        EXPECT_EQ (lastStep(), "TEMPO");
    }
}

TEST_F (Straddle, ControlsMovedAtOnceShareOneStepAndLeaveTheHistoryBeforeThemIntact)
{
    using Control = ControlTarget::Control;
    ControllerMemory::reset();
    double clockMs = 100000.0;
    ControllerMemory::clock = [&] { return clockMs; };

    // One hand each: a control held with the mouse (its target, a move) or a controller moved
    // (channel, controller); the value the rig has for it.
    struct Hand
    {
        std::function<juce::String()> target; // empty: a controller, not the mouse
        std::function<void (float)> move;
        std::function<double()> value;
    };
    const Hand rumaFader { [&] { return ControlTarget::forField (ruma, Control::level).id(); },
                           [&] (float v) { engine->setFieldLevel (ruma, v); },
                           [&] { return props::fieldLevel.read (field (ruma)); } };
    const Hand master { [] { return ControlTarget::forKind (ControlTarget::Kind::master).id(); },
                        [&] (float v) { engine->setMasterLevel (v); },
                        [&] { return props::masterLevel.read (engine->rig); } };
    const Hand learnedKnob { {},
                             [&] (float v) { engine->controllers.handle (1, 7, juce::roundToInt (v * 127.0f)); },
                             [&] { return props::fieldPan.read (field (sivo)); } };
    const Hand mapFader { {},
                          [&] (float v) { engine->controllers.handle (13, 5, juce::roundToInt (v * 127.0f)); },
                          [&] { return props::fieldLevel.read (field (ruma)); } };
    struct Case
    {
        const char* what;
        const Hand &first, &second;
        juce::String step; // named by the hand that wrote first
    };
    const Case cases[] = {
        { "a fader with the mouse and a learned knob", rumaFader, learnedKnob, "RUMA LEVEL" },
        { "the map's fader and a learned knob", mapFader, learnedKnob, "RUMA LEVEL" },
        { "the master with the mouse and the map's fader", master, mapFader, "MASTER LEVEL" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        build();
        engine->controllers.tick(); // no run of an earlier case goes on
        clockMs += 5000.0;
        engine->controllers.tick();

        // A history of sixty steps of one label, made within a millisecond or two.
        for (int i = 0; i < 60; ++i)
            engine->setTempo (100.0 + i);
        const auto history = engine->steps.undoNames();
        ASSERT_EQ (history.size(), 61);
        const auto firstBefore = c.first.value(), secondBefore = c.second.value();

        // Seven seconds of both hands at once, a move each per engine tick.
        Drag mouse (*engine, {});
        mouse.end();
        for (const auto* hand : { &c.first, &c.second })
            if (hand->target)
                mouse.gesture.begin (hand->target());
        for (int tick = 0; tick < 212; ++tick)
        {
            clockMs += 33.0;
            const auto v = 0.2f + 0.6f * (float) (tick % 40) / 40.0f;
            for (const auto* hand : { &c.first, &c.second })
            {
                if (hand->target)
                    mouse ([&] { hand->move (v); });
                else
                    hand->move (1.0f - v);
            }
            engine->controllers.tick();
        }
        mouse.end();

        // One step for the spell, named by the first hand; every step before it kept.
        auto now = engine->steps.undoNames();
        ASSERT_EQ (now.size(), 62);
        EXPECT_EQ (undoStepLabel (now[0]), c.step);
        now.remove (0);
        EXPECT_EQ (now, history);

        // One undo takes both hands back.
        engine->steps.undoOne();
        EXPECT_DOUBLE_EQ (c.first.value(), firstBefore);
        EXPECT_DOUBLE_EQ (c.second.value(), secondBefore);

        // Every row of the history is a step of its own, also when rows read the same: going to
        // the thirtieth TEMPO goes there, not to the newest of that name.
        EXPECT_EQ (engine->steps.goTo (history[29]), -29);
        EXPECT_EQ (props::tempo.read (engine->rig), 130.0);
    }
    ControllerMemory::reset();
}

TEST_F (Straddle, AChangeNotHeldIsAStepOfItsOwnWhileALearnedKnobRunsAndTheMouseHoldsAnother)
{
    // The learned knob turns SIVO's pan, the mouse holds RUMA's pan; meanwhile one change of a
    // third control that no hand holds: of RUMA's level in the mixer, or of the MIDI gate's
    // lowest key in its editor.
    using Strip = ui::MixerView::ChannelStrip;
    const auto rumaLevel = [&] { return props::fieldLevel.read (field (ruma)); };
    const auto lowestKey = [&] { return (double) gateShape (engine->rig, midi).lowest; };
    const auto middle = [] (juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); };
    struct Case
    {
        const char* what;
        std::function<void (Strip&, ui::MidiGateEditor&)> change;
        std::function<double()> value;
        juce::String label;
    };
    const Case cases[] = {
        { "a wheel turn",
          [&] (Strip& s, ui::MidiGateEditor&) {
              s.level.mouseWheelMove (mouseAt (s.level, middle (s.level), {}),
                                      juce::MouseWheelDetails { 0.0f, 0.1f, false, false, false });
          },
          rumaLevel, "RUMA LEVEL" },
        { "a double-click reset (press, release, press, release, the double-click)",
          [&] (Strip& s, ui::MidiGateEditor&) {
              const auto at = middle (s.level);
              s.level.mouseDown (mouseAt (s.level, at, leftButton, at));
              s.level.mouseUp (mouseAt (s.level, at, leftButton, at));
              s.level.mouseDown (mouseAt (s.level, at, leftButton, at, 2));
              s.level.mouseUp (mouseAt (s.level, at, leftButton, at, 2));
              s.level.mouseDoubleClick (mouseAt (s.level, at, {}, at, 2));
          },
          rumaLevel, "RUMA LEVEL" },
        { "an arrow key",
          [&] (Strip& s, ui::MidiGateEditor&) { s.level.keyPressed (juce::KeyPress (juce::KeyPress::upKey)); },
          rumaLevel, "RUMA LEVEL" },
        { "a value typed into a bar's box",
          [&] (Strip&, ui::MidiGateEditor& editor) {
              for (auto* child : editor.slider (ui::MidiGateEditor::lowestKeyRow).getChildren())
                  if (auto* box = dynamic_cast<juce::Label*> (child))
                      box->setText ("40", juce::sendNotificationSync);
          },
          lowestKey, "MIDI EVERY MIDI IN > RUMA" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        build();
        field (ruma).setProperty (keys::level, 0.5, nullptr);
        ui::MixerView mixer (
            *engine, [] (const juce::String&) {}, [] (const juce::String&) {});
        mixer.setBounds (0, 0, 1128, 592);
        ui::MidiGateEditor editor (*engine, midi, [] (const juce::String&) {});
        Strip* strip = nullptr;
        for (auto& s : mixer.strips)
            if (s->uid == ruma)
                strip = s.get();
        ASSERT_NE (strip, nullptr);
        const auto original = c.value();
        const auto rumaPan = [&] { return props::fieldPan.read (field (ruma)); };
        const auto panFrom = middle (strip->pan);

        engine->controllers.handle (1, 7, 20);
        strip->pan.mouseDown (mouseAt (strip->pan, panFrom, leftButton, panFrom));
        strip->pan.mouseDrag (mouseAt (strip->pan, panFrom.translated (0.0f, -10.0f), leftButton, panFrom));
        const auto panBefore = rumaPan();
        c.change (*strip, editor);
        const auto changed = c.value();
        engine->controllers.handle (1, 7, 40);
        strip->pan.mouseDrag (mouseAt (strip->pan, panFrom.translated (0.0f, -30.0f), leftButton, panFrom));
        strip->pan.mouseUp (mouseAt (strip->pan, panFrom.translated (0.0f, -30.0f), leftButton, panFrom));
        EXPECT_NE (changed, original);
        EXPECT_NE (rumaPan(), panBefore);

        EXPECT_EQ (steps().joinIntoString (" / "), "SIVO PAN / " + c.label + " / SIVO PAN / TEMPO");
        engine->steps.undoOne(); // the run's step, with the mouse's move: the change stays
        EXPECT_EQ (c.value(), changed);
        EXPECT_EQ (rumaPan(), panBefore);
        engine->steps.undoOne();
        EXPECT_EQ (c.value(), original);
    }
}

TEST_F (Straddle, ALearnedButtonPressedWhileALearnedKnobRunsIsNoPartOfTheKnobsStep)
{
    // CC 8 on channel 1 is learned to a switch of SIVO; CC 7 turns SIVO's pan meanwhile. ON is a
    // step of its own; MUTE and SOLO are playing, no step at all, and the knob's undo leaves them.
    const auto on = [&] { return (double) fieldOn (field (sivo)); };
    const auto mute = [&] { return (double) props::fieldMute.readFlag (field (sivo)); };
    const auto solo = [&] { return (double) props::fieldSolo.readFlag (field (sivo)); };
    struct Case
    {
        const char* what;
        std::function<double()> value;
        juce::String history;
    };
    const Case cases[] = {
        { "on", on, "SIVO PAN / SIVO OFF / SIVO PAN / TEMPO" },
        { "mute", mute, "SIVO PAN / TEMPO" },
        { "solo", solo, "SIVO PAN / TEMPO" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        build();
        juce::ValueTree link (keys::LINK);
        link.setProperty (keys::channel, 1, nullptr);
        link.setProperty (keys::cc, 8, nullptr);
        link.setProperty (keys::target, "field:" + sivo + ":" + c.what, nullptr);
        engine->rig.getChildWithName (keys::LEARN).appendChild (link, nullptr);
        engine->controllers.refresh();
        engine->controllers.handle (1, 8, 0);
        const auto original = c.value();

        engine->controllers.handle (1, 7, 20);
        engine->controllers.handle (1, 8, 127);
        const auto pressed = c.value();
        engine->controllers.handle (1, 7, 40);
        EXPECT_NE (pressed, original);

        EXPECT_EQ (steps().joinIntoString (" / "), c.history);
        engine->steps.undoOne();
        EXPECT_EQ (c.value(), pressed);
        // Undone: the run's last step (after the ON), or the whole run.
        const auto panAfterUndo = c.history == "SIVO PAN / TEMPO" ? 0.0f : props::fieldPan.valueAt (20.0f / 127.0f);
        EXPECT_FLOAT_EQ ((float) props::fieldPan.read (field (sivo)), panAfterUndo);
    }
}
