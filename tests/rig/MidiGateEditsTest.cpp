/*
 * Tests the engine's MIDI gate settings edits on one MIDI gate that runs from every MIDI input to
 * an instrument field. The fixture adds the field, digs the gate and then clears the undo history.
 * The tests check three things. A written set of settings is clamped and put in order. Each write
 * is one undo step, carrying either the requested name or the gate's default label. Writes that
 * change nothing leave no step.
 */
#include "rig/EditFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class MidiGateEdits : public EditFixture
{
protected:
    // Clearing the history after digging the gate means steps() and stepCount() see only each
    // test's own edits; without it the gate's creation would be counted as a step.
    MidiGateEdits()
    {
        ruma = addField ("ZUNO RUMA", instrumentKind);
        uid = engine->digGate (GateKind::midi, everyMidiIn, "field:" + ruma);
        engine->undo.clearUndoHistory();
    }
    juce::String ruma, uid;

    // Builds a GateShape field by field in declaration order so table rows stay compact; both
    // octave flags default to false.
    static GateShape shape (int channel, int channelOut, int transpose, int lowest, int highest, int velLow,
                            int velHigh, int velFixed, bool octDown = false, bool octUp = false)
    {
        return { channel, channelOut, transpose, lowest, highest, velLow, velHigh, velFixed, octDown, octUp };
    }
};
} // namespace

TEST_F (MidiGateEdits, AFreshGateAndAnUnknownOnePassEverything)
{
    // A gate with no settings written and a uid that matches no gate both read back as the default
    // GateShape.
    EXPECT_EQ (gateShape (engine->rig, uid), GateShape());
    EXPECT_EQ (gateShape (engine->rig, "nothere"), GateShape());
}

TEST_F (MidiGateEdits, TheWholeSetIsClampedAndPutInOrder)
{
    struct Row
    {
        const char* what;
        GateShape given, stored;
    };
    // Each row pairs a requested set with what gets stored: "windows upside down" turns notes
    // 100..20 into 20..100 and velocity 120..5 into 5..120, while "out of range" clamps channel 17
    // to 16, transpose 60 to 48, velocity low -1 to 1 and fixed velocity 130 to 127.
    const Row rows[] {
        { "as given", shape (3, 4, -12, 36, 72, 10, 100, 90, true, true),
          shape (3, 4, -12, 36, 72, 10, 100, 90, true, true) },
        { "windows upside down", shape (0, 0, 0, 100, 20, 120, 5, 0), shape (0, 0, 0, 20, 100, 5, 120, 0) },
        { "velocity window too wide", shape (0, 0, 0, 0, 127, 0, 200, 0), shape (0, 0, 0, 0, 127, 1, 127, 0) },
        { "out of range", shape (17, -2, 60, -5, 300, -1, 0, 130), shape (16, 0, 48, 0, 127, 1, 1, 127) },
        { "down low", shape (-1, 99, -49, 0, 0, 1, 1, -3), shape (0, 16, -48, 0, 0, 1, 1, 0) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // An empty step name makes the step take the gate's default label, checked below as "MIDI
        // EVERY MIDI IN > RUMA".
        engine->setGateShape (uid, row.given, {});
        EXPECT_EQ (gateShape (engine->rig, uid), row.stored);
        // Stored settings must keep their var types, int and bool, rather than becoming text.
        EXPECT_TRUE (gate (uid)[keys::lowest].isInt());
        EXPECT_TRUE (gate (uid)[keys::octUp].isBool());
        EXPECT_EQ (lastStep(), "MIDI EVERY MIDI IN > RUMA");
    }
    // Five rows give five steps because each row's stored set differs from the one stored before
    // it.
    EXPECT_EQ (stepCount(), 5);

    // Read back from the file's text, the settings are the same.
    const auto stored = gateShape (engine->rig, uid);
    // Round-tripping through XML checks that the settings survive as file text and read back
    // equal.
    const auto reread = juce::ValueTree::fromXml (*engine->rig.createXml());
    EXPECT_EQ (gateShape (reread, uid), stored);
}

TEST_F (MidiGateEdits, EachWriteIsOneStepNamedAsAsked)
{
    engine->setGateShape (uid, shape (2, 0, 0, 0, 127, 1, 127, 0), "SPLIT");
    EXPECT_EQ (steps(), juce::StringArray ("SPLIT"));
    engine->undo.undo();
    EXPECT_EQ (gateShape (engine->rig, uid), GateShape());
    EXPECT_FALSE (gate (uid).hasProperty (keys::lowest)); // undo takes every written setting back

    // This method clamps too: channel -1 is stored as 0 and transpose -49 as -48.
    engine->setGateChannelTranspose (uid, -1, -49);
    EXPECT_EQ ((int) gate (uid)[keys::channel], 0);
    EXPECT_EQ ((int) gate (uid)[keys::transpose], -48);
    engine->setGateChannelTranspose (uid, 5, 7);
    // This method takes no name, so both calls carry the gate's default label.
    EXPECT_EQ (steps(), juce::StringArray ({ "MIDI EVERY MIDI IN > RUMA", "MIDI EVERY MIDI IN > RUMA" }));
    // Undo goes back only to the first call's values, which shows that each call was its own step.
    engine->undo.undo();
    EXPECT_EQ ((int) gate (uid)[keys::channel], 0);
    EXPECT_EQ ((int) gate (uid)[keys::transpose], -48);

    // The whole set written with one setting changed writes that setting; the settings that
    // were absent stay absent (they read as their defaults).
    auto lower = gateShape (engine->rig, uid);
    // lower starts from the read-back values, where absent settings show their defaults.
    lower.lowest = 12;
    engine->setGateShape (uid, lower, "ALL OF IT");
    // After the undo one step remains, and this write adds exactly one more.
    EXPECT_EQ (stepCount(), 2);
    EXPECT_EQ (gateShape (engine->rig, uid), lower);
    // velHigh in lower equals its default, so it is not written.
    EXPECT_FALSE (gate (uid).hasProperty (keys::velHigh));

    // A call that changes nothing leaves no step, and no step name waiting for the next write.
    engine->setGateChannelTranspose (uid, 0, -48);
    engine->setGateShape (uid, gateShape (engine->rig, uid), "SAME");
    engine->setGateShape ("nothere", GateShape(), "NOTHING");
    engine->setGateChannelTranspose ("nothere", 1, 1);
    // A raw write through the undo manager adds no new labelled step, which shows that none of the
    // no-op calls above left its name pending.
    gate (uid).setProperty (keys::velFixed, 64, &engine->undo);
    EXPECT_EQ (steps(), juce::StringArray ({ "ALL OF IT", "MIDI EVERY MIDI IN > RUMA" }));
}
