/*
 * Tests how RigFile turns a rig tree into text and files and back again. Small helpers build
 * trees, make a throwaway folder per test and read raw file bytes. Each test then drives write,
 * read, readText, readData or toText and checks several things: a write, read and write cycle
 * gives identical bytes, and the text layout matches exactly. A failed write leaves the old file
 * in place. Malformed or oversized input is refused with the tree left untouched, while
 * out-of-range numbers, uids and entries are repaired or dropped on read. Nothing is shared
 * between tests except the temporary directory root, so they can run in any order.
 */
#include "model/RigFile.h"
#include "model/RigModel.h"
#include "model/StateText.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>

using namespace zuno::brenola;

namespace
{
// A folder of its own for each test, removed afterwards.
struct Folder
{
    Folder()
    {
        // A name no other test process can pick at the same moment (ctest runs them side by side).
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("brenola-rig-file-" + juce::Uuid().toString());
        dir.createDirectory();
    }
    // Removes the whole folder, including any files a test wrote into it; this runs even when an
    // ASSERT ends the test early, because the Folder lives on the test's stack.
    ~Folder() { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    juce::File dir;
};

// Loads the entire file into memory so that tests can compare two files byte for byte, or compare
// a file with the text toText returns.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Sets the properties in the order given, and that order matters: expectSameAsText compares
// properties by index, so a reordering by reader or writer would show up as a failure. The
// returned ValueTree refers to the appended child, so callers can hang further children under it,
// as with scenes and macros.
juce::ValueTree addChild (juce::ValueTree parent, const juce::Identifier& type,
                          std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    juce::ValueTree node (type);
    for (const auto& [key, value] : properties)
        node.setProperty (key, value, nullptr);
    parent.appendChild (node, nullptr);
    return node;
}

// A rig with every kind of node and property, names that need escaping, a product state and
// things the program does not know.
juce::ValueTree richRig()
{
    // The name mixes characters that XML must escape with quotes of both kinds, a non-ASCII
    // letter, a control byte, a tab and a newline, so the writer's escaping and the reader's
    // unescaping are both exercised on a single value.
    auto rig = makeRig (juce::String (juce::CharPointer_UTF8 ("NOCHE & DIA <2> \"LIVE\" 'A' \xc3\xa9\x01\t\n")));
    // A float widened to double has a long decimal text, so the round trip only passes if that
    // text is written and read back without rounding.
    rig.setProperty (keys::masterLevel, (double) 0.8f, nullptr);
    rig.setProperty (keys::lookahead, 12.5, nullptr);
    rig.setProperty (keys::sceneBars, 4.0, nullptr);
    // A property the program does not know must survive reading and writing unchanged.
    rig.setProperty ("futureThing", "kept", nullptr);

    // Makes 1000 bytes of binary product state. Each byte is the first byte of i's storage, which
    // on a little-endian machine is i modulo 256: 999 gives 231, the last byte the round-trip test
    // checks after decoding.
    juce::MemoryBlock state;
    for (int i = 0; i < 1000; ++i)
        state.append (&i, 1);

    // makeRig already provides FIELDS, GATES, PORTS and LEARN, as the expected text in the layout
    // test shows; SCENES and MACROS are added further down.
    auto fields = rig.getChildWithName (keys::FIELDS);
    addChild (fields, keys::FIELD,
              { { keys::uid, "0a1b2c3d4e" },
                { keys::product, "ZUNO SIVO" },
                { keys::format, "VST3" },
                { keys::kind, effectKind },
                { keys::on, true },
                { keys::level, (double) 0.6f },
                { keys::pan, (double) -0.25f },
                { keys::mute, false },
                { keys::solo, true },
                { keys::ret, true },
                { keys::state, StateText::encode (state) },
                { keys::stateFormat, "VST3" } });
    // A hardware field with an empty format and the hardware-only properties, so that empty values
    // and integers are covered as well as doubles.
    addChild (fields, keys::FIELD,
              { { keys::uid, "ffffffffff" },
                { keys::product, "MY BOX" },
                { keys::format, "" },
                { keys::kind, hardwareKind },
                { keys::on, false },
                { keys::level, 1.0 },
                { keys::hwPort, "USB MIDI 1" },
                { keys::hwChannel, 10 },
                { keys::hwPair, 2 },
                { keys::late, 7.25 } });

    auto gates = rig.getChildWithName (keys::GATES);
    // Gate sources and destinations refer to fields by the "field:" prefix plus the field's uid,
    // the same form the uid tests rely on when a field's uid is replaced.
    addChild (gates, keys::GATE,
              { { keys::uid, "1111111111" },
                { keys::kind, audioKind },
                { keys::src, "field:0a1b2c3d4e" },
                { keys::dst, mainOut },
                { keys::on, true },
                { keys::amount, (double) 0.4f },
                { keys::channel, 0 },
                { keys::transpose, 0 },
                { keys::loop, true } });
    // Every MIDI filter property is set, each to a value inside the range the reader clamps to, so
    // the read tree compares equal as text with this one.
    addChild (gates, keys::GATE,
              { { keys::uid, "2222222222" },
                { keys::kind, midiKind },
                { keys::src, everyMidiIn },
                { keys::dst, "field:ffffffffff" },
                { keys::on, false },
                { keys::amount, 1.0 },
                { keys::channel, 3 },
                { keys::transpose, -12 },
                { keys::channelOut, 5 },
                { keys::lowest, 20 },
                { keys::highest, 100 },
                { keys::velLow, 2 },
                { keys::velHigh, 120 },
                { keys::velFixed, 64 },
                { keys::octDown, true },
                { keys::octUp, false } });

    addChild (rig.getChildWithName (keys::PORTS), keys::PORT,
              { { keys::dir, "out" },
                { keys::name, "USB MIDI 1" },
                { keys::on, true },
                { keys::clock, true },
                { keys::late, 3.0 } });
    addChild (rig.getChildWithName (keys::LEARN), keys::LINK,
              { { keys::channel, 1 }, { keys::cc, 21 }, { keys::target, "tempo" } });

    // Slots 3 and 1 lie inside the ranges the reader keeps (scenes drop slots 0 and 9, macros drop
    // 100 and -1), so these nodes survive the round trip.
    auto scenes = addChild (rig, keys::SCENES, {});
    auto scene =
        addChild (scenes, keys::SCENE, { { keys::masterLevel, 1.0 }, { keys::slot, 3 }, { keys::name, "SCENE 3" } });
    addChild (scene, keys::FV,
              { { keys::uid, "0a1b2c3d4e" }, { keys::level, 0.5 }, { keys::pan, 0.0 }, { keys::on, true } });
    addChild (scene, keys::GV, { { keys::uid, "1111111111" }, { keys::amount, 1.0 }, { keys::on, true } });

    auto macros = addChild (rig, keys::MACROS, {});
    auto macro = addChild (macros, keys::MACRO, { { keys::slot, 1 }, { keys::name, "MACRO 1" }, { keys::value, 0.0 } });
    addChild (macro, keys::MAP, { { keys::target, "master" }, { keys::lo, 0.0 }, { keys::hi, (double) 0.7f } });

    // An unknown child node, which the reader must keep in place along with its properties.
    addChild (rig, "FUTURE", { { "x", 1 } });
    return rig;
}

// Two trees hold the same nodes in the same order with the same properties, compared as text.
void expectSameAsText (const juce::ValueTree& a, const juce::ValueTree& b)
{
    // ASSERT inside a void helper returns only from this call, so a mismatch in type or counts
    // stops the comparison of this subtree while the test itself runs on.
    ASSERT_EQ (a.getType(), b.getType());
    ASSERT_EQ (a.getNumProperties(), b.getNumProperties()) << a.getType().toString();
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto key = a.getPropertyName (i);
        EXPECT_EQ (key, b.getPropertyName (i));
        // Comparing through toString lets a double set in code match the string read back from the
        // file, as long as both have the same text.
        EXPECT_EQ (a[key].toString(), b[key].toString()) << key.toString();
    }
    ASSERT_EQ (a.getNumChildren(), b.getNumChildren());
    for (int i = 0; i < a.getNumChildren(); ++i)
        expectSameAsText (a.getChild (i), b.getChild (i));
}

// Reads rig text that must be accepted.
juce::ValueTree readRig (const juce::String& text)
{
    juce::ValueTree rig;
    juce::String error;
    // EXPECT rather than ASSERT, so a refused text still returns whatever tree is left, and the
    // caller's own checks then fail as well.
    EXPECT_TRUE (RigFile::readText (text, rig, error)) << text;
    EXPECT_TRUE (error.isEmpty());
    return rig;
}

juce::String withDeclaration (const juce::String& body)
{
    // The same declaration, blank line and CRLF line ends that the writer produces, so tests can
    // pass text laid out as a real file would be.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + body + "\r\n";
}

juce::String nested (int depth)
{
    // The depth counts RIG as level 1. For example, nested(3) gives <RIG><N><N></N></N></RIG>,
    // which is three levels.
    return "<RIG>" + juce::String::repeatedString ("<N>", depth - 1) + juce::String::repeatedString ("</N>", depth - 1)
           + "</RIG>";
}
} // namespace

TEST (RigFile, WriteReadWriteIsByteIdentical)
{
    Folder folder;
    const auto rig = richRig();
    const auto first = folder.file ("first.brenola");
    const auto second = folder.file ("second.brenola");

    ASSERT_TRUE (RigFile::write (rig, first));
    juce::ValueTree read;
    juce::String error;
    // Reading back must succeed; the error text is printed if it does not.
    ASSERT_TRUE (RigFile::read (first, read, error)) << error;

    // The same tree, every property now text.
    expectSameAsText (rig, read);
    // After a read every property is a string, tempo included, even though makeRig set it as a
    // number.
    EXPECT_TRUE (read[keys::tempo].isString());

    ASSERT_TRUE (RigFile::write (read, second));
    // Writing the tree that was read must give exactly the bytes of the first file, so formatting
    // is stable once the values have become text.
    EXPECT_EQ (bytesOf (first), bytesOf (second));
    // toText and write produce the same text, so the file holds nothing beyond what toText
    // returns.
    EXPECT_EQ (RigFile::toText (read), bytesOf (first).toString());

    juce::MemoryBlock state;
    // The encoded product state decodes back to the original 1000 bytes after passing through the
    // file.
    ASSERT_TRUE (StateText::decode (findField (read, "0a1b2c3d4e")[keys::state].toString(), state));
    EXPECT_EQ (state.getSize(), 1000u);
    EXPECT_EQ ((juce::uint8) state[999], (juce::uint8) 999);
}

TEST (RigFile, TextHasTheDeclarationCrLfLinesAndWrapsAfterSixtyColumns)
{
    auto rig = makeRig ("NEW RIG");
    addChild (rig.getChildWithName (keys::FIELDS), keys::FIELD,
              { { keys::uid, "0123456789" },
                { keys::product, "ZUNO SIVO" },
                { keys::format, "VST3" },
                { keys::kind, effectKind },
                { keys::on, true },
                { keys::level, 1.0 } });

    // Empty lists are written self-closed. The FIELD line breaks once its attributes pass sixty
    // columns, and the continuation is indented by 11 spaces, the width of "    <FIELD ", so it
    // lines up with the first attribute.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "\r\n"
        "<RIG name=\"NEW RIG\" tempo=\"120.0\" follow=\"\" version=\"1\">\r\n"
        "  <FIELDS>\r\n"
        "    <FIELD uid=\"0123456789\" product=\"ZUNO SIVO\" format=\"VST3\" kind=\"EFFECT\"\r\n"
        "           on=\"1\" level=\"1.0\"/>\r\n"
        "  </FIELDS>\r\n"
        "  <GATES/>\r\n"
        "  <PORTS/>\r\n"
        "  <LEARN/>\r\n"
        "</RIG>\r\n";
    EXPECT_EQ (RigFile::toText (rig), expected);

    Folder folder;
    ASSERT_TRUE (RigFile::write (rig, folder.file ("x.brenola")));
    // The file on disk holds exactly the text toText returns, declaration included.
    EXPECT_EQ (bytesOf (folder.file ("x.brenola")).toString(), expected);
}

TEST (RigFile, WritingCreatesTheFolderAndLeavesNoTemporaryFileBehind)
{
    Folder folder;
    // None of the intermediate folders exist yet, so write must create them.
    const auto target = folder.dir.getChildFile ("Hylex/ZUNO BRENOLA/Rigs/My Set.brenola");
    ASSERT_TRUE (RigFile::write (makeRig ("A"), target));
    // The second write replaces an existing file; the name read back afterwards must be "B".
    ASSERT_TRUE (RigFile::write (makeRig ("B"), target)); // over an existing file
    EXPECT_TRUE (target.existsAsFile());
    // One entry with hidden files ignored and one with them counted means no temporary file is
    // left beside the target, hidden or not.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               1);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    juce::ValueTree read;
    juce::String error;
    ASSERT_TRUE (RigFile::read (target, read, error));
    EXPECT_EQ (read[keys::name].toString(), "B");
}

TEST (RigFile, AFailedWriteKeepsThePreviousFile)
{
    Folder folder;

    const auto target = folder.file ("old.brenola");
    {
        juce::FileOutputStream out (target);
        ASSERT_TRUE (out.openedOk());
        // The old file is written directly, so that it exists before any RigFile::write is
        // attempted.
        out << RigFile::toText (makeRig ("OLD"));
    }
    const auto before = bytesOf (target);
    ASSERT_GT (before.getSize(), 0u);

    {
        // A disk with room for no more than the old file's first bytes.
        const zuno::brenola::test::FileSizeLimit limit (64);
        // The write must report failure when the disk runs out of room.
        EXPECT_FALSE (RigFile::write (richRig(), target));
    }
    // The old file must be byte for byte what it was, even though the failed write ran out of room
    // partway.
    EXPECT_EQ (bytesOf (target), before);

    // An invalid ValueTree is refused and the file is not touched.
    EXPECT_FALSE (RigFile::write (juce::ValueTree(), target)); // no tree
    EXPECT_EQ (bytesOf (target), before);

    // A folder in the file's place is not replaced.
    const auto taken = folder.file ("taken.brenola");
    // create() makes the folder "taken.brenola" with a file inside it, so a folder now stands
    // where the rig file should go.
    taken.getChildFile ("inside").create();
    EXPECT_FALSE (RigFile::write (makeRig ("NEW"), taken));
    // The folder and its contents are still there after the refused write.
    EXPECT_TRUE (taken.getChildFile ("inside").existsAsFile());

    // A folder that cannot be made (a file stands where it should be).
    EXPECT_FALSE (RigFile::write (makeRig ("NEW"), target.getChildFile ("sub.brenola")));

    // Only old.brenola and the taken.brenola folder remain, so none of the failed writes left
    // anything behind in the folder.
    EXPECT_EQ (folder.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST (RigFile, TheRootIsComparedIgnoringCaseAndBecomesRig)
{
    for (auto root : { "RIG", "rig", "Rig", "rIg" })
    {
        // Any casing of the root name is accepted, and the result always gets the type keys::RIG.
        const auto rig = readRig (juce::String ("<") + root + " name=\"LOW\"><FIELDS/></" + root + ">");
        EXPECT_EQ (rig.getType(), keys::RIG) << root;
        EXPECT_EQ (rig[keys::name].toString(), "LOW");
    }
}

TEST (RigFile, HostileFilesAreRefusedAndLeaveTheTreeAlone)
{
    // Builds a root with 129 empty attributes, a0 to a128, which must be refused.
    const juce::String attributes129 = [] {
        juce::String s ("<RIG");
        for (int i = 0; i < 129; ++i)
            s << " a" << i << "=\"\"";
        return s + "/>";
    }();
    // 60000 references, all well-formed, which must still be refused because of how many there
    // are.
    const juce::String manyReferences = "<RIG name=\"" + juce::String::repeatedString ("&amp;", 60000) + "\"/>";

    // Every case must be refused. The NUL and UTF-16 cases are built with explicit lengths, so
    // their zero bytes reach readData instead of ending the string.
    const std::pair<const char*, std::string> cases[] {
        { "empty", "" },
        { "blanks", "  \r\n " },
        { "plain text", "this is not a rig" },
        { "declaration only", "<?xml version=\"1.0\"?>" },
        { "unclosed root", "<RIG name=\"x\">" },
        { "cut off", "<RIG name=\"x" },
        { "end tag of another name", "<RIG></RIGS>" },
        { "unclosed child", "<RIG><FIELDS></RIG>" },
        { "another root", "<SONG tempo=\"120\"/>" },
        { "a longer root", "<RIGS/>" },
        { "a prefixed root", "<x:RIG/>" },
        { "two roots", "<RIG/><RIG/>" },
        { "text after the root", "<RIG/>more" },
        { "unquoted value", "<RIG tempo=120/>" },
        { "no blank between attributes", "<RIG a=\"1\"b=\"2\"/>" },
        { "angle bracket in a value", "<RIG name=\"<FIELD/>\"/>" },
        { "blank after the bracket", "< RIG/>" },
        { "unknown entity", "<RIG>&lol;</RIG>" },
        { "unknown entity in a value", "<RIG name=\"&lol;\"/>" },
        { "character zero", "<RIG name=\"&#0;\"/>" },
        { "surrogate", "<RIG name=\"&#xD800;\"/>" },
        { "beyond unicode", "<RIG name=\"&#x110000;\"/>" },
        { "endless number", "<RIG name=\"&#99999999999999999999;\"/>" },
        { "reference without digits", "<RIG name=\"&#;\"/>" },
        { "instruction inside", "<RIG><?x y?>text</RIG>" },
        { "document type", "<!DOCTYPE RIG><RIG/>" },
        { "internal entities",
          "<!DOCTYPE RIG [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><RIG name=\"&b;\"/>" },
        { "document type inside", "<RIG><!DOCTYPE x></RIG>" },
        { "unterminated comment", "<RIG><!-- </RIG>" },
        { "unterminated character data", "<RIG><![CDATA[ </RIG>" },
        { "invalid UTF-8", "<RIG name=\"\xff\"/>" },
        { "overlong UTF-8", "<RIG name=\"\xc0\xaf\"/>" },
        { "NUL byte", std::string ("<RIG name=\"a\0b\"/>", 17) },
        { "UTF-16", std::string ("\xff\xfe<\0R\0I\0G\0/\0>\0", 14) },
        { "129 attributes", attributes129.toStdString() },
        { "too many references", manyReferences.toStdString() },
        { "65 levels", nested (65).toStdString() },
    };

    for (const auto& [name, text] : cases)
    {
        auto rig = makeRig ("MINE");
        // before shares the same underlying tree as rig, while copy is a deep copy; together they
        // check that rig still refers to the same tree and that the tree's contents are unchanged.
        const auto before = rig;
        const auto copy = rig.createCopy();
        juce::String error;
        // readData takes raw bytes and a length, so inputs that are not valid UTF-8 text reach the
        // reader unaltered.
        EXPECT_FALSE (RigFile::readData (text.data(), text.size(), rig, error)) << name;
        EXPECT_EQ (error, "NOT A RIG FILE") << name;
        EXPECT_EQ (rig, before) << name;
        EXPECT_TRUE (rig.isEquivalentTo (copy)) << name;
    }
}

TEST (RigFile, DocumentTypesNeverReachTheFileSystem)
{
    Folder folder;
    const auto sentinel = folder.file ("sentinel.dtd");
    // The sentinel holds an entity definition; if a document type were followed, the secret entity
    // could resolve from it.
    sentinel.replaceWithText ("<!ENTITY secret \"LEAKED\">");
    const auto since = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10);
    // The access time is set ten seconds back, so any later read of the file would move it forward
    // past since plus one second.
    sentinel.setLastAccessTime (since);

    // /dev/zero is a file that never ends, so following it would also hang or exhaust memory.
    for (const auto& path : { sentinel.getFullPathName(), juce::String ("/dev/zero") })
    {
        const auto text = "<?xml version=\"1.0\"?>\n<!DOCTYPE RIG SYSTEM \"" + path + "\">\n<RIG name=\"&secret;\"/>";
        const auto file = folder.file ("doctype.brenola");
        file.replaceWithText (text);

        auto rig = makeRig ("MINE");
        juce::String error;
        EXPECT_FALSE (RigFile::read (file, rig, error)) << path;
        EXPECT_EQ (error, "NOT A RIG FILE");
        EXPECT_EQ (rig[keys::name].toString(), "MINE");
    }
    // Holds only if nothing opened the sentinel after its access time was set back.
    EXPECT_LT (sentinel.getLastAccessTime(), since + juce::RelativeTime::seconds (1));
}

TEST (RigFile, NestingIsCappedBeforeParsing)
{
    // A tree exactly maxDepth levels deep is accepted in full; the loop follows the first N child
    // down, with RIG counting as level 1.
    const auto deepest = readRig (nested (RigFile::maxDepth));
    int depth = 1;
    for (auto node = deepest; node.getNumChildren() > 0 && node.getChild (0).getType().toString() == "N";
         node = node.getChild (0))
        ++depth;
    EXPECT_EQ (depth, RigFile::maxDepth);

    const auto start = std::chrono::steady_clock::now();
    juce::ValueTree rig;
    juce::String error;
    // Far deeper nesting must be refused, and so must a million unclosed tags.
    EXPECT_FALSE (RigFile::readText (nested (100000), rig, error));
    EXPECT_FALSE (RigFile::readText ("<RIG>" + juce::String::repeatedString ("<a>", 1000000), rig, error));
    // Both refusals together must finish within 20 seconds.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (20));
}

TEST (RigFile, NumbersAreDefaultedWhenNotFiniteAndClampedWhenOutOfRange)
{
    struct Case
    {
        const char* path; // where the node sits, its own type last
        const char* key;
        const char* text;
        double expected; // NAN: the text stays as it was
    };

    // Worked examples of the read rules: tempo 20 becomes 30 and 1e300 becomes 300, while text
    // with no number defaults to 120. masterLevel 2 becomes 1.25, and sceneBars -7 becomes -1.
    // hwPair 4294967297, which is 2^32 plus 1, must clamp to 16. Values already in range, such as
    // tempo 128.5, stay as the exact original text.
    const Case cases[] {
        { "RIG", "tempo", "nan", 120.0 },
        { "RIG", "tempo", "inf", 120.0 },
        { "RIG", "tempo", "-inf", 120.0 },
        { "RIG", "tempo", "1e999", 300.0 }, // a number, only too large for a double: limited
        { "RIG", "tempo", "20", 30.0 },
        { "RIG", "tempo", "1e300", 300.0 },
        { "RIG", "tempo", "1e9992949967297", 300.0 }, // an exponent the framework cannot read
        { "RIG", "tempo", "fast", 120.0 },            // no number at all
        { "RIG", "tempo", "99.5 bpm", 99.5 },         // written again as the number every reader takes
        { "RIG", "tempo", "1.2e2", 120.0 },
        { "RIG", "tempo", "-2.5E-00009992949967297", 30.0 },
        { "RIG", "tempo", "128.5", NAN },
        { "RIG", "masterLevel", "2", 1.25 },
        { "RIG", "masterLevel", "NaN", 1.0 },
        { "RIG", "lookahead", "-5", 0.0 },
        { "RIG", "lookahead", "250", 200.0 },
        { "RIG", "sceneBars", "1e9", 8.0 },
        { "RIG", "sceneBars", "-7", -1.0 },
        { "RIG", "sceneBars", "4", NAN },
        { "RIG/FIELDS/FIELD", "level", "nan", 1.0 },
        { "RIG/FIELDS/FIELD", "level", "-0.5", 0.0 },
        { "RIG/FIELDS/FIELD", "level", "1.25", NAN },
        { "RIG/FIELDS/FIELD", "level", "0.800000011920929", NAN },
        { "RIG/FIELDS/FIELD", "pan", "3", 1.0 },
        { "RIG/FIELDS/FIELD", "pan", "-inf", 0.0 },
        { "RIG/FIELDS/FIELD", "late", "1000", 250.0 },
        { "RIG/FIELDS/FIELD", "late", "250.00000000001", 250.0 },
        { "RIG/FIELDS/FIELD", "late", "9999999999999", 250.0 },
        { "RIG/FIELDS/FIELD", "late", "249.99999999999", NAN },
        { "RIG/FIELDS/FIELD", "hwChannel", "17", 16.0 },
        { "RIG/FIELDS/FIELD", "hwChannel", "99999999999", 16.0 },
        { "RIG/FIELDS/FIELD", "hwPair", "0", 1.0 },
        { "RIG/FIELDS/FIELD", "hwPair", "4294967297", 16.0 }, // would wrap round to 1
        { "RIG/FIELDS/FIELD", "hwPair", "2", NAN },
        { "RIG/FIELDS/FIELD", "hwPair", "2.9", 2.0 }, // whole numbers are written plainly
        { "RIG/FIELDS/FIELD", "hwPair", "1e1", 10.0 },
        { "RIG/FIELDS/FIELD", "hwPair", " 3", 3.0 },
        { "RIG/FIELDS/FIELD", "hwChannel", "none", 0.0 },
        { "RIG/GATES/GATE", "amount", "nan", 0.0 },
        { "RIG/GATES/GATE", "amount", "1.5", 1.0 },
        { "RIG/GATES/GATE", "channel", "-3", 0.0 },
        { "RIG/GATES/GATE", "channelOut", "18", 16.0 },
        { "RIG/GATES/GATE", "transpose", "100", 48.0 },
        { "RIG/GATES/GATE", "transpose", "-48", NAN },
        { "RIG/GATES/GATE", "lowest", "-1", 0.0 },
        { "RIG/GATES/GATE", "highest", "300", 127.0 },
        { "RIG/GATES/GATE", "velLow", "0", 1.0 },
        { "RIG/GATES/GATE", "velHigh", "128", 127.0 },
        { "RIG/GATES/GATE", "velFixed", "-1", 0.0 },
        { "RIG/PORTS/PORT", "late", "nan", 0.0 },
        { "RIG/SCENES/SCENE", "masterLevel", "inf", 1.0 },
        { "RIG/SCENES/SCENE/FV", "level", "-1", 0.0 },
        { "RIG/SCENES/SCENE/FV", "pan", "nan", 0.0 },
        { "RIG/SCENES/SCENE/GV", "amount", "9", 1.0 },
        { "RIG/MACROS/MACRO", "value", "nan", 0.0 },
        { "RIG/MACROS/MACRO/MAP", "lo", "-1", 0.0 },
        { "RIG/MACROS/MACRO/MAP", "hi", "2", 1.0 },
    };

    for (const auto& c : cases)
    {
        // The node under test gets the property; scenes and macros get the slot they need.
        const auto types = juce::StringArray::fromTokens (c.path, "/", "");
        juce::String open, close;
        // For example, path "RIG/SCENES/SCENE/FV" with level -1 gives <RIG><SCENES><SCENE
        // slot="1"><FV level="-1"></FV></SCENE></SCENES></RIG>, because close is built by putting
        // each end tag in front of the previous ones.
        for (int i = 0; i < types.size(); ++i)
        {
            open << "<" << types[i];
            // Scenes and macros without a valid slot are dropped, so without slot 1 the node under
            // test would disappear.
            if (types[i] == "SCENE" || types[i] == "MACRO")
                open << " slot=\"1\"";
            if (i == types.size() - 1)
                open << " " << c.key << "=\"" << c.text << "\"";
            open << ">";
            close = "</" + types[i] + ">" + close;
        }

        auto node = readRig (open + close);
        // Walks down from the root, taking the first child of each type in the path; index 0 is
        // skipped because it is the root itself.
        for (int i = 1; i < types.size(); ++i)
            node = node.getChildWithName (types[i]);
        ASSERT_TRUE (node.isValid()) << c.path;

        const auto& value = node[c.key];
        // NAN means the reader must keep the original text, so the value is compared as a string;
        // otherwise it is compared as the number it converts to.
        if (std::isnan (c.expected))
            EXPECT_EQ (value, juce::var (c.text)) << c.path << " " << c.key << " " << c.text;
        else
            EXPECT_EQ ((double) value, c.expected) << c.path << " " << c.key << " " << c.text;
    }
}

TEST (RigFile, EveryFieldGetsAUidOfItsOwnAndGatesKeepTheFirstHolder)
{
    const auto rig = readRig ("<RIG><FIELDS>"
                              "<FIELD uid=\"aaaaaaaaaa\" product=\"FIRST\"/>"
                              "<FIELD product=\"NO UID\"/>"
                              "<FIELD uid=\"aaaaaaaaaa\" product=\"SECOND\"/>"
                              "<FIELD uid=\"\" product=\"EMPTY UID\"/>"
                              "<FIELD uid=\"bbbbbbbbbb\" product=\"OWN\"/>"
                              "</FIELDS><GATES>"
                              "<GATE uid=\"cccccccccc\" kind=\"audio\" src=\"field:aaaaaaaaaa\" dst=\"out:1\"/>"
                              "</GATES></RIG>");
    const auto fields = rig.getChildWithName (keys::FIELDS);
    // All five fields survive: the ones with a duplicate, missing or empty uid are kept and given
    // new uids, not removed.
    ASSERT_EQ (fields.getNumChildren(), 5);
    std::set<juce::String> uids;
    for (const auto& field : fields)
    {
        const auto uid = field[keys::uid].toString();
        // Each new uid has 10 lowercase hex characters, and none may take the uid of an existing
        // gate.
        EXPECT_EQ (uid.length(), 10) << field[keys::product].toString();
        EXPECT_TRUE (uid.containsOnly ("0123456789abcdef")) << uid;
        EXPECT_NE (uid, "cccccccccc");
        uids.insert (uid);
    }
    // Five different uids, so the second "aaaaaaaaaa" and the missing and empty ones each got a
    // uid of their own.
    EXPECT_EQ (uids.size(), 5u);
    EXPECT_EQ (fields.getChild (0)[keys::uid].toString(), "aaaaaaaaaa");
    EXPECT_EQ (fields.getChild (4)[keys::uid].toString(), "bbbbbbbbbb");
    EXPECT_EQ (findField (rig, "aaaaaaaaaa")[keys::product].toString(), "FIRST");
    // The gate still points at "aaaaaaaaaa", which stays with the first field holding it.
    EXPECT_EQ (rig.getChildWithName (keys::GATES).getChild (0)[keys::src].toString(), "field:aaaaaaaaaa");

    // Nothing is found by an empty uid, even in a tree that never went through a file.
    auto loose = makeRig ("LOOSE");
    loose.getChildWithName (keys::FIELDS).appendChild (juce::ValueTree (keys::FIELD), nullptr);
    // An empty uid never matches, even a FIELD that has no uid property at all.
    EXPECT_FALSE (findField (loose, "").isValid());
}

TEST (RigFile, LinksScenesAndMacrosOutsideTheirRangesAreDropped)
{
    const auto rig =
        readRig ("<RIG><LEARN>"
                 "<LINK channel=\"0\" cc=\"1\" target=\"a\"/>"
                 "<LINK channel=\"1\" cc=\"0\" target=\"keep 1\"/>"
                 "<LINK channel=\"17\" cc=\"1\" target=\"b\"/>"
                 "<LINK channel=\"4294967297\" cc=\"1\" target=\"c\"/>"
                 "<LINK channel=\"16\" cc=\"127\" target=\"keep 2\"/>"
                 "<LINK channel=\"2\" cc=\"128\" target=\"d\"/>"
                 "<LINK channel=\"2\" cc=\"-1\" target=\"e\"/>"
                 "<LINK cc=\"5\" target=\"f\"/>"
                 "<LINK channel=\"nan\" cc=\"5\" target=\"g\"/>"
                 "</LEARN>"
                 "<SCENES><SCENE slot=\"0\"/><SCENE slot=\"1\" name=\"keep\"/><SCENE slot=\"9\"/><SCENE/></SCENES>"
                 "<MACROS><MACRO slot=\"8\" name=\"keep\"/><MACRO slot=\"100\"/><MACRO slot=\"-1\"/></MACROS>"
                 "</RIG>");

    const auto learn = rig.getChildWithName (keys::LEARN);
    // Only channels 1 to 16 with cc 0 to 127 are kept. Channel 0 or 17, cc 128 or -1, a missing
    // channel and nan are all dropped, and so is 4294967297, which would be 1 if wrapped to 32
    // bits.
    ASSERT_EQ (learn.getNumChildren(), 2);
    EXPECT_EQ (learn.getChild (0)[keys::target].toString(), "keep 1");
    EXPECT_EQ (learn.getChild (1)[keys::target].toString(), "keep 2");

    const auto scenes = rig.getChildWithName (keys::SCENES);
    // Scene slots 0 and 9 and the scene without a slot are dropped, leaving only slot 1.
    ASSERT_EQ (scenes.getNumChildren(), 1);
    EXPECT_EQ (scenes.getChild (0)[keys::name].toString(), "keep");

    const auto macros = rig.getChildWithName (keys::MACROS);
    // Macro slot 8 is kept, while 100 and -1 are dropped.
    ASSERT_EQ (macros.getNumChildren(), 1);
    EXPECT_EQ (macros.getChild (0)[keys::name].toString(), "keep");
}

TEST (RigFile, ProductStatesThatAreNotStateTextAreDropped)
{
    juce::MemoryBlock good ("sound", 5);
    const juce::String goodText = StateText::encode (good);
    const auto rig = readRig ("<RIG><FIELDS>"
                              "<FIELD uid=\"a\" state=\"-1.x\" stateFormat=\"VST3\"/>"
                              "<FIELD uid=\"b\" state=\"2000000000.AAAA\"/>"
                              "<FIELD uid=\"c\" state=\"5.AB\"/>"
                              "<FIELD uid=\"d\" state=\""
                              + goodText
                              + "\"/>"
                                "<FIELD uid=\"e\" state=\"\"/>"
                                "</FIELDS></RIG>");

    // States that StateText does not accept are removed from fields a, b and c.
    for (auto uid : { "a", "b", "c" })
        EXPECT_FALSE (findField (rig, uid).hasProperty (keys::state)) << uid;
    // Dropping a bad state leaves the neighbouring stateFormat in place.
    EXPECT_EQ (findField (rig, "a")[keys::stateFormat].toString(), "VST3");
    EXPECT_EQ (findField (rig, "d")[keys::state].toString(), goodText);
    // An empty state is kept as an empty property rather than dropped.
    EXPECT_TRUE (findField (rig, "e").hasProperty (keys::state));
}

TEST (RigFile, HostileNamesStayPlainText)
{
    const juce::String names[] {
        "../x",
        "..\\..\\windows\\system32",
        "/etc/passwd",
        "CON",
        "NUL.brenola",
        "a\x01"
        "b\x1f"
        "c\x7f",
        "\r\n\t",
        "<&>\"'",
        juce::String (juce::CharPointer_UTF8 ("\xe6\xb0\xb4 \xf0\x9f\x8c\x8a")),
        "%s%n%x",
    };

    for (const auto& name : names)
    {
        // Each name is used as the rig name, as a field's uid and product, and as a port name, so
        // all of them are escaped and read back as data and never treated as paths or formats.
        auto rig = makeRig (name);
        addChild (rig.getChildWithName (keys::FIELDS), keys::FIELD, { { keys::uid, name }, { keys::product, name } });
        addChild (rig.getChildWithName (keys::PORTS), keys::PORT, { { keys::dir, "in" }, { keys::name, name } });

        const auto text = RigFile::toText (rig);
        const auto read = readRig (text);
        EXPECT_EQ (read[keys::name].toString(), name);
        EXPECT_EQ (read.getChildWithName (keys::FIELDS).getChild (0)[keys::product].toString(), name);
        EXPECT_EQ (read.getChildWithName (keys::PORTS).getChild (0)[keys::name].toString(), name);
        // Writing the read tree again gives the same text, so escaping is stable.
        EXPECT_EQ (RigFile::toText (read), text);
    }
}

TEST (RigFile, UnknownThingsStayAndMissingListsAreAdded)
{
    const auto rig = readRig (
        withDeclaration ("<!-- a comment -->\r\n"
                         "<RIG name='SINGLE' future=\"1\" name2=\"&#233;&#x1F30A;\">"
                         "text is ignored<![CDATA[ so is <this> ]]>"
                         "<GATES><GATE uid=\"g\" uid=\"second\" shape=\"round\"><INNER deep=\"yes\"/></GATE></GATES>"
                         "<ELSEWHERE/>"
                         "</RIG>\r\n<!-- after -->"));

    EXPECT_EQ (rig[keys::name].toString(), "SINGLE");
    EXPECT_EQ (rig["future"].toString(), "1");
    // Decimal and hexadecimal character references are turned into the characters they name.
    EXPECT_EQ (rig["name2"].toString(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xf0\x9f\x8c\x8a")));

    // Only the first of two attributes with the same name is kept, so the gate is found by "g".
    const auto gate = findGate (rig, "g"); // the first of two equal names wins
    ASSERT_TRUE (gate.isValid());
    EXPECT_EQ (gate["shape"].toString(), "round");
    EXPECT_EQ (gate.getChildWithName ("INNER")["deep"].toString(), "yes");
    EXPECT_TRUE (rig.getChildWithName ("ELSEWHERE").isValid());

    // GATES where it stood, then the lists that were missing, in their usual order.
    ASSERT_EQ (rig.getNumChildren(), 5);
    // GATES stays first and ELSEWHERE second, then FIELDS, PORTS and LEARN are appended, giving
    // five children.
    EXPECT_EQ (rig.getChild (0).getType(), keys::GATES);
    EXPECT_EQ (rig.getChild (2).getType(), keys::FIELDS);
    EXPECT_EQ (rig.getChild (3).getType(), keys::PORTS);
    EXPECT_EQ (rig.getChild (4).getType(), keys::LEARN);
}

TEST (RigFile, FilesAreReadWithASizeCapAndOnlyAsText)
{
    Folder folder;
    // Refusal means all three of these: false returned, the exact error text, and the caller's
    // tree left as it was.
    auto refused = [] (const juce::File& file) {
        auto rig = makeRig ("MINE");
        juce::String error;
        const bool ok = RigFile::read (file, rig, error);
        return ! ok && error == "NOT A RIG FILE" && rig[keys::name].toString() == "MINE";
    };
    auto fileWith = [&folder] (const char* name, const void* data, size_t size) {
        const auto file = folder.file (name);
        file.replaceWithData (data, size);
        return file;
    };

    EXPECT_TRUE (refused (folder.file ("missing.brenola")));
    // A folder is refused as a rig file, as are a missing file and an empty one.
    EXPECT_TRUE (refused (folder.dir));
    EXPECT_TRUE (refused (fileWith ("empty.brenola", "", 0)));
#if JUCE_LINUX || JUCE_MAC
    EXPECT_TRUE (refused (juce::File ("/dev/zero"))); // a file that never ends is not even read
#endif
    const char withNul[] = "<RIG name=\"a\0b\"/>";
    // sizeof minus 1 drops only the terminating zero, so the zero byte inside the value still
    // reaches the file.
    EXPECT_TRUE (refused (fileWith ("nul.brenola", withNul, sizeof (withNul) - 1)));
    EXPECT_TRUE (refused (fileWith ("utf16.brenola", "\xff\xfe<\0R\0I\0G\0/\0>\0", 14)));

    // A file above the cap is refused without being read: a sparse one costs no disk.
    const auto huge = folder.file ("huge.brenola");
    huge.replaceWithText ("<RIG/>");
    // Grows the file to one byte over maxFileBytes without writing data, so the size check alone
    // must refuse it.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), RigFile::maxFileBytes + 1);
    EXPECT_TRUE (refused (huge));

    // The three-byte UTF-8 byte order mark plus 17 characters of text make 20 bytes; the mark is
    // accepted and skipped.
    const auto bom = fileWith ("bom.brenola", "\xef\xbb\xbf<RIG name=\"BOM\"/>", 20);
    juce::ValueTree rig;
    juce::String error;
    ASSERT_TRUE (RigFile::read (bom, rig, error));
    EXPECT_EQ (rig[keys::name].toString(), "BOM");
}

TEST (RigFile, ACompactRigJustUnderTheCapSavesBackUnchanged)
{
    // Many small nodes, whose indentation and line ends the usual layout adds, and one long
    // value that brings the compact text to just under the reader's cap.
    auto rig = makeRig ("COMPACT");
    auto learn = rig.getChildWithName (keys::LEARN);
    for (int i = 0; i < 20000; ++i)
        addChild (learn, keys::LINK,
                  { { keys::channel, 1 + i % 16 }, { keys::cc, i % 128 }, { keys::target, "tempo" } });
    // Single-line text with no indentation or line breaks, so the file stays far smaller than the
    // usual layout of the same tree.
    const juce::XmlElement::TextFormat compact = juce::XmlElement::TextFormat().singleLine();
    const auto base = (size_t) rig.createXml()->toString (compact).getNumBytesAsUTF8();
    // sizeof counts the terminating zero, so one is added back. For example, the attribute costs 8
    // bytes plus the note, so base plus 8 plus noteLength comes to exactly maxFileBytes minus 16.
    const auto noteLength = RigFile::maxFileBytes - 16 - base - sizeof (" note=\"\"") + 1;
    rig.setProperty ("note", juce::String::repeatedString ("x", (int) noteLength), nullptr);

    Folder folder;
    const auto file = folder.file ("compact.brenola");
    ASSERT_TRUE (rig.createXml()->writeTo (file, compact));
    // Confirms that the compact file landed exactly 16 bytes under the cap.
    ASSERT_EQ ((size_t) file.getSize(), RigFile::maxFileBytes - 16);

    juce::ValueTree read;
    juce::String error;
    ASSERT_TRUE (RigFile::read (file, read, error)) << error;
    // Laid out the usual way, the read tree would exceed the cap, so it could not be read back if
    // it were saved like that.
    ASSERT_GT ((size_t) read.createXml()->toString().getNumBytesAsUTF8(), RigFile::maxFileBytes); // the usual layout
    juce::String why;
    const auto again = folder.file ("again.brenola");
    ASSERT_TRUE (RigFile::write (read, again, &why)) << why;
    // The saved bytes must equal the compact file, so write cannot have used the usual layout
    // here.
    EXPECT_EQ (bytesOf (again), bytesOf (file));

    // A file within the cap whose text grows past it when written (a double quote in a value
    // quoted with apostrophes is written as "&quot;") would never save again: it does not open.
    const auto quotes = folder.file ("quotes.brenola");
    {
        juce::FileOutputStream out (quotes);
        out << "<RIG note='";
        // A fifth of the cap in double quotes; each quote becomes six bytes as "&quot;", so the
        // written text would be about 1.2 times the cap.
        out.writeRepeatedByte ('"', RigFile::maxFileBytes / 5);
        out << "'/>";
    }
    auto mine = makeRig ("MINE");
    // The file is within the cap but is refused, because its text would exceed the cap when
    // written.
    EXPECT_FALSE (RigFile::read (quotes, mine, error));
    EXPECT_EQ (error, "NOT A RIG FILE");
    EXPECT_EQ (mine[keys::name].toString(), "MINE");
}

TEST (RigFile, ARigWithMoreFieldsOrGatesThanAnyRealOneIsRefused)
{
    // The text of a rig with that many boxes, or product fields chained one into the next, and
    // further gates from the first field to the main out.
    const auto rigText = [] (int fields, bool boxes, int moreGates) {
        juce::MemoryOutputStream text;
        text << "<RIG name=\"MANY\"><FIELDS>";
        for (int i = 0; i < fields; ++i)
            text << (boxes ? "<FIELD uid=\"b" : "<FIELD uid=\"f") << i
                 << (boxes ? "\" product=\"BOX\" kind=\"HARDWARE\"/>" : "\" product=\"ZUNO SIVO\" kind=\"EFFECT\"/>");
        text << "</FIELDS><GATES>";
        // Chained fields get fields minus 1 gates, each from the previous field to the next; boxes
        // get no chain gates.
        for (int i = 1; i < fields && ! boxes; ++i)
            text << "<GATE uid=\"g" << i << "\" kind=\"audio\" src=\"field:f" << (i - 1) << "\" dst=\"field:f" << i
                 << "\"/>";
        // Further gates are added on top of the chain; with 128 product fields, 127 chain gates
        // plus 129 more make exactly 256.
        for (int i = 0; i < moreGates; ++i)
            text << "<GATE uid=\"m" << i << "\" kind=\"audio\" src=\"field:b0\" dst=\"out:1\"/>";
        text << "</GATES></RIG>";
        return text.toString();
    };

    struct Case
    {
        const char* name;
        juce::String text;
        const char* error; // nullptr: it opens
    };
    const Case cases[] {
        { "5000 boxes", rigText (5000, true, 0), "NOT A RIG FILE: MORE THAN 128 FIELDS" },
        { "20000 boxes", rigText (20000, true, 0), "NOT A RIG FILE: MORE THAN 128 FIELDS" },
        { "2000 chained product fields", rigText (2000, false, 0), "NOT A RIG FILE: MORE THAN 128 FIELDS" },
        { "129 boxes", rigText (129, true, 0), "NOT A RIG FILE: MORE THAN 128 FIELDS" },
        { "128 boxes and 257 gates", rigText (128, true, 257), "NOT A RIG FILE: MORE THAN 256 GATES" },
        { "128 fields and 256 gates", rigText (128, false, 256 - 127), nullptr },
        { "128 boxes", rigText (128, true, 0), nullptr },
    };
    for (const auto& c : cases)
    {
        // Labels every failure inside this loop with the case's name.
        SCOPED_TRACE (c.name);
        auto rig = makeRig ("MINE");
        juce::String error;
        const auto opened = RigFile::readText (c.text, rig, error);
        if (c.error == nullptr)
        {
            EXPECT_TRUE (opened) << error;
            // Both accepted cases hold exactly 128 fields, the most that opens.
            EXPECT_EQ (rig.getChildWithName (keys::FIELDS).getNumChildren(), 128);
        }
        else
        {
            EXPECT_FALSE (opened);
            EXPECT_EQ (error, c.error);
            // On refusal, the caller's tree keeps its own name.
            EXPECT_EQ (rig[keys::name].toString(), "MINE");
        }
    }
}
