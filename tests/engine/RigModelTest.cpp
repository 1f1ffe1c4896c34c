/*
 * Tests the rig model's free functions. These cover the empty rig made by makeRig, fixed key and
 * constant spellings, parsing of endpoint ids with their display labels, and lookups of fields and
 * gates in a rig tree. They also cover the product short name, generated uids, and undo step names
 * that carry a label together with a time. rigWithField builds a rig with one field, which the
 * label and lookup tests read.
 */
#include "model/RigModel.h"

#include <gtest/gtest.h>
#include <set>

using namespace zuno::brenola;

namespace
{
// Adds one FIELD with the given uid and product under the rig's FIELDS list. endpointLabel finds
// the product here, so "field:ab12" is labelled "VELDAN".
juce::ValueTree rigWithField (const juce::String& uid, const juce::String& product)
{
    auto rig = makeRig ("TEST");
    juce::ValueTree field (keys::FIELD);
    field.setProperty (keys::uid, uid, nullptr);
    field.setProperty (keys::product, product, nullptr);
    rig.getChildWithName (keys::FIELDS).appendChild (field, nullptr);
    return rig;
}
} // namespace

TEST (RigModel, MakeRigHasItsPropertiesAndListsInOrder)
{
    auto rig = makeRig ("NEW RIG");
    EXPECT_EQ (rig.getType(), keys::RIG);
    // Order is checked as well as presence: properties name, tempo, follow and version, then the
    // lists FIELDS, GATES, PORTS and LEARN, each empty.
    ASSERT_EQ (rig.getNumProperties(), 4);
    EXPECT_EQ (rig.getPropertyName (0), keys::name);
    EXPECT_EQ (rig.getPropertyName (1), keys::tempo);
    EXPECT_EQ (rig.getPropertyName (2), keys::follow);
    EXPECT_EQ (rig.getPropertyName (3), keys::version);
    EXPECT_EQ (rig[keys::name].toString(), "NEW RIG");
    // Tempo must be stored as a double, 120.0, and version as an int.
    EXPECT_TRUE (rig[keys::tempo].isDouble());
    EXPECT_EQ ((double) rig[keys::tempo], 120.0);
    EXPECT_TRUE (rig[keys::version].isInt());
    ASSERT_EQ (rig.getNumChildren(), 4);
    const juce::Identifier lists[] { keys::FIELDS, keys::GATES, keys::PORTS, keys::LEARN };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (rig.getChild (i).getType(), lists[i]);
        EXPECT_EQ (rig.getChild (i).getNumChildren(), 0);
    }
}

TEST (RigModel, KeysAndConstantsAreSpelledAsTheirText)
{
    EXPECT_EQ (keys::RIG.toString(), "RIG");
    EXPECT_EQ (keys::stateFormat.toString(), "stateFormat");
    EXPECT_EQ (keys::loop.toString(), "loop");
    EXPECT_EQ (mainOut, "out:1");
    EXPECT_EQ (everyMidiIn, "midiin:all");
    EXPECT_EQ (rigExtension, ".brenola");
    EXPECT_EQ (midiProductKind, "MIDI");
}

TEST (RigModel, EndpointsParseAndLabel)
{
    // Each row gives an endpoint id, the kind, name and pair parsed from it, and its label against
    // a rig holding field ab12.
    struct Case
    {
        const char* id;
        Endpoint::Kind kind;
        const char* name;
        int pair;
        const char* label;
    };
    // Audio pairs run from 1 to 16, and pair n is labelled with channels 2n-1 and 2n, e.g. in:3
    // gives INPUTS 5-6. out:1 is labelled MAIN OUT instead. Pair 0, 17, a negative, a non-number
    // or an overflowing number all give Kind::none with label "?". A leading space or trailing
    // letters still parse ("in: 3" and "in:3x" both give 3), but prefixes are case-sensitive. An
    // unknown field uid is labelled "?", ":side" gives Kind::side, and a MIDI name keeps
    // everything after the first colon.
    const Case cases[] {
        { "in:1", Endpoint::Kind::in, "", 1, "INPUTS 1-2" },
        { "in:2", Endpoint::Kind::in, "", 2, "INPUTS 3-4" },
        { "in:16", Endpoint::Kind::in, "", 16, "INPUTS 31-32" },
        { "out:16", Endpoint::Kind::out, "", 16, "OUTPUTS 31-32" },
        { "out:1", Endpoint::Kind::out, "", 1, "MAIN OUT" },
        { "out:2", Endpoint::Kind::out, "", 2, "OUTPUTS 3-4" },
        { "in:0", Endpoint::Kind::none, "", 0, "?" },
        { "in:17", Endpoint::Kind::none, "", 0, "?" },
        { "in:-1", Endpoint::Kind::none, "", 0, "?" },
        { "in:x", Endpoint::Kind::none, "", 0, "?" },
        { "out:99999999999999", Endpoint::Kind::none, "", 0, "?" },
        { "in: 3", Endpoint::Kind::in, "", 3, "INPUTS 5-6" },
        { "in:3x", Endpoint::Kind::in, "", 3, "INPUTS 5-6" },
        { "IN:3", Endpoint::Kind::none, "", 0, "?" },
        { "field:", Endpoint::Kind::field, "", 0, "?" },
        { "field:ab12", Endpoint::Kind::field, "ab12", 0, "VELDAN" },
        { "field:ab12:side", Endpoint::Kind::side, "ab12", 0, "VELDAN SIDE CHAIN" },
        { "field:zz99", Endpoint::Kind::field, "zz99", 0, "?" },
        { "field:zz99:side", Endpoint::Kind::side, "zz99", 0, "? SIDE CHAIN" },
        { "FIELD:ab12", Endpoint::Kind::none, "", 0, "?" },
        { "midiin:all", Endpoint::Kind::midiIn, "all", 0, "EVERY MIDI IN" },
        { "midiin:", Endpoint::Kind::midiIn, "", 0, "MIDI IN " },
        { "midiin:USB:Port 1", Endpoint::Kind::midiIn, "USB:Port 1", 0, "MIDI IN USB:Port 1" },
        { "midiout:Synth", Endpoint::Kind::midiOut, "Synth", 0, "MIDI OUT Synth" },
        { "", Endpoint::Kind::none, "", 0, "?" },
        { "elsewhere", Endpoint::Kind::none, "", 0, "?" },
    };

    const auto rig = rigWithField ("ab12", "ZUNO VELDAN");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto e = parseEndpoint (c.id);
        EXPECT_EQ (e.kind, c.kind);
        EXPECT_EQ (e.name, juce::String (c.name));
        EXPECT_EQ (e.pair, c.pair);
        EXPECT_EQ (endpointLabel (rig, c.id), juce::String (c.label));
    }
}

TEST (RigModel, LookupsFindExactlyAndShortNamesDropThePrefix)
{
    auto rig = rigWithField ("f1", "ZUNO SIVO");
    auto gates = rig.getChildWithName (keys::GATES);
    // Two gates join the same ends with different kinds, so findGateBetween has to tell them apart
    // by kind.
    for (auto [uid, kind] : { std::pair { "g1", "audio" }, std::pair { "g2", "midi" } })
    {
        juce::ValueTree g (keys::GATE);
        g.setProperty (keys::uid, uid, nullptr);
        g.setProperty (keys::kind, kind, nullptr);
        g.setProperty (keys::src, "field:f1", nullptr);
        g.setProperty (keys::dst, "out:1", nullptr);
        gates.appendChild (g, nullptr);
    }

    EXPECT_TRUE (findField (rig, "f1").isValid());
    // Uid lookup is exact and case-sensitive. A bare RIG with no FIELDS list gives an invalid
    // tree.
    EXPECT_FALSE (findField (rig, "F1").isValid());
    EXPECT_FALSE (findField (juce::ValueTree (keys::RIG), "f1").isValid());
    EXPECT_EQ (findGate (rig, "g2")[keys::kind].toString(), "midi");
    EXPECT_EQ (findGateBetween (rig, GateKind::audio, "field:f1", "out:1")[keys::uid].toString(), "g1");
    EXPECT_EQ (findGateBetween (rig, GateKind::midi, "field:f1", "out:1")[keys::uid].toString(), "g2");
    // Direction matters: swapped ends find nothing, and GateKind::none matches neither gate.
    EXPECT_FALSE (findGateBetween (rig, GateKind::audio, "out:1", "field:f1").isValid());
    EXPECT_FALSE (findGateBetween (rig, GateKind::none, "field:f1", "out:1").isValid());

    // Only the exact prefix "ZUNO " with its space is dropped; the prefix alone leaves "", while
    // other casing or a missing space leaves the name whole.
    EXPECT_EQ (shortName ("ZUNO SIVO"), "SIVO");
    EXPECT_EQ (shortName ("ZUNO "), "");
    EXPECT_EQ (shortName ("zuno SIVO"), "zuno SIVO");
    EXPECT_EQ (shortName ("ZUNOSIVO"), "ZUNOSIVO");
}

TEST (RigModel, UidsAreTenHexCharactersAndDoNotRepeat)
{
    std::set<juce::String> seen;
    auto previous = newUid();
    // Over 20000 draws, each uid is 10 lowercase hex characters and differs from the one before,
    // and the set at the end shows no repeat anywhere in the run.
    for (int i = 0; i < 20000; ++i)
    {
        const auto uid = newUid();
        ASSERT_EQ (uid.length(), 10);
        ASSERT_TRUE (uid.containsOnly ("0123456789abcdef")) << uid;
        ASSERT_NE (uid, previous);
        previous = uid;
        seen.insert (uid);
    }
    EXPECT_EQ (seen.size(), 20000u);
}

TEST (RigModel, UndoStepNamesCarryLabelAndTime)
{
    const auto before = juce::Time::currentTimeMillis();
    const auto name = undoStepName ("DIG VELDAN > MAIN OUT");
    const auto after = juce::Time::currentTimeMillis();

    // The name is the label, then character 0x1f, then decimal digits only. Since the separator
    // sits at the label's length, it is the first 0x1f in the name.
    ASSERT_EQ (name.indexOfChar (0x1f), juce::String ("DIG VELDAN > MAIN OUT").length());
    EXPECT_TRUE (
        name.fromFirstOccurrenceOf (juce::String::charToString (0x1f), false, false).containsOnly ("0123456789"));
    EXPECT_EQ (undoStepLabel (name), "DIG VELDAN > MAIN OUT");
    const auto t = undoStepTime (name).toMilliseconds();
    // The decoded time, in milliseconds, must lie between the clock readings taken just before and
    // after the call.
    EXPECT_GE (t, before);
    EXPECT_LE (t, after);
    // An empty label comes back as "CHANGE".
    EXPECT_EQ (undoStepLabel (undoStepName ("")), "CHANGE");
}
