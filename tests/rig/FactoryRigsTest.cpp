/*
 * Checks the built-in factory rigs against a table written out here. factory::rigs must return the
 * same six entries in order on every call, each with an uppercase one-line description and its
 * field products. Building each entry against a full catalog or an empty one must give a tree
 * exactly as its table row says, including property order and value types. Every build must give
 * fresh uids, and the addField, addGate and markReturn helpers must only touch what they are
 * given. In the table, the gate ends "A" to "D" stand for the rig's fields in order, and expectRow
 * maps them to real field ids.
 */
#include "fakes/FakeMaker.h"
#include "model/FactoryRigs.h"
#include "model/RigModel.h"

#include <gtest/gtest.h>
#include <set>

using namespace zuno::brenola;
using zuno::brenola::test::FakeMaker;
using zuno::brenola::test::FakeSpec;

namespace
{
// A catalog entry with only a name and a kind set.
FakeSpec product (const char* name, const char* kind)
{
    FakeSpec s;
    s.name = name;
    s.kind = kind;
    return s;
}

// Every product the factory rigs use, as the catalog would list them.
FakeMaker fullCatalog()
{
    // Eight products, covering every product the table's rows use.
    return FakeMaker ({ product ("ZUNO VELDAN", "INSTRUMENT"), product ("ZUNO SIVO", "EFFECT"),
                        product ("ZUNO FEVA", "MIDI"), product ("ZUNO RUMA", "INSTRUMENT"),
                        product ("ZUNO QUINTARO", "EFFECT"), product ("ZUNO TOMRIX", "INSTRUMENT"),
                        product ("ZUNO SOLVIN", "EFFECT"), product ("ZUNO KOLMER", "EFFECT") });
}

// Level is compared exactly, so it must be the double the factory stores.
struct FieldRow
{
    const char* product;
    const char* kind;
    double level;
};

// An end longer than one character, such as "out:1" or "midiin:all", is compared as written.
struct GateRow
{
    const char* kind;
    const char* src; // "A" to "D" name the rig's fields
    const char* dst;
    double amount;
};

// The field at returnField is the only one expected to carry "ret".
struct RigRow
{
    const char* name;
    double tempo;
    std::vector<FieldRow> fields;
    std::vector<GateRow> gates;
    int returnField; // -1: none
};

// Written as the doubles these single-precision values widen to, matching how the helper test
// compares a level against (double) 0.35f, so exact comparisons hold.
const double f06 = 0.6000000238418579, f035 = 0.3499999940395355;

// A function-local static, so the rows are built once on first use and shared by every test.
const std::vector<RigRow>& table()
{
    // In AGUA PRIMERA, the gate from "A" to "B" at f035 sends the VELDAN field into the SIVO
    // field, and returnField 1 marks that SIVO field as the return.
    static const std::vector<RigRow> rows {
        { "AGUA PRIMERA",
          112,
          { { "ZUNO VELDAN", "INSTRUMENT", f06 }, { "ZUNO SIVO", "EFFECT", 1.0 } },
          { { "audio", "A", "out:1", 1.0 }, { "audio", "A", "B", f035 }, { "audio", "B", "out:1", 1.0 } },
          1 },
        { "CAMPANARIO",
          96,
          { { "ZUNO FEVA", "MIDI", 1.0 }, { "ZUNO RUMA", "INSTRUMENT", 1.0 }, { "ZUNO QUINTARO", "EFFECT", 1.0 } },
          { { "midi", "midiin:all", "A", 1.0 },
            { "midi", "A", "B", 1.0 },
            { "audio", "B", "C", 1.0 },
            { "audio", "C", "out:1", 1.0 } },
          -1 },
        { "EL RIO",
          120,
          { { "ZUNO SIVO", "EFFECT", 1.0 } },
          { { "audio", "in:1", "A", 1.0 }, { "audio", "A", "out:1", 1.0 } },
          -1 },
        { "NOCHE LARGA",
          72,
          { { "ZUNO TOMRIX", "INSTRUMENT", 1.0 },
            { "ZUNO SIVO", "EFFECT", 1.0 },
            { "ZUNO QUINTARO", "EFFECT", 1.0 },
            { "ZUNO SOLVIN", "EFFECT", 1.0 } },
          { { "midi", "midiin:all", "A", 1.0 },
            { "audio", "A", "B", 1.0 },
            { "audio", "B", "C", 1.0 },
            { "audio", "C", "D", 1.0 },
            { "audio", "D", "out:1", 1.0 } },
          -1 },
        { "DOS BUEYES",
          124,
          { { "ZUNO VELDAN", "INSTRUMENT", f06 }, { "ZUNO RUMA", "INSTRUMENT", f06 } },
          { { "audio", "A", "out:1", 1.0 }, { "midi", "midiin:all", "B", 1.0 }, { "audio", "B", "out:1", 1.0 } },
          -1 },
        { "TIERRA Y SAL",
          128,
          { { "ZUNO VELDAN", "INSTRUMENT", f06 }, { "ZUNO KOLMER", "EFFECT", 1.0 }, { "ZUNO SIVO", "EFFECT", 1.0 } },
          { { "audio", "A", "B", 1.0 },
            { "audio", "B", "out:1", 1.0 },
            { "audio", "B", "C", 0.25 },
            { "audio", "C", "out:1", 1.0 } },
          2 },
    };
    return rows;
}

// Keeps the stored order, so comparisons against a list check order as well as membership.
juce::StringArray propertyNames (const juce::ValueTree& node)
{
    juce::StringArray names;
    for (int i = 0; i < node.getNumProperties(); ++i)
        names.add (node.getPropertyName (i).toString());
    return names;
}

// The tree of one row against the table.
void expectRow (const juce::ValueTree& rig, const RigRow& row)
{
    // Labels any failure with the rig's name, since the tests loop over all rows.
    SCOPED_TRACE (row.name);
    // Exactly these four properties in this order, with follow empty and version 1.
    EXPECT_EQ (propertyNames (rig), juce::StringArray ({ "name", "tempo", "follow", "version" }));
    EXPECT_EQ (rig[keys::name].toString(), row.name);
    EXPECT_TRUE (rig[keys::tempo].isDouble());
    EXPECT_EQ ((double) rig[keys::tempo], row.tempo);
    EXPECT_EQ (rig[keys::follow].toString(), "");
    EXPECT_EQ ((int) rig[keys::version], 1);

    // Four children: PORTS and LEARN must be empty, while FIELDS and GATES are checked below.
    ASSERT_EQ (rig.getNumChildren(), 4);
    EXPECT_EQ (rig.getChildWithName (keys::PORTS).getNumChildren(), 0);
    EXPECT_EQ (rig.getChildWithName (keys::LEARN).getNumChildren(), 0);

    const auto fields = rig.getChildWithName (keys::FIELDS);
    ASSERT_EQ (fields.getNumChildren(), (int) row.fields.size());
    juce::StringArray ids;
    for (int i = 0; i < fields.getNumChildren(); ++i)
    {
        const auto field = fields.getChild (i);
        const auto& expected = row.fields[(size_t) i];
        // Compares the loop index with returnField, so a value of -1 never matches.
        const bool isReturn = i == row.returnField;

        auto names = juce::StringArray ({ "uid", "product", "format", "kind", "on", "level" });
        if (isReturn)
            names.add ("ret");
        // "ret" is expected to come last, after the six standard properties.
        EXPECT_EQ (propertyNames (field), names);
        EXPECT_EQ (field[keys::uid].toString().length(), 10);
        EXPECT_EQ (field[keys::product].toString(), expected.product);
        EXPECT_EQ (field[keys::format].toString(), "VST3");
        EXPECT_EQ (field[keys::kind].toString(), expected.kind);
        EXPECT_TRUE (field[keys::on].isBool() && (bool) field[keys::on]);
        EXPECT_TRUE (field[keys::level].isDouble());
        EXPECT_EQ ((double) field[keys::level], expected.level);
        if (isReturn)
        {
            EXPECT_TRUE (field[keys::ret].isBool() && (bool) field[keys::ret]);
        }
        // Collected in field order, so "A" maps to the first field.
        ids.add ("field:" + field[keys::uid].toString());
    }

    // A one-letter name becomes ids[letter - 'A']; "B", for example, gives ids[1], the second
    // field's "field:" id.
    auto endpoint = [&ids] (const char* name) {
        const juce::String text (name);
        return text.length() == 1 ? ids[text[0] - 'A'] : text;
    };

    const auto gates = rig.getChildWithName (keys::GATES);
    ASSERT_EQ (gates.getNumChildren(), (int) row.gates.size());
    for (int i = 0; i < gates.getNumChildren(); ++i)
    {
        const auto gate = gates.getChild (i);
        const auto& expected = row.gates[(size_t) i];
        // Every gate is expected to carry all eight properties, with channel and transpose stored
        // as integers equal to 0.
        EXPECT_EQ (propertyNames (gate),
                   juce::StringArray ({ "uid", "kind", "src", "dst", "on", "amount", "channel", "transpose" }));
        EXPECT_EQ (gate[keys::uid].toString().length(), 10);
        EXPECT_EQ (gate[keys::kind].toString(), expected.kind);
        EXPECT_EQ (gate[keys::src].toString(), endpoint (expected.src));
        EXPECT_EQ (gate[keys::dst].toString(), endpoint (expected.dst));
        EXPECT_TRUE ((bool) gate[keys::on]);
        EXPECT_TRUE (gate[keys::amount].isDouble());
        EXPECT_EQ ((double) gate[keys::amount], expected.amount);
        EXPECT_TRUE (gate[keys::channel].isInt() && (int) gate[keys::channel] == 0);
        EXPECT_TRUE (gate[keys::transpose].isInt() && (int) gate[keys::transpose] == 0);
    }
}
} // namespace

// Taking the address twice shows both calls return the same list.
TEST (FactoryRigs, SixRowsInOrderBuiltOnce)
{
    const auto& rigs = factory::rigs();
    EXPECT_EQ (&rigs, &factory::rigs());
    ASSERT_EQ (rigs.size(), table().size());

    for (size_t i = 0; i < rigs.size(); ++i)
    {
        const auto& row = table()[i];
        EXPECT_EQ (rigs[i].name, row.name);
        EXPECT_TRUE (rigs[i].description.isNotEmpty());
        EXPECT_EQ (rigs[i].description, rigs[i].description.toUpperCase());
        EXPECT_FALSE (rigs[i].description.containsAnyOf ("\r\n"));

        juce::StringArray products;
        for (const auto& f : row.fields)
            products.add (f.product);
        // The products list must follow the row's fields, in the same order.
        EXPECT_EQ (rigs[i].products, products) << row.name;
    }
}

TEST (FactoryRigs, TreesAreAsTheTableSays)
{
    const auto catalog = fullCatalog();
    for (size_t i = 0; i < factory::rigs().size(); ++i)
        expectRow (factory::rigs()[i].build (catalog), table()[i]);
}

// Against an empty catalog the trees must still match the table, so an unknown product gets the
// kind given in the table.
TEST (FactoryRigs, AMissingProductStillGetsItsFieldWithTheFallbackKind)
{
    const FakeMaker empty;
    for (size_t i = 0; i < factory::rigs().size(); ++i)
        expectRow (factory::rigs()[i].build (empty), table()[i]);

    // What the catalog says wins over the fallback.
    const FakeMaker odd ({ product ("ZUNO SIVO", "INSTRUMENT") });
    // Index 2 is EL RIO, whose only field is ZUNO SIVO, an EFFECT in the table; this catalog lists
    // it as INSTRUMENT, and that kind must win.
    const auto rig = factory::rigs()[2].build (odd);
    EXPECT_EQ (rig.getChildWithName (keys::FIELDS).getChild (0)[keys::kind].toString(), "INSTRUMENT");
}

// Two rounds over all six rigs; the set is as large as the count only if no uid repeats within a
// build or across builds.
TEST (FactoryRigs, EveryBuildHasFreshUids)
{
    const auto catalog = fullCatalog();
    std::set<juce::String> uids;
    size_t expected = 0;
    for (int round = 0; round < 2; ++round)
        for (const auto& rig : factory::rigs())
        {
            const auto tree = rig.build (catalog);
            for (const auto& list : { keys::FIELDS, keys::GATES })
                for (const auto& node : tree.getChildWithName (list))
                {
                    uids.insert (node[keys::uid].toString());
                    ++expected;
                }
        }
    EXPECT_EQ (uids.size(), expected);
}

// With a catalog product the catalog's kind (EFFECT) overrides the given "MIDI"; with an unknown
// product the given kind stays.
TEST (FactoryRigs, HelpersAppendAndMarkOnlyWhatTheyAreGiven)
{
    const FakeMaker catalog ({ product ("ZUNO SIVO", "EFFECT") });
    auto rig = makeRig ("T");
    juce::String a, b;
    factory::addField (catalog, rig, a, "ZUNO SIVO", "MIDI", 0.35f);
    factory::addField (catalog, rig, b, "ZUNO NOWHERE", "MIDI", 1.25f);
    EXPECT_NE (a, b);
    EXPECT_EQ (findField (rig, a)[keys::kind].toString(), "EFFECT");
    EXPECT_EQ (findField (rig, b)[keys::kind].toString(), "MIDI");
    EXPECT_EQ ((double) findField (rig, a)[keys::level], (double) 0.35f);

    factory::addGate (rig, "audio", "field:" + a, "out:1", 0.4f);
    // The amount is stored as the widened single-precision value.
    EXPECT_EQ ((double) rig.getChildWithName (keys::GATES).getChild (0)[keys::amount], 0.4000000059604645);

    // An unknown uid changes nothing; afterwards only b has "ret", and a lacks the property
    // entirely.
    factory::markReturn (rig, "no such uid");
    factory::markReturn (rig, b);
    EXPECT_FALSE (findField (rig, a).hasProperty (keys::ret));
    EXPECT_TRUE ((bool) findField (rig, b)[keys::ret]);
}
