/*
 * Checks that the rig's property schema means the same thing to every reader. The file reader
 * clamps numbers to each property's range and turns not-a-number into the fallback, and engine
 * edits clamp to those same bounds. An absent value plays, captures into a scene and sets a macro
 * knob as its fallback. The fixture builds the rig once per test; sanitized() puts a single value
 * through RigFile::sanitize in a fresh rig.
 */
#include "model/RigFile.h"
#include "nodes/FieldNode.h"
#include "rig/EditFixture.h"

#include <cmath>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// An instrument field sends into an effect field through an audio gate at 0.5, and "Port 1" is
// switched on so that port() finds a node to read back.
class RigSchema : public EditFixture
{
protected:
    RigSchema()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        sivo = addField ("ZUNO SIVO", effectKind);
        send = addGate (audioKind, "field:" + ruma, "field:" + sivo, 0.5);
        engine->setPortOn ("out", "Port 1", true);
        settle();
    }

    juce::ValueTree port() const
    {
        return engine->rig.getChildWithName (keys::PORTS).getChildWithProperty (keys::name, "Port 1");
    }

    juce::String ruma, sivo, send;
};

// A node of the property's type holding one value, put through the rig file's reader.
double sanitized (const Property& p, const juce::var& value)
{
    auto rig = makeRig ("T");
    // Rig-level properties are set on the rig node itself. Any other type gets a new child of that
    // type, so sanitize meets it where a file would hold it.
    auto node = p.type == keys::RIG ? rig : juce::ValueTree (p.type);
    if (node != rig)
        rig.appendChild (node, nullptr);
    for (const auto* keeps : rigSchema()) // the node is one the reader keeps (a scene's slot, ...)
        if (keeps->dropsNode && keeps->type == p.type)
            node.setProperty (keeps->key, keeps->lo, nullptr);
    node.setProperty (p.key, value, nullptr);
    RigFile::sanitize (rig);
    // This reads back through the same node handle, so the result is whatever sanitize left on
    // that node.
    return (double) node[p.key];
}
} // namespace

TEST_F (RigSchema, FilesKeepEveryNumberInItsRangeAndTakeItsDefaultForNotANumber)
{
    for (const auto* p : rigSchema())
    {
        // Flags have no numeric range. dropsNode properties are skipped because sanitized() itself
        // sets them.
        if (p->kind == Property::Kind::flag || p->dropsNode)
            continue;
        SCOPED_TRACE (p->type.toString() + " " + p->key.toString());
        // Asking 1000 beyond either end must land exactly on the bound: with lo = 0, the value
        // -1000 comes back as 0.
        EXPECT_EQ (sanitized (*p, p->lo - 1000.0), p->lo);
        EXPECT_EQ (sanitized (*p, p->hi + 1000.0), p->hi);
        // The fallback must itself lie inside the range, or a not-a-number value would be replaced
        // by an out-of-range one.
        EXPECT_TRUE (p->holds (p->fallback));
        // Only number properties are fed the text "nan"; other non-flag kinds stop after the range
        // checks.
        if (p->kind == Property::Kind::number)
        {
            EXPECT_EQ (sanitized (*p, "nan"), p->fallback);
        }
    }
}

TEST_F (RigSchema, EditsClampToTheSameRangesAsFiles)
{
    // Every integer setting of the shape gets the same value, so one setGateShape call moves
    // whichever of channel, lowest, velHigh and the rest the row checks.
    const auto shapeWith = [] (int value) {
        GateShape s;
        s.channel = s.channelOut = s.transpose = s.lowest = s.highest = s.velLow = s.velHigh = s.velFixed = value;
        return s;
    };
    // The node is a function rather than a stored tree, so each read fetches the node after the
    // edit has run.
    struct Row
    {
        const Property& property;
        std::function<void (double)> edit;
        std::function<juce::ValueTree()> node;
    };
    auto rigNode = [this] { return engine->rig; };
    auto fieldNode = [this] { return field (ruma); };
    auto gateNode = [this] { return gate (send); };
    const std::vector<Row> rows {
        { props::tempo, [this] (double v) { engine->setTempo (v); }, rigNode },
        { props::masterLevel, [this] (double v) { engine->setMasterLevel ((float) v); }, rigNode },
        { props::lookahead, [this] (double v) { engine->setLookahead (v); }, rigNode },
        { props::fieldLevel, [this] (double v) { engine->setFieldLevel (ruma, (float) v); }, fieldNode },
        { props::fieldPan, [this] (double v) { engine->setFieldPan (ruma, (float) v); }, fieldNode },
        { props::gateAmount, [this] (double v) { engine->setGateAmount (send, (float) v); }, gateNode },
        { props::portLate, [this] (double v) { engine->setPortLate ("Port 1", v); }, [this] { return port(); } },
        { props::macroValue, [this] (double v) { engine->macros.apply (1, (float) v); },
          [this] { return engine->macros.find (1, false); } },
        { props::gateChannel, [&, this] (double v) { engine->setGateShape (send, shapeWith ((int) v), {}); },
          gateNode },
        { props::gateChannelOut, [&, this] (double v) { engine->setGateShape (send, shapeWith ((int) v), {}); },
          gateNode },
        { props::gateTranspose, [this] (double v) { engine->setGateChannelTranspose (send, 0, (int) v); }, gateNode },
        { props::gateLowest, [&, this] (double v) { engine->setGateShape (send, shapeWith ((int) v), {}); }, gateNode },
        { props::gateVelHigh, [&, this] (double v) { engine->setGateShape (send, shapeWith ((int) v), {}); },
          gateNode },
        { props::gateVelFixed, [&, this] (double v) { engine->setGateShape (send, shapeWith ((int) v), {}); },
          gateNode },
    };
    for (const auto& row : rows)
    {
        const auto& p = row.property;
        SCOPED_TRACE (p.type.toString() + " " + p.key.toString());
        // Each row is asked -1000 and then 1000. What the node keeps must equal the bound and also
        // what the file reader makes of the same value, which ties edits and files together.
        for (const auto& [asked, kept] : { std::pair { -1000.0, p.lo }, std::pair { 1000.0, p.hi } })
        {
            row.edit (asked);
            EXPECT_EQ ((double) row.node()[p.key], kept);
            EXPECT_EQ ((double) row.node()[p.key], sanitized (p, asked));
        }
    }
}

TEST_F (RigSchema, AnAbsentValueIsWhatTheEnginePlaysForEveryReader)
{
    // A field and a gate as a hand-written file may hold them: nothing but their ends.
    for (const auto& key : { keys::on, keys::level, keys::pan })
        field (ruma).removeProperty (key, nullptr);
    for (const auto& key : { keys::on, keys::amount })
        gate (send).removeProperty (key, nullptr);
    engine->rig.removeProperty (keys::masterLevel, nullptr);
    settle();

    // What is heard: the field plays at full level in the middle; the gate is closed at 0.
    auto* node = engine->fieldNode (ruma);
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (node->on.load(), props::fieldOn.readFlag (field (ruma)));
    // With level and pan removed, the playing node must still get the schema's fallbacks.
    EXPECT_EQ (node->level.load(), (float) props::fieldLevel.fallback);
    EXPECT_EQ (node->pan.load(), (float) props::fieldPan.fallback);
    EXPECT_EQ (engine->gateStatus (send), "CLOSED  (ITS AMOUNT STAYS)");

    // A scene snapshot holds the same.
    const auto scene = engine->scenes.capture();
    const auto fv = scene.getChildWithProperty (keys::uid, ruma);
    const auto gv = scene.getChildWithProperty (keys::uid, send);
    EXPECT_EQ ((double) scene[keys::masterLevel], props::masterLevel.fallback);
    EXPECT_TRUE ((bool) fv[keys::on]);
    EXPECT_EQ ((double) fv[keys::level], props::fieldLevel.fallback);
    EXPECT_EQ ((double) fv[keys::pan], props::fieldPan.fallback);
    EXPECT_FALSE ((bool) gv[keys::on]);
    EXPECT_EQ ((double) gv[keys::amount], props::gateAmount.fallback);

    // A macro's knob starts from the same positions.
    EXPECT_EQ (engine->macros.positionOf ("field:" + ruma + ":level"), 1.0f / 1.25f);
    EXPECT_EQ (engine->macros.positionOf ("field:" + ruma + ":pan"), 0.5f);
    EXPECT_EQ (engine->macros.positionOf ("gate:" + send + ":amount"), 0.0f);
    EXPECT_EQ (engine->macros.positionOf ("master"), 1.0f / 1.25f);

    // And a MIDI gate's settings are its shape's defaults.
    EXPECT_EQ (GateShape::fromGate (juce::ValueTree (keys::GATE)), GateShape {});
}

// The send gate has lost its on and amount. Calling a scene stored from that state must not open
// it.
TEST_F (RigSchema, ArrivingAtASceneLeavesASilentGateSilent)
{
    prepare();
    // A second gate carries the effect field to the main output, so anything leaking through the
    // send would show in the render.
    const auto out = addGate (audioKind, "field:" + sivo, mainOut);
    gate (send).removeProperty (keys::on, nullptr);
    gate (send).removeProperty (keys::amount, nullptr);
    settle();
    EXPECT_EQ (render (4).getMagnitude (0, 512), 0.0f);

    engine->scenes.store (1);
    // A bar count of -1.0 makes the call arrive at once.
    engine->scenes.call (1, -1.0);

    EXPECT_FALSE ((bool) gate (send)[keys::on]);
    EXPECT_EQ ((double) gate (send)[keys::amount], 0.0);
    settle();
    EXPECT_EQ (render (4).getMagnitude (0, 512), 0.0f);
    // The output gate must survive the scene call unchanged in existence.
    EXPECT_TRUE (gate (out).isValid());
}
