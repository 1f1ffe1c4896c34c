/*
 * Tests addProduct. It turns a product entry into a field plus, depending on the product's kind,
 * the gates that make it sound, all in one "ADD" step. The fixture adds "ZUNO MUTO", an effect
 * with no outputs. gatesOf lists the gates as text, showing the new field's id as "new" so rows
 * can be written before the id exists. returnFields is tested too.
 */
#include "rig/EditFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class ProductEdits : public EditFixture
{
protected:
    ProductEdits()
    {
        // An effect with outs set to 0, so the table can show that an effect without outputs gets
        // no audio gate.
        auto silentEffect = effect ("ZUNO MUTO");
        silentEffect.outs = 0;
        maker.add (silentEffect);
    }

    // Each gate of the rig as kind + " " + src + " > " + dst, with the new field's id as "new".
    juce::StringArray gatesOf (const juce::String& uid) const
    {
        // Every gate in the rig is listed, not only the gates that touch the new field.
        juce::StringArray list;
        for (const auto& g : engine->rig.getChildWithName (keys::GATES))
            list.add ((g[keys::kind].toString() + " " + g[keys::src].toString() + " > " + g[keys::dst].toString())
                          .replace ("field:" + uid, "new"));
        return list;
    }
};
} // namespace

TEST_F (ProductEdits, AProductBecomesAFieldWithTheGatesThatMakeItSound)
{
    struct Row
    {
        const char* what;
        const char* product;
        std::function<void()> before;
        juce::StringArray gates;
    };
    // Effects and instruments get an audio gate to out:1. The first instrument also gets a MIDI
    // gate from every MIDI in, unless a gate from every MIDI in already exists, as in the last
    // row. MIDI products and effects without outputs get no gates.
    const std::vector<Row> rows {
        { "effect", "ZUNO SIVO", {}, { "audio new > out:1" } },
        { "first instrument", "ZUNO RUMA", {}, { "audio new > out:1", "midi midiin:all > new" } },
        { "MIDI product", "ZUNO FEVA", {}, {} },
        { "effect without outputs", "ZUNO MUTO", {}, {} },
        { "instrument when every MIDI in already goes somewhere",
          "ZUNO RUMA",
          [this] { addGate (midiKind, everyMidiIn, "midiout:X"); },
          { "midi midiin:all > midiout:X", "audio new > out:1" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // Fields and gates are cleared without undo, and then the history is cleared, so each row
        // starts from an empty rig with no steps.
        engine->rig.getChildWithName (keys::FIELDS).removeAllChildren (nullptr);
        engine->rig.getChildWithName (keys::GATES).removeAllChildren (nullptr);
        engine->undo.clearUndoHistory();
        if (row.before)
            row.before();
        const auto gatesBefore = gateCount();

        const auto uid = engine->addProduct (entry (row.product));
        EXPECT_EQ (steps(), juce::StringArray ("ADD " + shortName (row.product)));
        EXPECT_EQ (gatesOf (uid), row.gates);
        // Every gate, old or new, must be on with an amount of 1.
        for (const auto& g : engine->rig.getChildWithName (keys::GATES))
            EXPECT_TRUE ((bool) g[keys::on] && (double) g[keys::amount] == 1.0);

        const auto added = field (uid);
        const juce::Identifier order[] { keys::uid, keys::product, keys::format, keys::kind, keys::on, keys::level };
        // The new field holds exactly these six properties, in this order.
        ASSERT_EQ (added.getNumProperties(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (added.getPropertyName (i), order[i]);
        EXPECT_EQ (added[keys::product].toString(), row.product);
        EXPECT_EQ (added[keys::format].toString(), "VST3");
        EXPECT_TRUE (added[keys::level].isDouble());

        // Undo removes the field and every gate it added; redo restores the same gates.
        engine->undo.undo();
        EXPECT_FALSE (field (uid).isValid());
        EXPECT_EQ (gateCount(), gatesBefore);
        engine->undo.redo();
        EXPECT_EQ (gatesOf (uid), row.gates);
    }
    EXPECT_TRUE (statuses.isEmpty());
}

TEST_F (ProductEdits, OnlyTheFirstInstrumentIsFedByEveryMidiIn)
{
    const auto first = engine->addProduct (entry ("ZUNO RUMA"));
    // The first instrument's MIDI gate is closed rather than removed, so every MIDI in still
    // counts as going somewhere and the second instrument gets only an audio gate.
    engine->setGateOpen (findGateBetween (engine->rig, GateKind::midi, everyMidiIn, "field:" + first)[keys::uid],
                         false);
    const auto second = engine->addProduct (entry ("ZUNO RUMA"));
    EXPECT_NE (first, second);
    const juce::StringArray expected { "audio field:" + first + " > out:1", "midi midiin:all > field:" + first,
                                       "audio new > out:1" };
    EXPECT_EQ (gatesOf (second), expected);
    EXPECT_EQ (steps(), juce::StringArray ({ "ADD RUMA", "CLOSE EVERY MIDI IN > RUMA", "ADD RUMA" }));
}

TEST_F (ProductEdits, InsideACompoundEditTheAdditionJoinsTheOpenStep)
{
    {
        UndoSteps::Scope outer (engine->steps, "ADD AFTER");
        engine->addProduct (entry ("ZUNO SIVO"));
        engine->addProduct (entry ("ZUNO RUMA"));
    }
    EXPECT_EQ (steps(), juce::StringArray ("ADD AFTER"));
    engine->undo.undo();
    // One undo removes both products and all their gates.
    EXPECT_EQ (engine->rig.getChildWithName (keys::FIELDS).getNumChildren(), 0);
    EXPECT_EQ (gateCount(), 0);
}

TEST_F (ProductEdits, ReturnFieldsAreListedInRigOrder)
{
    EXPECT_TRUE (returnFields (engine->rig).isEmpty());
    // A bare rig tree with no children also gives an empty list.
    EXPECT_TRUE (returnFields (juce::ValueTree (keys::RIG)).isEmpty());
    juce::StringArray uids;
    for (int i = 0; i < 5; ++i)
        uids.add (addField ("ZUNO SIVO", effectKind));
    field (uids[1]).setProperty (keys::ret, true, nullptr);
    // The text "1" counts as true, while false or an absent flag does not.
    field (uids[3]).setProperty (keys::ret, "1", nullptr); // as a file holds it
    field (uids[4]).setProperty (keys::ret, false, nullptr);
    const juce::StringArray returns { uids[1], uids[3] };
    // Only flagged fields are returned, in the order they sit in the rig.
    EXPECT_EQ (returnFields (engine->rig), returns);
}
