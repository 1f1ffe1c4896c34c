/*
 * Exercises the engine's rig files from a fixture engine: a file written, read into a second
 * engine and written again must match byte for byte and carry a parameter value across. Reading
 * must be one undo step named after the file. Broken or hostile files must either be refused,
 * leaving rig, current file and undo untouched, or load in a form that still renders finite,
 * bounded audio. Undoing and redoing a load must move each property it touched between its before
 * and loaded values, whatever was written outside the history in between. Every test works in a
 * scratch folder that TearDown deletes.
 */
#include "engine/EngineFixture.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// Adds a scratch folder to EngineFixture; the folder is not created up front, so writes must
// create the directories they need.
class EngineRigFile : public EngineFixture
{
protected:
    // Only supplies a unique path; the folder below is made from it, so folderName must stay
    // declared first for member initialisation order.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    // Recursive, so nested folders such as "Rigs" written by the tests go too.
    void TearDown() override { folder.deleteRecursively(); }

    // Creates the parent directory first, so names with a subfolder like "Rigs/load.brenola" work.
    juce::File fileWith (const juce::String& name, const juce::String& text)
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }
};
} // namespace

// The parameter is moved to 0.375 after the first render, so the written file must carry the
// product's state and not its initial value.
TEST_F (EngineRigFile, WriteReadWriteIsByteIdenticalAndTheSoundComesBack)
{
    prepare();
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    addGate (audioKind, "field:" + a, mainOut, 0.5);
    render();
    productOf (a)->getParameters()[0]->setValue (0.375f);

    // Neither this subfolder nor the scratch folder exists yet, and the write is still expected to
    // succeed.
    const auto first = folder.getChildFile ("Rigs/first.brenola");
    ASSERT_TRUE (engine->writeRigFile (first));
    EXPECT_EQ (engine->rigFile, first);

    // The second engine has its own maker and port hub that know only ZUNO RUMA, the one product
    // the file needs.
    FakeMaker otherMaker;
    otherMaker.add (instrument ("ZUNO RUMA"));
    FakePortHub otherHub;
    Engine other (otherMaker, otherHub);
    juce::String error;
    ASSERT_TRUE (other.readRigFile (first, error)) << error;
    auto* node = other.fieldNode (a);
    ASSERT_NE (node, nullptr);
    // Exact equality is meaningful here because 0.375 is exactly representable as a float.
    EXPECT_EQ (node->instance->getParameters()[0]->getValue(), 0.375f);

    const auto second = folder.getChildFile ("second.brenola");
    ASSERT_TRUE (other.writeRigFile (second));
    // The second engine writes what it read, so any difference in property order, number
    // formatting or dropped data would show up in the bytes.
    juce::MemoryBlock one, two;
    first.loadFileAsData (one);
    second.loadFileAsData (two);
    EXPECT_EQ (one, two);
}

TEST_F (EngineRigFile, ReadingIsOneStepNamedAfterTheFile)
{
    prepare();
    const auto before = addField ("ZUNO SIVO", effectKind);
    render();
    // The rig is named MINE but the file "My Set"; the step label must come from the file name,
    // uppercased and without its extension: "RIG MY SET".
    auto rig = makeRig ("MINE");
    const auto file = folder.getChildFile ("My Set.brenola");
    {
        FakePortHub h;
        FakeMaker m;
        Engine writer (m, h);
        writer.loadRig (rig, "X");
        ASSERT_TRUE (writer.writeRigFile (file));
    }

    juce::String error;
    ASSERT_TRUE (engine->readRigFile (file, error));
    EXPECT_EQ (undoStepLabel (engine->undo.getUndoDescription()), "RIG MY SET");
    EXPECT_EQ (engine->rig[keys::name].toString(), "MINE");
    EXPECT_EQ (engine->rigFile, file);
    // The load is a single step: one undo brings back the field added before it, checked after a
    // render.
    engine->undo.undo();
    render();
    EXPECT_NE (engine->fieldNode (before), nullptr);
}

// Each case must either be refused with "NOT A RIG FILE", leaving the rig, rigFile and the open
// transaction as they were, or load; either way four blocks rendered afterwards must be finite and
// within plus or minus 2.
TEST_F (EngineRigFile, HostileFilesAreRefusedOrTamedAndTheEngineKeepsPlaying)
{
    prepare();
    const auto a = addField ("ZUNO RUMA", instrumentKind);
    addGate (audioKind, "field:" + a, mainOut);
    render();
    // Its text must never reach the rig through the external entity case below.
    const auto sentinel = fileWith ("sentinel.txt", "SECRET");

    struct Case
    {
        const char* name;
        juce::String text;
        bool loads;
    };
    // The first six are refused: empty, not XML, a root other than RIG, an external entity, an
    // external DTD, and 5000 nested elements; the last two load despite non-finite numbers,
    // path-like names, a control character and an out-of-range pair.
    const Case cases[] {
        { "empty", "", false },
        { "not xml", "hello there", false },
        { "wrong root", "<SONG/>", false },
        { "dtd to a file",
          "<!DOCTYPE RIG [<!ENTITY x SYSTEM \"" + sentinel.getFullPathName() + "\">]><RIG name=\"&x;\"/>", false },
        { "dtd to /dev/zero", "<!DOCTYPE RIG SYSTEM \"/dev/zero\"><RIG/>", false },
        { "deep", juce::String::repeatedString ("<RIG>", 5000) + juce::String::repeatedString ("</RIG>", 5000), false },
        { "numbers",
          "<RIG tempo=\"nan\" masterLevel=\"inf\" lookahead=\"1e308\"><FIELDS><FIELD uid=\"f\" product=\"ZUNO RUMA\""
          " format=\"VST3\" kind=\"INSTRUMENT\" level=\"-inf\" pan=\"nan\" state=\"2000000000.x\" stateFormat=\"VST3\"/>"
          "</FIELDS><GATES><GATE uid=\"g\" kind=\"audio\" src=\"field:f\" dst=\"out:1\" on=\"1\" amount=\"1e9\"/></GATES></RIG>",
          true },
        { "hostile names",
          "<RIG name=\"../x\"><FIELDS><FIELD uid=\"CON\" product=\"../../etc/passwd\" kind=\"HARDWARE\""
          " hwPort=\"&#1;\" hwPair=\"99\"/></FIELDS></RIG>",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = fileWith (juce::String (c.name) + ".brenola", c.text);
        // Counts actions in the current transaction, so a refused read that added even one action
        // would fail.
        const auto steps = engine->undo.getNumActionsInCurrentTransaction();
        // A deep copy, so later changes to the live rig cannot alter the snapshot.
        const auto rigBefore = engine->rig.createCopy();
        const auto fileBefore = engine->rigFile;
        juce::String error;
        const auto loaded = engine->readRigFile (file, error);
        EXPECT_EQ (loaded, c.loads);
        if (! loaded)
        {
            EXPECT_EQ (error, "NOT A RIG FILE");
            EXPECT_TRUE (engine->rig.isEquivalentTo (rigBefore));
            EXPECT_EQ (engine->rigFile, fileBefore);
            EXPECT_EQ (engine->undo.getNumActionsInCurrentTransaction(), steps);
        }
        const auto out = render (4);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) <= 2.0f);
    }
    // Checked after every case has run, so no load left the sentinel's text anywhere in the rig.
    EXPECT_FALSE (engine->rig.toXmlString().contains ("SECRET"));
    // The nan tempo and the loads after it must not leave the clock away from 120.
    EXPECT_EQ ((double) engine->clock.tempo.load(), 120.0);
}

TEST_F (EngineRigFile, ALoadsStepGoesBackAndForthAsEveryStepDoesWhateverWasWrittenOutsideTheHistory)
{
    // Written outside the history while the load is undone: a followed tempo, the scene arrival,
    // a lookahead. Redone, the load sets what it set and removes what it removed; undone again,
    // each goes back to what it was before the load, as any edit's step does.
    struct Case
    {
        juce::Identifier key;
        juce::var before;  // the rig's before the load (void: none)
        juce::var loaded;  // the file's (void: none)
        juce::var outside; // written while the load is undone
    };
    // Worked cases: sceneBars is absent, loaded as "2", then written as 4.0; tempo is 100.0,
    // loaded as "140", then written as 90.0; lookahead is 5.0, absent from the file so the load
    // removes it, then written as 7.0.
    const Case cases[] = {
        { keys::sceneBars, {}, "2", 4.0 },
        { keys::tempo, 100.0, "140", 90.0 },
        { keys::lookahead, 5.0, {}, 7.0 },
    };
    // A void before value means the property stays unset.
    for (const auto& c : cases)
        if (! c.before.isVoid())
            engine->rig.setProperty (c.key, c.before, nullptr);
    // Leaves the load as the only step that undoOne and redoOne act on.
    engine->undo.clearUndoHistory();
    // Attribute values come back as strings, and equalsWithSameType below tells "140" from 140.0.
    const auto file = fileWith ("Rigs/load.brenola", R"(<RIG name="LOAD" sceneBars="2" tempo="140"/>)");
    juce::String error;
    ASSERT_TRUE (engine->readRigFile (file, error)) << error;
    // Returns void for an absent property, so absence compares equal to a void expectation.
    const auto value = [&] (const Case& c) {
        const auto* v = engine->rig.getPropertyPointer (c.key);
        return v != nullptr ? *v : juce::var();
    };

    // The outside writes pass no undo manager, so they add nothing to the history.
    engine->steps.undoOne();
    for (const auto& c : cases)
        engine->rig.setProperty (c.key, c.outside, nullptr);

    // The framework's checks (in a build that has them) say nothing.
    ::testing::internal::CaptureStderr();
    engine->steps.redoOne();
    // Any framework check that fired during the redo would have printed "Assertion" here.
    const auto said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ (said.find ("Assertion"), std::string::npos) << said;
    for (const auto& c : cases)
        EXPECT_TRUE (value (c).equalsWithSameType (c.loaded)) << c.key.toString() << " " << value (c).toString();

    // Undone again, tempo must be 100.0, lookahead 5.0 and sceneBars absent, not the values
    // written in between.
    engine->steps.undoOne();
    for (const auto& c : cases)
        EXPECT_TRUE (value (c).equalsWithSameType (c.before)) << c.key.toString() << " " << value (c).toString();
}
