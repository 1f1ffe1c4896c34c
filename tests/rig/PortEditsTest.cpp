/*
 * Tests the engine's MIDI port edits on the rig's PORTS entries: switching a port on or off,
 * following a clock, lookahead and per-port lateness. When a port has no entry, one is added in
 * the same undo step that changes it, holding dir, name, on and clock in that order, and undoing
 * removes it. The helper portEntry finds an entry by direction and name. Edits that change nothing
 * open no step.
 */
#include "rig/EditFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
using PortEdits = EditFixture;

// Scans the PORTS children for a matching dir and name, returning an invalid tree when none
// matches or when the rig has no PORTS child.
juce::ValueTree portEntry (const juce::ValueTree& rig, const juce::String& dir, const juce::String& name)
{
    for (const auto& p : rig.getChildWithName (keys::PORTS))
        if (p[keys::dir].toString() == dir && p[keys::name].toString() == name)
            return p;
    return {};
}
} // namespace

TEST_F (PortEdits, SwitchingAPortAddsItsEntryInTheSameStep)
{
    struct Row
    {
        const char* what;
        juce::String dir, name;
        bool on;
        const char* label; // empty: no step
        bool added;
    };
    // Rows run in order and build on each other: "input off again" finds the entry made by the
    // first row already off, so it adds nothing and opens no step, while "output off again"
    // switches off the output the second row turned on.
    const Row rows[] {
        { "input off, no entry", "in", "Keys", false, "MIDI IN Keys OFF", true },
        { "output on, no entry", "out", "Synth: Port 1", true, "MIDI OUT Synth: Port 1 ON", true },
        { "input on, no entry", "in", "Pads", true, "MIDI IN Pads ON", true },
        { "input off again", "in", "Keys", false, "", false },
        { "output off again", "out", "Synth: Port 1", false, "MIDI OUT Synth: Port 1 OFF", false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto entries = engine->rig.getChildWithName (keys::PORTS).getNumChildren();
        const auto before = stepCount();
        engine->setPortOn (row.dir, row.name, row.on);

        // An empty label means the row expects no step.
        const auto step = juce::String (row.label).isNotEmpty();
        EXPECT_EQ (stepCount(), before + (step ? 1 : 0));
        if (step)
        {
            EXPECT_EQ (lastStep(), row.label);
        }
        EXPECT_EQ (portOn (engine->rig, row.dir, row.name), row.on);
        EXPECT_EQ (engine->rig.getChildWithName (keys::PORTS).getNumChildren(), entries + (row.added ? 1 : 0));
        const auto p = portEntry (engine->rig, row.dir, row.name);
        // Each entry, new or existing, must hold its properties in this order.
        const juce::Identifier order[] { keys::dir, keys::name, keys::on, keys::clock };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (p.getPropertyName (i), order[i]);

        if (row.added)
        {
            // Undo removes the entry this row added; redo puts it back so later rows see it.
            engine->undo.undo();
            EXPECT_FALSE (portEntry (engine->rig, row.dir, row.name).isValid());
            engine->undo.redo();
        }
    }
}

TEST_F (PortEdits, FindOrAddPortAppendsAnEntryThatMeansWhatTheMissingOneMeant)
{
    auto ports = engine->rig.getChildWithName (keys::PORTS);
    // The in entry is created on, and the out entry off with its clock off, which are the values a
    // missing entry reads as.
    const auto in = findOrAddPort (ports, "in", "A", &engine->undo);
    const auto out = findOrAddPort (ports, "out", "A", nullptr);
    EXPECT_TRUE ((bool) in[keys::on]);
    EXPECT_FALSE ((bool) out[keys::on]);
    EXPECT_FALSE ((bool) out[keys::clock]);
    // A second call finds the existing entry instead of appending, so there are still two
    // children.
    EXPECT_EQ (findOrAddPort (ports, "in", "A", &engine->undo), in);
    EXPECT_EQ (ports.getNumChildren(), 2);
    // The in entry was added through the undo manager, so there is something to undo.
    EXPECT_TRUE (engine->undo.canUndo());
    // An invalid ports tree gives an invalid result.
    EXPECT_FALSE (findOrAddPort ({}, "in", "A", nullptr).isValid());
}

TEST_F (PortEdits, ClockLookaheadAndLatenessAreNamedAfterWhatWasAsked)
{
    struct Row
    {
        const char* what;
        std::function<void (Engine&)> edit;
        std::function<juce::var (Engine&)> stored;
        juce::var expected;
        const char* label;
    };
    auto follow = [] (Engine& e) { return e.rig[keys::follow]; };
    auto lookahead = [] (Engine& e) { return e.rig[keys::lookahead]; };
    auto late = [] (Engine& e) { return portEntry (e.rig, "out", "Drum Box")[keys::late]; };
    // Labels report the value asked for while the stored value is clamped, lookahead to 0..200 and
    // lateness to 0..250. Lookahead labels round half to even, so 12.5 shows 12 and 13.5 shows 14.
    // Lateness labels show one decimal, so 7.26 shows 7.3.
    const std::vector<Row> rows {
        { "follow a port", [] (Engine& e) { e.followClock ("Drum Box"); }, follow, "Drum Box",
          "CLOCK: FOLLOW Drum Box" },
        { "own clock", [] (Engine& e) { e.followClock ({}); }, follow, "", "CLOCK: THE RIG'S OWN" },
        { "lookahead high", [] (Engine& e) { e.setLookahead (250.0); }, lookahead, 200.0, "LOOKAHEAD 250 ms" },
        { "lookahead half to even", [] (Engine& e) { e.setLookahead (12.5); }, lookahead, 12.5, "LOOKAHEAD 12 ms" },
        { "lookahead half to even, up", [] (Engine& e) { e.setLookahead (13.5); }, lookahead, 13.5, "LOOKAHEAD 14 ms" },
        { "lookahead low", [] (Engine& e) { e.setLookahead (-5.0); }, lookahead, 0.0, "LOOKAHEAD -5 ms" },
        { "late high", [] (Engine& e) { e.setPortLate ("Drum Box", 300.0); }, late, 250.0, "Drum Box LATE 300.0 ms" },
        { "late whole", [] (Engine& e) { e.setPortLate ("Drum Box", 12.0); }, late, 12.0, "Drum Box LATE 12.0 ms" },
        { "late rounded", [] (Engine& e) { e.setPortLate ("Drum Box", 7.26); }, late, 7.26, "Drum Box LATE 7.3 ms" },
        { "late low", [] (Engine& e) { e.setPortLate ("Drum Box", -1.0); }, late, 0.0, "Drum Box LATE -1.0 ms" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto before = stepCount();
        row.edit (*engine);
        const auto v = row.stored (*engine);
        // Comparing both the text and whether the value is a double requires numbers to be stored
        // as doubles, not text.
        EXPECT_EQ (v.toString(), row.expected.toString());
        EXPECT_EQ (v.isDouble(), row.expected.isDouble());
        EXPECT_EQ (stepCount(), before + 1);
        EXPECT_EQ (lastStep(), row.label);
    }
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (PortEdits, LatenessGoesToTheOutputEntryWhichStaysWhenUndone)
{
    engine->setPortOn ("in", "Drum Box", false);
    // Lateness belongs to the output entry, so this creates an "out" entry for Drum Box and leaves
    // the "in" entry without late.
    engine->setPortLate ("Drum Box", 8.0);
    EXPECT_EQ (portLate (engine->rig, "Drum Box"), 8.0);
    const auto in = portEntry (engine->rig, "in", "Drum Box");
    EXPECT_FALSE (in.hasProperty (keys::late));
    EXPECT_FALSE ((bool) in[keys::on]);

    // Undo removes the late value, but the out entry stays and reads as off with its clock off.
    engine->undo.undo();
    const auto out = portEntry (engine->rig, "out", "Drum Box");
    ASSERT_TRUE (out.isValid());
    EXPECT_FALSE ((bool) out[keys::on]);
    EXPECT_FALSE ((bool) out[keys::clock]);
    EXPECT_FALSE (out.hasProperty (keys::late));
    // After the undo, only the setPortOn step remains.
    EXPECT_EQ (steps(), juce::StringArray ("MIDI IN Drum Box OFF"));
}

TEST_F (PortEdits, AnEditThatChangesNothingOpensNoStep)
{
    engine->setLookahead (10.0);
    engine->setPortLate ("A", 5.0);
    engine->followClock ("A");
    engine->setPortOn ("in", "A", false);
    const auto before = steps();

    // Repeating each edit with the value it already set, plus a NaN lookahead, must add no step.
    engine->setLookahead (10.0);
    engine->setPortLate ("A", 5.0);
    engine->followClock ("A");
    engine->setPortOn ("in", "A", false);
    engine->setLookahead (std::numeric_limits<double>::quiet_NaN());
    engine->rig.setProperty (keys::name, "RENAMED", &engine->undo); // joins the step before
    EXPECT_EQ (steps(), before);
}
