/*
 * Checks that writing a file either replaces it whole or leaves the old one as it was, with the
 * reason in words when it fails. Each test works in a Folder, a fresh temporary directory removed
 * with all it holds at the end, and Folder::names lists the files left, so a stray temporary shows
 * up. The cases cover a disk cut short by FileSizeLimit, links, pipes and devices, the rig size
 * cap, a link leading out of a linked folder, the longest names and an append-only folder.
 */
#include "model/CustomMode.h"
#include "model/RigFile.h"
#include "model/RigModel.h"
#include "model/WholeFile.h"
#include "support/FileSizeLimit.h"
#include "support/LinkedFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The Uuid in the name keeps each test's folder apart from any other made in the temporary
// directory at the same time.
struct Folder
{
    Folder()
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("brenola-whole-file-" + juce::Uuid().toString());
        dir.createDirectory();
    }
    ~Folder() { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Everything in the folder but links, by name: a write leaves no temporary behind.
    juce::StringArray names() const
    {
        juce::StringArray found;
        // Recursive, plain files only and without following links, so a file reached through a
        // link is listed once, under the folder it really lies in, and link entries themselves are
        // skipped.
        for (const auto& entry :
             juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
            if (! entry.getFile().isSymbolicLink())
                found.add (entry.getFile().getRelativePathFrom (dir));
        found.sort (false);
        return found;
    }

    juce::File dir;
};

juce::String textOf (const juce::File& file) { return file.loadFileAsString(); }

mode_t kindOf (const juce::File& file)
{
    struct stat info;
    // lstat rather than stat, so a link reports as a link and not as what it leads to; a path that
    // cannot be read gives 0, which matches no kind.
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

// A rig of about 7 KB, as a small user's rig is.
juce::ValueTree bigRig (const juce::String& name)
{
    auto rig = makeRig (name);
    // 1200 times the 6 bytes of "water " is 7200 bytes of note alone, well past the 4096 bytes the
    // first case allows.
    rig.setProperty ("note", juce::String::repeatedString ("water ", 1200), nullptr);
    return rig;
}
} // namespace

//==================================================================================================
// What is written, how the disk cuts it short, what is on the disk afterwards, what is said.
TEST (WholeFile, AWriteTheDiskCutsShortKeepsTheOldFileAndSaysWhy)
{
    Folder folder;
    juce::MemoryBlock mode;
    {
        const auto bytes = writeCustomMode();
        mode.append (bytes.getData(), bytes.getSize());
    }

    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&, juce::String&)> write;
        rlim_t limit; // bytes a file may hold
    };
    // Each case expects its write to fail under its limit; a limit of 0 refuses even the first
    // byte.
    const Case cases[] = {
        { "a rig of 7 KB with 4 KB left",
          [] (const juce::File& f, juce::String& why) { return RigFile::write (bigRig ("DELTA"), f, &why); }, 4096 },
        { "a rig with no room at all",
          [] (const juce::File& f, juce::String& why) { return RigFile::write (bigRig ("DELTA"), f, &why); }, 0 },
        { "the custom mode with 512 bytes left",
          [&mode] (const juce::File& f, juce::String& why) {
              return writeWholeFile (f, mode.getData(), mode.getSize(), &why);
          },
          512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.file ("kept.brenola");
        ASSERT_TRUE (file.replaceWithText ("the good old file"));

        juce::String why;
        bool written = true;
        {
            // The limit lives only in this block, so it is lifted before the file is read back and
            // before the next round rewrites the old text.
            const FileSizeLimit limit (c.limit);
            written = c.write (file, why);
        }
        EXPECT_FALSE (written);
        EXPECT_EQ (why, "the file would be too big");
        EXPECT_EQ (textOf (file), "the good old file");
        EXPECT_EQ (folder.names(), juce::StringArray ({ "kept.brenola" }));
    }

    // With room enough the same rig is written whole and reads back.
    ASSERT_TRUE (RigFile::write (bigRig ("DELTA"), folder.file ("kept.brenola")));
    juce::ValueTree back;
    juce::String error;
    ASSERT_TRUE (RigFile::read (folder.file ("kept.brenola"), back, error)) << error;
    EXPECT_EQ (back[keys::name].toString(), "DELTA");
}

TEST (WholeFile, AWriteGoesWhereALinkPointsAndNeverReplacesWhatIsNotAFile)
{
    Folder folder;
    const auto rigs = folder.file ("rigs");
    rigs.createDirectory();
    const auto real = rigs.getChildFile ("delta.brenola");
    ASSERT_TRUE (real.replaceWithText ("old"));
    // These permission bits are checked at the end: a write through the links replaces the content
    // but keeps them.
    ASSERT_EQ (chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    // Link targets are relative to the link's own folder: link.brenola leads to the real file, the
    // link of a link leads there in two steps, and dangling.brenola leads to a file not yet made.
    ASSERT_EQ (symlink ("rigs/delta.brenola", folder.file ("link.brenola").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("link.brenola", folder.file ("link of link.brenola").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("rigs/new.brenola", folder.file ("dangling.brenola").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (mkfifo (folder.file ("pipe").getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File target;
        bool written;
        juce::String why;
        juce::File holder; // the file that holds the text afterwards (none: not checked)
    };
    // A write through any link lands in the file at its end, even a dangling one, which it
    // creates; a folder and a pipe are refused with their reasons, and /dev/full fails as a full
    // disk.
    const Case cases[] = {
        { folder.file ("plain.brenola"), true, "", folder.file ("plain.brenola") },
        { folder.file ("link.brenola"), true, "", real },
        { folder.file ("link of link.brenola"), true, "", real },
        { folder.file ("dangling.brenola"), true, "", rigs.getChildFile ("new.brenola") },
        { rigs, false, "it is a folder", {} },
        { folder.file ("pipe"), false, "it is not a file (a pipe or a device)", {} },
        { juce::File ("/dev/null"), true, "", {} },
        { juce::File ("/dev/full"), false, "the disk is full", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        if (c.target.getFullPathName().startsWith ("/dev/") && ! c.target.exists())
            continue; // a machine without /dev/full
        // The text carries the file name, so two cases that end in the same file, such as both
        // links to the real one, can't pass on each other's text.
        const juce::String text ("new text for " + c.target.getFileName());
        juce::String why;
        EXPECT_EQ (writeWholeFile (c.target, text.toRawUTF8(), text.getNumBytesAsUTF8(), &why), c.written);
        EXPECT_EQ (why, c.why);
        if (c.holder != juce::File())
        {
            EXPECT_EQ (textOf (c.holder), text);
        }
    }

    // The links are links still, the pipe a pipe, the devices devices; the old file kept its
    // permissions.
    for (const auto* name : { "link.brenola", "link of link.brenola", "dangling.brenola" })
        EXPECT_EQ (kindOf (folder.file (name)), (mode_t) S_IFLNK) << name;
    EXPECT_EQ (kindOf (folder.file ("pipe")), (mode_t) S_IFIFO);
    EXPECT_EQ (kindOf (juce::File ("/dev/null")), (mode_t) S_IFCHR);
    struct stat info;
    ASSERT_EQ (stat (real.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0640u);
    // The pipe is listed, the links are skipped, the dangling link's write made rigs/new.brenola,
    // and no temporary is left.
    EXPECT_EQ (folder.names(),
               juce::StringArray ({ "pipe", "plain.brenola", "rigs/delta.brenola", "rigs/new.brenola" }));
}

TEST (WholeFile, ARigTooBigToOpenAgainIsNotWritten)
{
    Folder folder;
    const auto file = folder.file ("huge.brenola");
    ASSERT_TRUE (file.replaceWithText ("the good old file"));

    auto rig = makeRig ("HUGE");
    // The note alone is as long as the cap, so the whole written rig, with its other properties,
    // is over it.
    rig.setProperty ("note", juce::String::repeatedString ("x", (int) RigFile::maxFileBytes), nullptr);
    juce::String why;
    EXPECT_FALSE (RigFile::write (rig, file, &why));
    EXPECT_EQ (why, RigFile::tooBig);
    EXPECT_EQ (textOf (file), "the good old file");

    // Just below the cap it is written, and it opens again.
    rig.setProperty ("note", juce::String::repeatedString ("x", (int) RigFile::maxFileBytes - 4096), nullptr);
    // The test expects the rest of the rig to fit in the 4096 bytes left under the cap; the size
    // check after it confirms that.
    ASSERT_TRUE (RigFile::write (rig, file, &why)) << why;
    EXPECT_LE ((size_t) file.getSize(), RigFile::maxFileBytes);
    juce::ValueTree back;
    juce::String error;
    EXPECT_TRUE (RigFile::read (file, back, error)) << error;
}

TEST (WholeFile, AWriteLandsWhereTheSystemLeadsAndMakesNoFolderALinkLeadsTo)
{
    Folder folder;
    const LinkedFolders linked (folder.dir, "tonight.brenola");
    ASSERT_TRUE (linked.made);

    juce::String why;
    // The write goes through Rigs/tonight.brenola and must land in data/shared, where the links
    // lead when the system follows them.
    ASSERT_TRUE (RigFile::write (makeRig ("TONIGHT"), linked.named(), &why)) << why;
    juce::ValueTree back;
    juce::String error;
    ASSERT_TRUE (RigFile::read (linked.held(), back, error)) << error;
    EXPECT_EQ (back[keys::name].toString(), "TONIGHT");
    EXPECT_EQ (writeTargetOf (linked.named()), linked.held());
    // The write replaced the file behind this link, not the link itself.
    EXPECT_EQ (kindOf (folder.file ("data/rigs/tonight.brenola")), (mode_t) S_IFLNK);

    // A link out of the linked folder into a folder that is not there: nothing is written and no
    // folder is made, neither the one it leads to nor the one text joining would lead to.
    ASSERT_EQ (
        symlink ("../missing/gone.brenola", folder.file ("data/rigs/gone.brenola").getFullPathName().toRawUTF8()), 0);
    // Rigs/gone.brenola leads through data/rigs to ../missing/gone.brenola, that is
    // data/missing/gone.brenola, whose folder does not exist; joining the link text onto Rigs
    // would give root/missing instead.
    EXPECT_FALSE (RigFile::write (makeRig ("GONE"), folder.file ("Rigs/gone.brenola"), &why));
    EXPECT_EQ (why, "no such folder");
    EXPECT_FALSE (folder.file ("data/missing").exists());
    EXPECT_FALSE (linked.astray().exists());
    EXPECT_FALSE (folder.file ("missing").exists());
    // Only the held file is listed: the links are skipped, and the failed write left no temporary
    // and made nothing.
    EXPECT_EQ (folder.names(), juce::StringArray ({ "data/shared/tonight.brenola" }));
}

TEST (WholeFile, NamesUpToTheLongestTheFolderTakesAreWritten)
{
    Folder folder;
    // pathconf gives the longest name, in bytes, that this folder's file system takes.
    const auto longest = (int) pathconf (folder.dir.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    ASSERT_GE (longest, 249);

    // ".brenola" is 8 bytes, so the first name is 241 + 8 = 249 bytes and the second exactly the
    // longest; with a longest of 255 the third is 247 / 3 = 82 three-byte characters, 246 bytes,
    // plus 8, giving 254.
    const juce::String names[] = {
        juce::String::repeatedString ("r", 249 - 8) + ".brenola",              // 249 bytes
        juce::String::repeatedString ("r", longest - 8) + ".brenola",          // as long as it may be
        juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe2\x82\xac"), // a 3-byte character
                                      (longest - 8) / 3)
            + ".brenola",
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.getNumBytesAsUTF8());
        const auto file = folder.file (name);
        juce::String why;
        ASSERT_TRUE (RigFile::write (makeRig ("LONG"), file, &why)) << why;
        ASSERT_TRUE (RigFile::write (makeRig ("LONGER"), file, &why)) << why; // over the one there
        juce::ValueTree back;
        juce::String error;
        ASSERT_TRUE (RigFile::read (file, back, error)) << error;
        EXPECT_EQ (back[keys::name].toString(), "LONGER");
        EXPECT_EQ (folder.names(), juce::StringArray ({ name }));
        file.deleteFile();
    }
}

TEST (WholeFile, AFailedWriteNamesTheTemporaryAnAppendOnlyFolderKeeps)
{
    // A folder that takes new files but lets none go: the temporary is made, its rename and its
    // removal are refused. The reason names what is left behind.
    const Folder folder;
    const auto kept = folder.file ("kept");
    ASSERT_TRUE (kept.createDirectory());
    const auto path = kept.getFullPathName().toStdString();
    // chattr +a needs the super-user and a file system with that attribute; any failure skips the
    // test, its messages sent to /dev/null.
    if (std::system (("chattr +a '" + path + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no append-only folders here (chattr, or not the super-user)";
    juce::String why;
    EXPECT_FALSE (writeWholeFile (kept.getChildFile ("set.brenola"), "text", 4, &why));
    const auto left = leftBehindIn (why);
    EXPECT_TRUE (why.startsWith ("not allowed" + juce::String (WholeFileWriter::leftBehindWords))) << why;
    // The temporary lies in the same folder, its name a dot, the file name and a dot, then more,
    // and it still exists as a file.
    EXPECT_TRUE (left.startsWith (kept.getChildFile (".set.brenola.").getFullPathName())) << why;
    EXPECT_TRUE (juce::File (left).existsAsFile());
    // The attribute is taken off again so the Folder can delete what it holds; the result is not
    // checked.
    [[maybe_unused]] const auto undone = std::system (("chattr -a '" + path + "'").c_str());
}
