#include "engine/RandomRig.h"
#include "model/GateShape.h"
#include "rig/EditFixture.h"
#include "support/Drag.h"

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

// A held control: what it moves, its step's label, a move to a value, and that value as the rig has it.
struct Held
{
    const char* what;
    juce::String label;
    std::function<void (float)> move;
    std::function<double()> value;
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
    const Held held[] = {
        { "a level", "RUMA LEVEL", [&] (float v) { engine->setFieldLevel (ruma, v); },
          [&] { return (double) props::fieldLevel.read (field (ruma)); } },
        { "a pan", "RUMA PAN", [&] (float v) { engine->setFieldPan (ruma, v - 0.5f); },
          [&] { return (double) props::fieldPan.read (field (ruma)); } },
        { "a send", "SEND RUMA > SIVO", [&] (float v) { engine->setSend (ruma, sivo, v); },
          [&] { return (double) props::gateAmount.read (gate (send)); } },
        { "the master", "MASTER LEVEL", [&] (float v) { engine->setMasterLevel (v); },
          [&] { return (double) props::masterLevel.read (engine->rig); } },
        { "a macro", "MACRO 1", [&] (float v) { engine->macros.apply (1, v); },
          [&] { return (double) engine->macros.find (1, false)[keys::value]; } },
        { "a gate's amount", "GATE RUMA > MAIN OUT", [&] (float v) { engine->setGateAmount (out, v); },
          [&] { return (double) props::gateAmount.read (gate (out)); } },
        { "a MIDI gate's zone", "MIDI EVERY MIDI IN > RUMA",
          [&] (float v) {
              auto shape = gateShape (engine->rig, midi);
              shape.lowest = juce::roundToInt (v * 100.0f);
              engine->setGateShape (midi, shape, {});
          },
          zoneLow, "MIDI EVERY MIDI IN > RUMA" },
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
        { "a learned controller", {}, [&] { engine->controllers.handle (1, 7, 100); }, { "*", "SIVO PAN", "*" } },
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
            hand.gesture.begin ({}, h.stepLabel);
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
