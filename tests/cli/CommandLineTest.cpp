// The program run without a window, through the real binary and the real product bundles, in a
// throw-away home with no X display.
#include "app/CommandLine.h"
#include "app/InstanceLink.h"
#include "catalog/Catalog.h"
#include "cli/ProgramRun.h"
#include "model/GivenPath.h"
#include "model/PlainXml.h"
#include "support/LinkedFolders.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zuno::brenola::test
{
namespace
{
    // The exact standard output of --list with all eight products installed: one line per product
    // with its kind, format and input and output channel counts, in name order, then the count
    // line. Tests compare runs against it whole, or after without() has taken lines out.
    const juce::String allEight = "ZUNO FEVA  |  MIDI  |  VST3  |  in 0 out 0\n"
                                  "ZUNO KOLMER  |  EFFECT  |  VST3  |  in 2 out 2\n"
                                  "ZUNO QUINTARO  |  EFFECT  |  VST3  |  in 2 out 2\n"
                                  "ZUNO RUMA  |  INSTRUMENT  |  VST3  |  in 0 out 2\n"
                                  "ZUNO SIVO  |  EFFECT  |  VST3  |  in 2 out 2\n"
                                  "ZUNO SOLVIN  |  EFFECT  |  VST3  |  in 2 out 2\n"
                                  "ZUNO TOMRIX  |  INSTRUMENT  |  VST3  |  in 0 out 2\n"
                                  "ZUNO VELDAN  |  INSTRUMENT  |  VST3  |  in 0 out 2\n"
                                  "8 ZUNO products\n";

    // Takes one product's line out of a --list output and rewrites the count line with the count
    // the caller gives; nothing is recounted. For example, without (allEight, "ZUNO KOLMER", 7)
    // leaves seven product lines and "7 ZUNO products". Matching the name together with "  |"
    // keeps a name from also matching a longer name that begins with it.
    juce::String without (const juce::String& list, const juce::String& product, int count)
    {
        juce::StringArray lines;
        // trimEnd drops the closing newline, so addLines makes no empty last element and the count
        // line really is the last one, which is what the set below replaces.
        lines.addLines (list.trimEnd());
        // Walks backwards so that removing a line does not shift the lines that are still to be
        // checked.
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith (product + "  |"))
                lines.remove (i);
        // The count line is taken to be the last line left. The joined text gets its closing
        // newline back so it compares equal to the program's output.
        lines.set (lines.size() - 1, juce::String (count) + " ZUNO products");
        return lines.joinIntoString ("\n") + "\n";
    }

    // What --render prints for the factory rig AGUA PRIMERA before its rendered line: two products
    // that play and three gates, none of them with a note.
    const juce::String aguaPrimera = "  ZUNO VELDAN  plays\n"
                                     "  ZUNO SIVO  plays\n"
                                     "  gate VELDAN > MAIN OUT\n"
                                     "  gate VELDAN > SIVO\n"
                                     "  gate SIVO > MAIN OUT\n";

    // A rig file as a user's program would have saved it: one gate closed, one at amount zero.
    const char* const mySet = R"(<?xml version="1.0" encoding="UTF-8"?>

<RIG name="MY SET" tempo="100.0" version="1">
  <FIELDS>
    <FIELD uid="a1" product="ZUNO VELDAN" format="VST3" kind="INSTRUMENT" on="1" level="0.8"/>
    <FIELD uid="b2" product="ZUNO SIVO" format="VST3" kind="EFFECT" on="1" level="1.0"/>
  </FIELDS>
  <GATES>
    <GATE uid="g1" kind="audio" src="field:a1" dst="out:1" on="1" amount="1.0"/>
    <GATE uid="g2" kind="audio" src="field:a1" dst="field:b2" on="0" amount="0.5"/>
    <GATE uid="g3" kind="audio" src="field:b2" dst="out:1" on="1" amount="0.0"/>
  </GATES>
</RIG>
)";

    // What --render prints for mySet. The closed gate g2 carries the note that it is closed and
    // that its amount stays, g3 at amount 0.0 carries the note that it is at zero, and g1 is
    // plain.
    const juce::String mySetLines = "  ZUNO VELDAN  plays\n"
                                    "  ZUNO SIVO  plays\n"
                                    "  gate VELDAN > MAIN OUT\n"
                                    "  gate VELDAN > SIVO  (CLOSED  (ITS AMOUNT STAYS))\n"
                                    "  gate SIVO > MAIN OUT  (AMOUNT AT ZERO)\n";

    // What readWav found in a file. The defaults, with samples and metadata at -1, stand for a
    // file the reader could not open, so they differ from the values of any real file, even an
    // empty one.
    struct Wav
    {
        bool valid = false;
        double sampleRate = 0;
        int channels = 0, bits = 0;
        juce::int64 samples = -1;
        int metadata = -1;
        // The largest absolute sample over both channels, as a gain; it stays 0 when there are no
        // samples.
        float peak = 0;
    };

    // Opens a file with JUCE's WAV reader and records its rate, channels, bit depth, length in
    // frames, metadata count and peak. A file that does not read as WAV comes back with valid
    // false and the defaults.
    Wav readWav (const juce::File& file)
    {
        Wav wav;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::FileInputStream (file), true));
        if (reader == nullptr)
            return wav;
        wav.valid = true;
        wav.sampleRate = reader->sampleRate;
        wav.channels = (int) reader->numChannels;
        wav.bits = (int) reader->bitsPerSample;
        wav.samples = reader->lengthInSamples;
        wav.metadata = reader->metadataValues.size();
        juce::Range<float> ranges[2];
        // Reads the lowest and highest level of each of two channels over the whole length; the
        // renders are stereo, as the render test checks.
        reader->readMaxLevels (0, reader->lengthInSamples, ranges, 2);
        for (const auto& r : ranges)
            wav.peak = juce::jmax (wav.peak, std::abs (r.getStart()), std::abs (r.getEnd()));
        return wav;
    }

    // The frame count a render of the given seconds must have: seconds at 48000 frames each,
    // rounded up to whole 512-frame blocks. One second is 48000 frames, (48000 + 511) / 512 is 94
    // in integer division, and times 512 that is 48128. For 0.1 s, 4800 frames give 10 blocks or
    // 5120 frames, and 0 s gives 0.
    juce::int64 wholeBlocks (double seconds)
    {
        // The cast truncates, so a fraction of a frame is dropped before the rounding up.
        const auto frames = (juce::int64) (seconds * 48000.0);
        return (frames + 511) / 512 * 512;
    }

    // The number printed between "  peak " and " dB" on the "rendered" line.
    double printedPeak (const juce::String& out)
    {
        // Keeps "rendered " in the text, so with no rendered line the rest is empty and the value
        // read is 0. Example: "rendered 1 s to /w/a.wav  peak -3.5 dB" gives -3.5; taking the last
        // "  peak " stops a file name that holds those words from being read instead.
        const auto line = out.fromFirstOccurrenceOf ("rendered ", true, false);
        return line.fromLastOccurrenceOf ("  peak ", false, false)
            .upToFirstOccurrenceOf (" dB", false, false)
            .getDoubleValue();
    }

    // Every file below a folder, hidden ones included, as paths relative to it, sorted with letter
    // case counting. Folders themselves are not listed, so an empty folder adds nothing. The tests
    // use it to show that no stray or temporary file was left.
    juce::StringArray filesUnder (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            names.add (entry.getFile().getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    // The file attribute of each PLUGIN element in a known-plug-ins list. A list that does not
    // parse, or is not there, gives no entries.
    juce::StringArray listedFiles (const juce::File& knownList)
    {
        juce::StringArray files;
        if (const auto xml = juce::parseXML (knownList))
            for (const auto* plugin : xml->getChildWithTagNameIterator ("PLUGIN"))
                files.add (plugin->getStringAttribute ("file"));
        return files;
    }
} // namespace

//==================================================================================================
TEST (CommandLineArguments, OnlyAnExactSwitchRunsWithoutAWindow)
{
    struct Case
    {
        Arguments arguments;
        bool headless;
    };
    // Each argument list with whether isHeadless takes it as a run without a window. Only an
    // argument that is exactly --list, --render or --export counts, wherever it stands. --rescan
    // alone does not count, nor does a switch in another letter case, with a value, in quotes or
    // with a blank inside; no arguments at all means the window.
    const Case cases[] = {
        { { "--list" }, true },
        { { "foo", "--render", "AGUA PRIMERA", "4", "my take.wav" }, true },
        { { "--rescan", "--export" }, true },
        { { "--LIST" }, false },
        { { "--rescan" }, false },
        { { "--list=1", "render" }, false },
        { { "\"--list\"" }, false },
        { { "--list x" }, false },
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isHeadless (c.arguments), c.headless) << c.arguments.size();
}

//==================================================================================================
class CommandLine : public ::testing::Test
{
protected:
    // Skips each test of the fixture when the program binary or the product bundles were not
    // built, and makes the work folder the runs start in.
    void SetUp() override
    {
        if (! ProgramRun::programWasBuilt() || ! ProductHome::productsWereBuilt())
            GTEST_SKIP() << "built without the program or the products";
        work.createDirectory();
    }

    // The setting for a run: the throw-away home, the work folder, and a file-size limit in
    // kilobytes that some tests raise to make writes fail. 0 is what a run passes unless a test
    // asks for a limit.
    ProgramRun::Setting setting (int fileSizeLimitKb = 0) const
    {
        ProgramRun::Setting s;
        s.home = home.home();
        s.folder = work;
        s.fileSizeLimitKb = fileSizeLimitKb;
        return s;
    }
    ProgramRun::Result run (const juce::StringArray& arguments, int fileSizeLimitKb = 0) const
    {
        return ProgramRun::run (setting (fileSizeLimitKb), arguments);
    }

    juce::File at (const juce::String& path) const { return work.getChildFile (path); }
    // The data folder spelled out as a fixed path under the test's home, so the tests check where
    // the program puts its files rather than asking the program.
    juce::File dataFolder() const { return home.home().getChildFile (".config/Hylex/ZUNO BRENOLA"); }
    juce::File knownList() const { return dataFolder().getChildFile ("plugins.xml"); }

    // Leaves the home with no product bundles, for the tests that need an empty or partly filled
    // plug-in folder.
    void uninstallAll()
    {
        for (const auto& name : ProductHome::builtProductNames())
            home.uninstall (name);
    }

    // Declared before work, and members are initialised in declaration order, so home already
    // exists when work is made from its folder. Swapping the two declarations would read home
    // before it is made.
    ProductHome home; // with every built product in its .vst3
    juce::File work = home.home().getChildFile ("work");
};

TEST_F (CommandLine, ListFindsTheInstalledProductsAndKeepsTheKnownListUpToDate)
{
    // The first run has no known list: it prints all eight products and saves all eight bundle
    // files in the list.
    auto r = run ({ "--list" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.out, allEight);
    EXPECT_EQ (r.err, "");
    EXPECT_EQ (listedFiles (knownList()).size(), 8);

    // A bundle that was taken away: the list is searched again and written without it.
    home.uninstall ("ZUNO KOLMER");
    // The list read at the start still names KOLMER's bundle, which is now gone; both the output
    // and the saved list must leave it out.
    r = run ({ "--list" });
    EXPECT_EQ (r.out, without (allEight, "ZUNO KOLMER", 7));
    EXPECT_FALSE (listedFiles (knownList()).contains (home.bundle ("ZUNO KOLMER").getFullPathName()));

    // A new one is found only when asked to search.
    home.install ("ZUNO KOLMER");
    // Without --rescan the reinstalled bundle stays unknown; with --rescan it is found again.
    EXPECT_EQ (run ({ "--list" }).out, without (allEight, "ZUNO KOLMER", 7));
    r = run ({ "--list", "--rescan" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.out, allEight);
    // The saved order with all eight entries, kept to compare with after the bundles are put back
    // in another order.
    const auto order = listedFiles (knownList());
    EXPECT_TRUE (order.contains (home.bundle ("ZUNO KOLMER").getFullPathName()));

    // The list keeps its order from run to run, however the folder lists its files.
    home.uninstall ("ZUNO VELDAN");
    home.uninstall ("ZUNO FEVA");
    home.install ("ZUNO VELDAN");
    home.install ("ZUNO FEVA");
    EXPECT_EQ (run ({ "--rescan", "--list" }).out, allEight);
    EXPECT_EQ (listedFiles (knownList()), order);

    // Nothing but the known list was written: no settings, no last rig.
    EXPECT_EQ (filesUnder (dataFolder()), juce::StringArray ({ "plugins.xml" }));
    // Every file in the whole home must belong to a bundle or sit in the data folder. The work
    // folder holds no files in this test, so it adds nothing.
    for (const auto& f : filesUnder (home.home()))
        EXPECT_TRUE (f.startsWith (".vst3/") || f.startsWith (".config/Hylex/ZUNO BRENOLA/")) << f;
}

TEST_F (CommandLine, ListWithNoProductsPrintsOnlyTheCount)
{
    // With every bundle gone there are two runs in a row, and the list is deleted after each one,
    // so both runs start without a list.
    uninstallAll();
    for (int i = 0; i < 2; ++i) // the known list is written anew on every start
    {
        const auto r = run ({ "--list" });
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_EQ (r.out, "0 ZUNO products\n");
        EXPECT_TRUE (knownList().existsAsFile());
        knownList().deleteFile();
    }
}

TEST_F (CommandLine, AListThatStandardOutputDoesNotTakeIsSaidAndFails)
{
    struct Case
    {
        const char* what;
        juce::File output;
        bool closed;
        juce::String err;
    };
    // Standard output as a full device and as closed. Each is tried with --list alone and with a
    // render after it; a list that cannot be written ends the run with code 2 and one line on
    // standard error.
    const Case cases[] = {
        { "into /dev/full", juce::File ("/dev/full"), false,
          "can't write the list to standard output (the disk is full)\n" },
        { "closed", {}, true, "can't write the list to standard output (it is closed)\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A default juce::File marks the closed case, which needs no device.
        if (c.output != juce::File() && ! c.output.exists())
            continue; // a machine without /dev/full
        auto s = setting();
        s.output = c.output;
        s.outputClosed = c.closed;
        for (const auto& arguments : { juce::StringArray { "--list" },
                                       juce::StringArray { "--list", "--render", "AGUA PRIMERA", "0.1", "l.wav" } })
        {
            SCOPED_TRACE (arguments.joinIntoString (" "));
            const auto r = ProgramRun::run (s, arguments);
            EXPECT_EQ (r.exitCode, 2);
            EXPECT_EQ (r.err, c.err);
        }
    }
    // l.wav would be in the work folder; its absence shows that the render after the failed list
    // never began.
    EXPECT_FALSE (at ("l.wav").exists()); // the run ends at the list that failed
}

TEST_F (CommandLine, APluginThatTookAScanDownIsSkippedAndSaysSo)
{
    // What the scan leaves behind when a product takes the program down while it is scanned.
    dataFolder().createDirectory();
    // The data folder has to exist before the marker can be written in it. The marker names
    // SOLVIN's bundle, as if a scan of it had been cut short.
    Catalog::scanPedalFile().replaceWithText (home.bundle ("ZUNO SOLVIN").getFullPathName());

    // With and without --rescan, SOLVIN is left out of the output and its bundle's path is named
    // on standard error, and the run still ends with code 0.
    for (const auto& arguments : { juce::StringArray { "--list" }, juce::StringArray { "--list", "--rescan" } })
    {
        const auto r = run (arguments);
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_EQ (r.out, without (allEight, "ZUNO SOLVIN", 7));
        EXPECT_TRUE (r.err.startsWith ("skipping " + home.bundle ("ZUNO SOLVIN").getFullPathName())) << r.err;
    }
}

TEST_F (CommandLine, AKnownListThatDoesNotReadIsSetAsideAndSaidAndTheListIsFoundAgain)
{
    // Each took every start down (an entity that names itself), or held it for ever (a pipe); a
    // document type that names a file is not followed either.
    struct Case
    {
        const char* name;
        juce::String text; // empty: a named pipe
    };
    const Case cases[] {
        { "an entity that names itself",
          "<?xml version=\"1.0\"?>\n<!DOCTYPE KNOWNPLUGINS [<!ENTITY a \"x&a;\">]>\n<KNOWNPLUGINS>&a;</KNOWNPLUGINS>\n" },
        { "a document type naming /dev/zero", "<!DOCTYPE KNOWNPLUGINS SYSTEM \"/dev/zero\">\n<KNOWNPLUGINS/>\n" },
        { "a pipe", {} },
    };
    // The place where the unreadable list is expected to be moved. The lstat below looks at the
    // moved entry itself, so a pipe is seen as a pipe and is not opened.
    const auto aside = dataFolder().getChildFile ("plugins unreadable.xml");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty data folder, so the list and the moved copy from the case
        // before do not carry over.
        dataFolder().deleteRecursively();
        ASSERT_TRUE (dataFolder().createDirectory());
        // An empty text stands for the pipe case, which mkfifo makes at the list's path.
        if (c.text.isEmpty())
            ASSERT_EQ (mkfifo (knownList().getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (knownList().replaceWithText (c.text, false, false, "\n"));

        // The run is bounded at 60 seconds, so a start that blocks on the pipe or keeps expanding
        // the entity fails the test instead of holding it.
        ProgramRun program (setting(), { "--list" });
        const auto r = program.finish (60000);
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_EQ (r.out, allEight);
        EXPECT_EQ (r.err, "the list of known plug-ins could not be read: it is kept as " + aside.getFullPathName()
                              + ", and the plug-in folders are searched again\n");

        struct stat info = {};
        EXPECT_EQ (lstat (aside.getFullPathName().toRawUTF8(), &info), 0);
        // The moved copy must keep what was there: the pipe as a pipe, the text byte for byte.
        if (c.text.isEmpty())
            EXPECT_TRUE (S_ISFIFO (info.st_mode));
        else
            EXPECT_EQ (aside.loadFileAsString(), c.text);
        // The list is read back with the program's own reader, which shows that a fresh search was
        // written in the old list's place.
        if (plainXml::read (knownList()) == nullptr)
            ADD_FAILURE() << "no list written in its place";
        else
            EXPECT_EQ (listedFiles (knownList()).size(), 8);
    }

    // The file that names the plug-in being scanned is read with the same care; a pipe in its
    // place takes no name either, and that is said.
    dataFolder().deleteRecursively();
    ASSERT_TRUE (dataFolder().createDirectory());
    // A pipe at the marker's path. The search still lists all eight and exits 0, and only the
    // failure to save the marker is reported.
    ASSERT_EQ (mkfifo (Catalog::scanPedalFile().getFullPathName().toRawUTF8(), 0600), 0);
    ProgramRun program (setting(), { "--list" });
    const auto r = program.finish (60000);
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.out, allEight);
    EXPECT_EQ (r.err, "could not save the scan marker in " + Catalog::scanPedalFile().getFullPathName()
                          + " (it is not a file (a pipe or a device))\n");
}

// Lists within the size cap that held the start for minutes (40,000 refused files in the list, a
// marker of 40,000 lines) and marker lines that are not UTF-8, which went into a list that did
// not read back: each is searched as quickly as a fresh search (a minute is generous: about a
// second here), and what is written reads back at the next start with every entry kept.
TEST_F (CommandLine, BigListsAndMarkersAndNamesNotInUtf8AreSearchedQuicklyAndKeptWhole)
{
    // Long names, so that 40,000 entries make a big list. The six-digit padding makes their text
    // order the same as their number order, so the expected order holds whether the entries are
    // kept as given or sorted as text.
    const auto refusedName = [] (int i) {
        return "/home/someone/.vst3/ZUNO PRODUCT NUMBER " + juce::String (i).paddedLeft ('0', 6)
               + " THAT TOOK A SEARCH DOWN.vst3";
    };
    // The id of each BLACKLISTED entry in the saved list, read with the program's own reader; a
    // list that does not read gives none.
    const auto refusedIn = [this] {
        juce::StringArray ids;
        if (const auto xml = plainXml::read (knownList()))
            for (const auto* e : xml->getChildWithTagNameIterator ("BLACKLISTED"))
                ids.add (e->getStringAttribute ("id"));
        return ids;
    };
    // A first run writes an ordinary list, and the list case builds its text on that list.
    ASSERT_EQ (run ({ "--list" }).out, allEight);
    const auto freshList = knownList().loadFileAsString();
    juce::StringArray many;
    for (int i = 0; i < 40000; ++i)
        many.add (refusedName (i));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::String list;         // empty: none
        juce::MemoryBlock marker;  // empty: none
        juce::StringArray refused; // what the list holds afterwards
    };
    // This local bytesOf hides the free one for the rest of the test. It gives a string's UTF-8
    // bytes with no closing zero.
    const auto bytesOf = [] (const juce::String& text) {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    };
    // Each entry becomes a BLACKLISTED element, and all of them are inserted just before the
    // list's closing tag.
    juce::StringArray manyInList;
    for (const auto& name : many)
        manyInList.add ("  <BLACKLISTED id=\"" + name + "\"/>\n");
    const char* const notUtf8Lines = "/home/x/.vst3/ZUNO caf\xe9.vst3\n/home/x/.vst3/ZUNO \xed\xa0\x80.vst3\n";
    // The size comes from strlen, so the marker is exactly these bytes with no closing zero, and
    // they are stored raw rather than going through a juce::String.
    const juce::MemoryBlock notUtf8 (notUtf8Lines, std::strlen (notUtf8Lines));
    // Each case's refused entries are what the saved list must hold after the run, and again after
    // the next start. For the marker that is not UTF-8, the expected entries keep every byte of
    // each line, each byte outside valid UTF-8 becoming one character written in UTF-8.
    const Case cases[] {
        { "40,000 refused files in the list",
          { "--rescan", "--list" },
          freshList.replace ("</KNOWNPLUGINS>", manyInList.joinIntoString ("") + "</KNOWNPLUGINS>"),
          {},
          many },
        { "a marker of 40,000 lines", { "--list" }, {}, bytesOf (many.joinIntoString ("\n") + "\n"), many },
        { "marker lines that are not UTF-8",
          { "--list" },
          {},
          notUtf8,
          { juce::String::fromUTF8 ("/home/x/.vst3/ZUNO caf\xc3\xa9.vst3"),
            juce::String::fromUTF8 ("/home/x/.vst3/ZUNO \xc3\xad\xc2\xa0\xc2\x80.vst3") } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from an empty data folder, holding only that case's list or marker.
        dataFolder().deleteRecursively();
        ASSERT_TRUE (dataFolder().createDirectory());
        if (c.list.isNotEmpty())
        {
            ASSERT_TRUE (knownList().replaceWithText (c.list));
        }
        if (! c.marker.isEmpty())
        {
            ASSERT_TRUE (Catalog::scanPedalFile().replaceWithData (c.marker.getData(), c.marker.getSize()));
        }

        ProgramRun program (setting(), c.arguments);
        auto r = program.finish (60000);
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_EQ (r.out, allEight);
        // The marker is gone once the search is over.
        EXPECT_FALSE (Catalog::scanPedalFile().exists());
        EXPECT_EQ (refusedIn(), c.refused);

        // The next start reads what was written, and keeps it.
        r = run ({ "--list" });
        // The second start, without --rescan, reads what the first wrote: it says nothing, sets
        // nothing aside and keeps the same refused entries.
        EXPECT_EQ (r.out, allEight);
        EXPECT_EQ (r.err, "");
        EXPECT_FALSE (dataFolder().getChildFile ("plugins unreadable.xml").exists());
        EXPECT_EQ (refusedIn(), c.refused);
    }
}

// The list and the scan marker that cannot be written are said: under a file-size limit the
// list does not fit, and a folder in the marker's place takes no marker.
TEST_F (CommandLine, AListOrAScanMarkerThatCannotBeWrittenIsSaid)
{
    // A 1 KB limit on file size. The list of eight does not fit, yet the run lists all eight with
    // exit code 0, and no list is left.
    auto r = run ({ "--rescan", "--list" }, 1);
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.out, allEight);
    EXPECT_EQ (r.err, "could not save the list of known plug-ins in " + knownList().getFullPathName()
                          + " (the file would be too big)\n");
    EXPECT_FALSE (knownList().exists());

    // Makes the marker's path a folder that is not empty, by making a folder inside it.
    ASSERT_TRUE (Catalog::scanPedalFile().getChildFile ("in the way").createDirectory());
    r = run ({ "--rescan", "--list" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.out, allEight);
    // Only the start of the message is fixed; the reason in brackets after it is not checked.
    EXPECT_TRUE (
        r.err.startsWith ("could not save the scan marker in " + Catalog::scanPedalFile().getFullPathName() + " ("))
        << r.err;
    EXPECT_EQ (listedFiles (knownList()).size(), 8); // the list is written all the same

    // A list that is there stays as it was when the one that would replace it cannot be written.
    const auto before = knownList().loadFileAsString();
    // The folder at the marker's place is still there, so more than the list's line may be said,
    // which is why only the start is checked. The list saved before must stay byte for byte.
    r = run ({ "--rescan", "--list" }, 1);
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_EQ (r.out, allEight);
    EXPECT_TRUE (r.err.startsWith ("could not save the list of known plug-ins in " + knownList().getFullPathName()
                                   + " (the file would be too big)\n"))
        << r.err;
    EXPECT_EQ (knownList().loadFileAsString(), before);
}

// The home folder and the plug-in folders are the system's bytes: a name on the way that is not
// UTF-8 (a Latin-1 "é", with "/" or "//" after it) reaches the folders the system means. A bundle
// whose path is not UTF-8 is said and left out, a folder that links back up is searched once, and
// the list is kept in the home folder as it is. A home folder the program cannot take at all is
// said, with exit code 1.
TEST_F (CommandLine, AHomeOrAPlugInFolderNotInUtf8IsTheFolderTheSystemMeans)
{
    // The test home's path as the system's bytes. The homes made below it are named in bytes, so
    // their names can hold bytes that are not UTF-8.
    const auto base = bytesOf (home.home());
    const auto exists = [] (const std::string& path) {
        struct stat info;
        return ::stat (path.c_str(), &info) == 0;
    };
    // The program with HOME set to these bytes, whatever they are.
    const auto listWithHome = [this] (const std::string& variable) {
        auto s = setting();
        // Runs /usr/bin/env with HOME=<bytes> ahead of the program's path, so the program sees
        // HOME as exactly these bytes, whatever home the setting names.
        s.program = juce::File ("/usr/bin/env");
        ProgramRun program (s, ProgramRun::Bytes { { "HOME=" + variable, bytesOf (ProgramRun::program()), "--list" } });
        return program.finish (60000);
    };
    // Sorts the lines of standard error, each with its newline, so the order in which bundles are
    // reported does not matter. A last piece with no newline is kept as it is, and empty text
    // gives empty text. Example: "b\nc\na\n" becomes "a\nb\nc\n".
    const auto sortedLines = [] (const std::string& text) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();)
        {
            // When no newline is left, find gives npos, and the minimum then takes the rest of the
            // text.
            const auto end = std::min (text.find ('\n', at), text.size() - 1);
            lines.push_back (text.substr (at, end + 1 - at));
            at = end + 1;
        }
        std::sort (lines.begin(), lines.end());
        std::string sorted;
        for (const auto& line : lines)
            sorted += line;
        return sorted;
    };

    struct Case
    {
        const char* name;
        std::string homeFolder;   // made below the test's home, with the bundles in its .vst3
        std::string homeVariable; // HOME as it is set
        bool sivoInLatin1Folder;  // ZUNO SIVO in .vst3/Caf\xe9
        bool loop;                // .vst3/loop links to the home folder, which holds .vst3 again
    };
    // The trailing // and /./ check that HOME is taken as the system takes it, with the list
    // landing in the folder itself. The loop case adds .vst3/loop, which points back at that home
    // folder.
    const Case cases[] {
        { "a Latin-1 byte and // after it", "r\xe9n/x", "r\xe9n/x//", false, false },
        { "a Latin-1 byte before /", "r\xe9/x", "r\xe9/x", false, false },
        { "a plug-in folder not in UTF-8", "u", "u", true, false },
        { "a folder that links back up", "u", "u/./", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = base + "/" + c.homeFolder;
        const auto plugins = folder + "/.vst3";
        // Each case copies the built bundles into its own home's .vst3 with the shell, working in
        // bytes because the folder name may not be UTF-8.
        ASSERT_EQ (std::system (
                       ("mkdir -p '" + folder + "' && cp -R '" + bytesOf (home.pluginFolder()) + "' '" + plugins + "'")
                           .c_str()),
                   0);
        if (c.loop)
        {
            // A link .vst3/loop to "..", the home folder itself, so the search meets .vst3 again
            // below it; each bundle must still be listed once.
            ASSERT_EQ (::symlink ("..", (plugins + "/loop").c_str()), 0);
        }
        // Each bundle's full path, in byte order as the map keeps it, with its product. The
        // expected output and errors are worked out from these paths.
        std::map<std::string, juce::String> bundles; // path: product
        for (const auto& product : ProductHome::builtProductNames())
            bundles[plugins + "/" + product.toStdString() + ".vst3"] = product;
        if (c.sivoInLatin1Folder)
        {
            // SIVO moves into a folder whose name holds a Latin-1 byte, so in this case only its
            // path can fail the UTF-8 check.
            const auto moved = plugins + "/Caf\xe9/ZUNO SIVO.vst3";
            ASSERT_EQ (::mkdir ((plugins + "/Caf\xe9").c_str(), 0777), 0);
            ASSERT_EQ (std::rename ((plugins + "/ZUNO SIVO.vst3").c_str(), moved.c_str()), 0);
            bundles.erase (plugins + "/ZUNO SIVO.vst3");
            bundles[moved] = "ZUNO SIVO";
        }

        std::string said;
        auto listed = allEight;
        auto count = 8;
        // Builds the expectation from the full paths, home folder included: each path isUtf8
        // rejects gives one skip line and one product fewer.
        for (const auto& [bundle, product] : bundles)
            if (! isUtf8 (bundle))
            {
                said += "skipping " + bundle
                        + ": a plug-in loads only from a path in UTF-8 (rename the folder or the bundle whose name "
                          "is not)\n";
                // --count lowers the count before without() writes it into the count line.
                listed = without (listed, product, --count);
            }

        // HOME is given with the case's trailing slashes; the list must still be found in the
        // folder itself.
        const auto r = listWithHome (base + "/" + c.homeVariable);
        EXPECT_EQ (r.exitCode, 0) << "signal " << r.signal;
        EXPECT_EQ (r.out, listed);
        EXPECT_EQ (sortedLines (r.errBytes), said);

        // The list is kept in the home folder, once for each bundle, and read back at the next start.
        const auto list = folder + "/.config/Hylex/ZUNO BRENOLA/plugins.xml";
        // The list's path is built from the folder's bytes without the trailing slashes, so this
        // checks where the system actually put it.
        ASSERT_TRUE (exists (list)) << list;
        // Each bundle is listed once, the loop included; fileOfBytes makes a juce::File from the
        // byte path.
        EXPECT_EQ (listedFiles (fileOfBytes (list)).size(), count);
        const auto next = listWithHome (base + "/" + c.homeVariable);
        EXPECT_EQ (next.out, listed);
        EXPECT_EQ (sortedLines (next.errBytes), count == 0 ? said : std::string()); // none found: searched again
        // Removes the case's top folder, the part of homeFolder before the first "/". For "u",
        // find gives npos and substr takes the whole name.
        ASSERT_EQ (
            std::system (("rm -rf '" + base + "/" + c.homeFolder.substr (0, c.homeFolder.find ('/')) + "'").c_str()),
            0);
    }

    // A home folder that is no path the program can take: said, nothing is made, exit code 1.
    for (const auto& variable : { base + "/caf\xe9", base + "/\xff\xff/x" })
    {
        // Two HOME values the program refuses, one ending in a Latin-1 byte and one holding 0xff
        // bytes. Each exits with code 1, prints nothing on standard output and says one line.
        const auto r = listWithHome (variable);
        EXPECT_EQ (r.exitCode, 1);
        EXPECT_EQ (r.out, "");
        EXPECT_EQ (r.errBytes, "zuno brenola: the home folder (HOME) " + variable
                                   + " cannot be used: a name in it is not text this program can take\n");
    }
    // Afterwards the test home holds only .vst3 and work: each case removed its folder, and the
    // refused homes made nothing.
    juce::StringArray inHome;
    for (const auto& entry :
         juce::RangedDirectoryIterator (home.home(), false, "*", juce::File::findFilesAndDirectories))
        inHome.add (entry.getFile().getFileName());
    inHome.sort (false);
    EXPECT_EQ (inHome, juce::StringArray ({ ".vst3", "work" }));
}

TEST_F (CommandLine, RendersEachFactoryRigByNameInWholeBlocks)
{
    struct Case
    {
        const char* rig;
        const char* seconds;
        juce::String lines;
        bool sounds; // with no MIDI and no input coming in
    };
    // Each factory rig with a length and what it prints before its rendered line. Rigs fed only by
    // MIDI or by the inputs are expected silent here.
    const Case cases[] = {
        { "AGUA PRIMERA", "1", aguaPrimera, true },
        { "CAMPANARIO", "0.5",
          "  ZUNO FEVA  plays\n  ZUNO RUMA  plays\n  ZUNO QUINTARO  plays\n  gate EVERY MIDI IN > FEVA\n"
          "  gate FEVA > RUMA\n  gate RUMA > QUINTARO\n  gate QUINTARO > MAIN OUT\n",
          false },
        { "EL RIO", "2.5", "  ZUNO SIVO  plays\n  gate INPUTS 1-2 > SIVO\n  gate SIVO > MAIN OUT\n", false },
        { "NOCHE LARGA", "1",
          "  ZUNO TOMRIX  plays\n  ZUNO SIVO  plays\n  ZUNO QUINTARO  plays\n  ZUNO SOLVIN  plays\n"
          "  gate EVERY MIDI IN > TOMRIX\n  gate TOMRIX > SIVO\n  gate SIVO > QUINTARO\n"
          "  gate QUINTARO > SOLVIN\n  gate SOLVIN > MAIN OUT\n",
          false },
        { "DOS BUEYES", "1",
          "  ZUNO VELDAN  plays\n  ZUNO RUMA  plays\n  gate VELDAN > MAIN OUT\n  gate EVERY MIDI IN > RUMA\n"
          "  gate RUMA > MAIN OUT\n",
          true },
        { "TIERRA Y SAL", "1",
          "  ZUNO VELDAN  plays\n  ZUNO KOLMER  plays\n  ZUNO SIVO  plays\n  gate VELDAN > KOLMER\n"
          "  gate KOLMER > MAIN OUT\n  gate KOLMER > SIVO\n  gate SIVO > MAIN OUT\n",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rig);
        const auto file = at (juce::String (c.rig) + ".wav");
        // The output is given as a bare name, so it lands in the work folder the run starts in and
        // is printed as its full path.
        const auto r = run ({ "--render", c.rig, c.seconds, file.getFileName() });
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_EQ (r.err, "");
        // The rig lines come first, then "rendered", the seconds as given, the file's full path
        // and the peak.
        EXPECT_TRUE (r.out.startsWith (c.lines)) << r.out;
        EXPECT_TRUE (
            r.out.fromFirstOccurrenceOf (c.lines, false, false)
                .startsWith ("rendered " + juce::String (c.seconds) + " s to " + file.getFullPathName() + "  peak "))
            << r.out;

        const auto wav = readWav (file);
        ASSERT_TRUE (wav.valid);
        // Each render is 48 kHz, stereo and 24-bit, and carries no metadata.
        EXPECT_EQ (wav.sampleRate, 48000.0);
        EXPECT_EQ (wav.channels, 2);
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.metadata, 0);
        EXPECT_EQ (wav.samples, wholeBlocks (juce::String (c.seconds).getDoubleValue()));
        // The printed peak is the file's measured peak in dB, within 0.01, with -100 dB as the
        // floor. A silent render therefore prints -100, and sounds is false exactly when that
        // floor is printed.
        EXPECT_NEAR (printedPeak (r.out), juce::Decibels::gainToDecibels (wav.peak, -100.0f), 0.01);
        EXPECT_EQ (printedPeak (r.out) > -100.0, c.sounds);
    }
    EXPECT_EQ (readWav (at ("AGUA PRIMERA.wav")).samples, 48128); // one second is 94 whole blocks

    // The name in any letter case is the same rig and gives the same file.
    EXPECT_EQ (run ({ "--render", "agua Primera", "1", "lower.wav" }).exitCode, 0);
    // The rig name in another letter case gives a file identical byte for byte, header included.
    juce::MemoryBlock upper, lower;
    at ("AGUA PRIMERA.wav").loadFileAsData (upper);
    at ("lower.wav").loadFileAsData (lower);
    EXPECT_TRUE (upper == lower);

    // Nothing but the known list was written: no settings, no last rig.
    EXPECT_EQ (filesUnder (dataFolder()), juce::StringArray ({ "plugins.xml" }));
}

TEST_F (CommandLine, ARigWithMissingProductsRendersSilenceAndSaysWhy)
{
    // Only SIVO is installed. The two missing products are marked, each gate touching them is
    // marked with the reason, and the render is silent, with a peak of exactly 0 printed as -100
    // dB, yet still full length at 48128 frames.
    uninstallAll();
    home.install ("ZUNO SIVO");
    const auto r = run ({ "--render", "TIERRA Y SAL", "1", "t.wav" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.out.startsWith ("  ZUNO VELDAN  NOT ON THIS COMPUTER\n"
                                   "  ZUNO KOLMER  NOT ON THIS COMPUTER\n"
                                   "  ZUNO SIVO  plays\n"
                                   "  gate VELDAN > KOLMER  (VELDAN IS NOT ON THIS COMPUTER)\n"
                                   "  gate KOLMER > MAIN OUT  (KOLMER IS NOT ON THIS COMPUTER)\n"
                                   "  gate KOLMER > SIVO  (KOLMER IS NOT ON THIS COMPUTER)\n"
                                   "  gate SIVO > MAIN OUT\n"
                                   "rendered 1 s to "))
        << r.out;
    EXPECT_TRUE (r.out.endsWith ("  peak -100 dB\n")) << r.out;
    const auto wav = readWav (at ("t.wav"));
    EXPECT_EQ (wav.samples, 48128);
    EXPECT_EQ (wav.peak, 0.0f);
}

TEST_F (CommandLine, RendersARigFileByRelativeAndAbsolutePath)
{
    // A rig file in a subfolder of work, reached both relative to work and by its full path.
    const auto rigFile = at ("rigs/My Set.brenola");
    rigFile.getParentDirectory().createDirectory();
    rigFile.replaceWithText (mySet, false, false, "\n");

    // A double quote in a name is part of the name, also beside another argument with a quote
    // or a blank: each argument is one, as the system gives it.
    at ("rigs/a\"b.brenola").replaceWithText (mySet, false, false, "\n");

    struct Case
    {
        juce::StringArray arguments;
        juce::String wav;
    };
    // The last case puts the rig path before --render as well, but the rig and the file come from
    // the arguments after --render. Each case deletes its WAV, so the next case that writes the
    // same name is checked afresh.
    const Case cases[] = {
        { { "--render", "rigs/My Set.brenola", "1", "set.wav" }, "set.wav" },
        { { "--render", rigFile.getFullPathName(), "1", "set.wav" }, "set.wav" },
        { { "--render", "rigs/a\"b.brenola", "1", "set.wav" }, "set.wav" },
        { { "--render", "rigs/a\"b.brenola", "1", "my set.wav" }, "my set.wav" },
        { { "rigs/a\"b.brenola", "--render", "rigs/a\"b.brenola", "1", "q.wav" }, "q.wav" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" | "));
        const auto r = run (c.arguments);
        EXPECT_EQ (r.exitCode, 0) << r.err;
        // mySetLines shows that the rig file was read, with its closed gate and its gate at zero,
        // and not a factory rig.
        EXPECT_TRUE (r.out.startsWith (mySetLines + "rendered 1 s to " + at (c.wav).getFullPathName())) << r.out;
        EXPECT_GT (printedPeak (r.out), -100.0);
        EXPECT_EQ (readWav (at (c.wav)).samples, 48128);
        at (c.wav).deleteFile();
    }
}

TEST_F (CommandLine, ListAndRenderTogetherAndTheQuietCases)
{
    // The one line said, with exit code 2, when --render has fewer than three values after it.
    const juce::String renderNeedsThree = "--render needs a rig, a length in seconds and a file to render to: "
                                          "--render <rig> <seconds> <file>\n";
    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        juce::String out, err;
    };
    // Here a rig that is not found exits 1 and too few values exit 2; with --list before a failing
    // render, the list is still printed. --export, with or without --rescan, exits 0 and prints
    // nothing. The length "none" renders 0 s to an empty WAV.
    const Case cases[] = {
        { { "--list", "--render", "AGUA PRIMERA", "1", "a.wav" },
          0,
          allEight + aguaPrimera + "rendered 1 s to " + at ("a.wav").getFullPathName(),
          "" },
        { { "--list", "--render", "NO SUCH RIG", "1", "n.wav" },
          1,
          allEight,
          "no rig called NO SUCH RIG (NOT A RIG FILE)\n" },
        { { "--render", "rigs", "1", "n.wav" }, 1, "", "no rig called rigs (NOT A RIG FILE)\n" },
        { { "--render", "", "1", "n.wav" }, 1, "", "no rig called  (NOT A RIG FILE)\n" },
        { { "--render", "AGUA PRIMERA", "1" }, 2, "", renderNeedsThree },
        { { "--render" }, 2, "", renderNeedsThree },
        { { "--list", "--render", "x", "1" }, 2, allEight, renderNeedsThree },
        { { "--export" }, 0, "", "" },
        { { "--export", "--rescan" }, 0, "", "" },
        { { "--render", "AGUA PRIMERA", "none", "z.wav" },
          0,
          aguaPrimera + "rendered 0 s to " + at ("z.wav").getFullPathName() + "  peak -100 dB\n",
          "" },
    };
    // A folder named rigs, so the rig name "rigs" names a folder rather than a rig file.
    at ("rigs").createDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" | "));
        const auto r = run (c.arguments);
        EXPECT_EQ (r.exitCode, c.exitCode);
        EXPECT_TRUE (r.out.startsWith (c.out)) << r.out;
        // Cases with a rendered line are checked by their start only, because the peak that ends
        // that line is not fixed; the other cases must match whole.
        if (! c.out.contains ("rendered"))
        {
            EXPECT_EQ (r.out, c.out);
        }
        EXPECT_EQ (r.err, c.err);
    }
    EXPECT_FALSE (at ("n.wav").exists());
    // The "none" render left a WAV with no frames.
    EXPECT_EQ (readWav (at ("z.wav")).samples, 0);
}

TEST_F (CommandLine, RefusesLengthsAndOutputsItCannotRender)
{
    const auto rigFile = at ("My Set.brenola");
    rigFile.replaceWithText (mySet, false, false, "\n");
    // A read-only folder does not stop root from writing, so as root the place that cannot be
    // written is /sys instead.
    const auto unwritable = getuid() == 0 ? juce::File ("/sys") : at ("locked");
    if (getuid() != 0)
    {
        unwritable.createDirectory();
        unwritable.setReadOnly (true);
    }

    struct Case
    {
        juce::StringArray arguments;
        juce::String err; // its one line starts so
        int fileSizeLimitKb;
    };
    // Refused lengths are negative, not a number, infinite or too long. Refused outputs are in a
    // missing folder, in a locked folder, a folder, too big for a size limit, or the rig file
    // itself, also by way of rigs/../. One second is 48128 frames × 2 channels × 3 bytes = 288768
    // bytes, over 100 KB; 0.1 s is 5120 × 6 = 30720 bytes, over 16 KB.
    const Case cases[] = {
        { { "--render", "AGUA PRIMERA", "-1", "x.wav" }, "can't render -1 seconds", 0 },
        { { "--render", "AGUA PRIMERA", "-0.001", "x.wav" }, "can't render -0.001 seconds", 0 },
        { { "--render", "AGUA PRIMERA", "nan", "x.wav" }, "can't render nan seconds", 0 },
        { { "--render", "AGUA PRIMERA", "inf", "x.wav" }, "can't render inf seconds", 0 },
        { { "--render", "AGUA PRIMERA", "44740", "x.wav" }, "can't render 44740 seconds", 0 },
        { { "--render", "AGUA PRIMERA", "1", "no folder/x.wav" },
          "can't write " + at ("no folder/x.wav").getFullPathName(),
          0 },
        { { "--render", "AGUA PRIMERA", "1", unwritable.getChildFile ("x.wav").getFullPathName() },
          "can't write " + unwritable.getChildFile ("x.wav").getFullPathName(),
          0 },
        { { "--render", "AGUA PRIMERA", "1", "rigs" }, "can't write " + at ("rigs").getFullPathName(), 0 },
        { { "--render", "AGUA PRIMERA", "1", "x.wav" }, "can't write " + at ("x.wav").getFullPathName(), 100 },
        { { "--render", "AGUA PRIMERA", "0.1", "x.wav" }, "can't write " + at ("x.wav").getFullPathName(), 16 },
        { { "--render", "My Set.brenola", "1", "My Set.brenola" },
          "won't write over the rig file " + rigFile.getFullPathName(),
          0 },
        { { "--render", rigFile.getFullPathName(), "1", "rigs/../My Set.brenola" },
          "won't write over the rig file",
          0 },
    };
    at ("rigs").createDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" | "));
        // Each refusal exits 2, says one line on standard error and prints no rendered line.
        const auto r = run (c.arguments, c.fileSizeLimitKb);
        EXPECT_EQ (r.exitCode, 2);
        EXPECT_TRUE (r.err.startsWith (c.err)) << r.err;
        EXPECT_EQ (r.err.indexOfChar ('\n'), r.err.length() - 1) << "one line";
        EXPECT_FALSE (r.out.contains ("rendered")) << r.out;
    }

    // The rig file is unchanged, rigs is still a folder, and no WAV or temporary file is left in
    // work.
    EXPECT_EQ (rigFile.loadFileAsString(), juce::String (mySet));
    EXPECT_TRUE (at ("rigs").isDirectory());
    EXPECT_EQ (filesUnder (work), juce::StringArray ({ "My Set.brenola" })); // no WAV, no leftovers
    // Gives the locked folder its write permission back.
    if (getuid() != 0)
        unwritable.setReadOnly (false);
}

TEST_F (CommandLine, ARenderWritesWhatALinkPointsAtAndNeverReplacesWhatIsNotAFile)
{
    // A link to a take in another folder: the link stays, the file it points at gets the render.
    const auto real = at ("takes/old.wav");
    real.getParentDirectory().createDirectory();
    real.replaceWithText ("old");
    // link.wav in work points at takes/old.wav. The render must replace what old.wav holds and
    // leave link.wav a link.
    ASSERT_TRUE (real.createSymbolicLink (at ("link.wav"), false));
    const auto pipe = at ("pipe.wav");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto socketFile = at ("socket.wav");
    {
        // Binding a Unix socket to the path leaves a socket file there; the descriptor is closed
        // at once and the file stays. The path must fit in sun_path together with its closing
        // zero, which memcpy copies too.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = socketFile.getFullPathName().toStdString();
        ASSERT_LT (path.size(), sizeof (address.sun_path));
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE (fd, 0);
        EXPECT_EQ (bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        close (fd);
    }
    const juce::String notAFileBut = "it is not a file but a ";
    const juce::String finished = ", and a WAV file is finished at its start once it is complete: name a file or a "
                                  "device to render to)\n";
    // Rigs a link to data/rigs, out.wav in it a link to ../shared/out.wav.
    const LinkedFolders linked (work, "out.wav");
    ASSERT_TRUE (linked.made);

    struct Case
    {
        juce::File target;
        int exitCode;
        juce::String err; // its one line starts so
    };
    // Two links and /dev/null succeed with exit code 0. A pipe, a socket, /dev/full and standard
    // output as a pipe are refused with exit code 2.
    const Case cases[] = {
        { at ("link.wav"), 0, "" },
        { linked.named(), 0, "" },
        { juce::File ("/dev/null"), 0, "" },
        { pipe, 2, "can't write " + pipe.getFullPathName() + " (" + notAFileBut + "pipe" + finished },
        { socketFile, 2, "can't write " + socketFile.getFullPathName() + " (" + notAFileBut + "socket" + finished },
        { juce::File ("/dev/full"), 2, "can't write /dev/full (the disk is full)" },
        // Standard output, here a pipe to the test, through the system's link for it.
        { juce::File ("/dev/stdout"), 2, "can't write /dev/stdout (" + notAFileBut + "pipe" + finished },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        if (! c.target.exists())
            continue; // a machine without /dev/full
        const auto r = run ({ "--render", "AGUA PRIMERA", "0.1", c.target.getFullPathName() });
        EXPECT_EQ (r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE (r.err.startsWith (c.err)) << r.err;
        if (c.exitCode == 0)
        {
            EXPECT_EQ (r.err, ""); // a device too: no complaint from the WAV writer's seeks
        }
        // A rendered line is printed exactly when the run succeeded.
        EXPECT_EQ (r.out.contains ("rendered"), c.exitCode == 0) << r.out;
    }
    // held() has a full 0.1 s render of 5120 frames, and astray() does not exist.
    EXPECT_EQ (readWav (linked.held()).samples, wholeBlocks (0.1));
    EXPECT_FALSE (linked.astray().exists());

    EXPECT_TRUE (at ("link.wav").isSymbolicLink());
    EXPECT_EQ (readWav (real).samples, wholeBlocks (0.1));
    // lstat does not follow links, so these checks look at the pipe and the devices themselves:
    // each is still of its kind and was not replaced by a file.
    struct stat info;
    ASSERT_EQ (lstat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    for (const auto* device : { "/dev/null", "/dev/full" })
        if (lstat (device, &info) == 0)
        {
            EXPECT_TRUE (S_ISCHR (info.st_mode)) << device;
        }
    EXPECT_EQ (filesUnder (at ("takes")), juce::StringArray ({ "old.wav" })); // no leftovers

    // A link to a link to the rig file being rendered is the rig file: it is not written over.
    const auto rigFile = at ("rigs/My Set.brenola");
    rigFile.getParentDirectory().createDirectory();
    rigFile.replaceWithText (mySet, false, false, "\n");
    // second.wav leads to rigs/first.wav, which leads to the rig file: two links deep.
    ASSERT_TRUE (rigFile.createSymbolicLink (at ("rigs/first.wav"), false));
    ASSERT_TRUE (at ("rigs/first.wav").createSymbolicLink (at ("second.wav"), false));
    const auto r = run ({ "--render", rigFile.getFullPathName(), "0.1", at ("second.wav").getFullPathName() });
    EXPECT_EQ (r.exitCode, 2);
    EXPECT_TRUE (r.err.startsWith ("won't write over the rig file")) << r.err;
    EXPECT_EQ (rigFile.loadFileAsString(), juce::String (mySet));

    // Nor is it when one of the two paths goes through a linked folder, either way round.
    ASSERT_EQ (symlink ("rigs", at ("linked").getFullPathName().toRawUTF8()), 0);
    // linked is a link to rigs, so each pair names the rig file twice with different text. Both
    // orders are refused, and the rig stays unchanged.
    const std::pair<const char*, const char*> ways[] { { "linked/My Set.brenola", "rigs/My Set.brenola" },
                                                       { "rigs/My Set.brenola", "linked/My Set.brenola" } };
    for (const auto& [rig, output] : ways)
    {
        SCOPED_TRACE (rig);
        const auto way = run ({ "--render", rig, "0.1", output });
        EXPECT_EQ (way.exitCode, 2);
        EXPECT_TRUE (way.err.startsWith ("won't write over the rig file")) << way.err;
        EXPECT_EQ (rigFile.loadFileAsString(), juce::String (mySet));
    }
}

TEST_F (CommandLine, APathMeansWhatItMeansToTheSystem)
{
    // deep/a and "la", a link to it: for the system la/../x is deep/x; as text it would be ./x.
    ASSERT_TRUE (at ("deep/a").createDirectory());
    // la points at deep/a relative to work, so for the system la/.. is deep.
    ASSERT_EQ (symlink ("deep/a", at ("la").getFullPathName().toRawUTF8()), 0);
    const auto here = bytesOf (work);
    const auto otherRig = juce::String ("<RIG name=\"OTHER\" tempo=\"90\"/>");
    // MY SET is in deep/ and in -d.brenola, and OTHER sits beside them in work. Which one is read
    // tells whether a path went through the link or was shortened as text.
    for (const auto* name : { "deep/mine.brenola", "deep/r.brenola", "-d.brenola" })
        ASSERT_TRUE (at (name).replaceWithText (mySet, false, false, "\n"));
    for (const auto* name : { "mine.brenola", "r.brenola" })
        ASSERT_TRUE (at (name).replaceWithText (otherRig));
    ASSERT_TRUE (at ("out.wav").replaceWithText ("the take from before"));
    ASSERT_TRUE (at ("notes.txt").replaceWithText ("notes"));
    // A folder whose name holds a Latin-1 byte, made through the system with bytes. ff is a name
    // of 240 bytes of 0xff, 244 bytes with .wav.
    const std::string latin1 = "caf\xe9", ff (240, '\xff');
    ASSERT_EQ (mkdir ((here + "/" + latin1).c_str(), 0755), 0);
    {
        std::ofstream rig (here + "/" + latin1 + "/a.brenola");
        rig << mySet;
    }

    // The system's own answer: where the path leads once it is there.
    const auto realPath = [&] (const std::string& given) {
        // realpath resolves links and .. as the system does. Its result is freed with free, and a
        // path that does not resolve gives "(nowhere)".
        std::unique_ptr<char, decltype (&std::free)> real (::realpath ((here + "/" + given).c_str(), nullptr),
                                                           &std::free);
        return real != nullptr ? std::string (real.get()) : std::string ("(nowhere)");
    };

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string said;   // standard error starts so; empty: nothing
        std::string output; // the WAV made, as given (its real path is the one printed); empty: none
        bool mySetRead;     // the rig read was MY SET, not OTHER
    };
    const std::string aName = "a name in it is not text this program can take";
    // ~ is not expanded, a leading dash is part of a name, // counts as one slash, and a trailing
    // slash needs a folder. A .. after a missing folder or after a file fails as the system fails.
    // Each refused output exits 2, and each rig not found exits 1.
    const Case cases[] = {
        { { "--render", "deep/mine.brenola", "0.1", "la/../mine.brenola" },
          2,
          "won't write over the rig file",
          "",
          false },
        { { "--render", "AGUA PRIMERA", "0.1", "la/../out.wav" }, 0, "", "la/../out.wav", false },
        { { "--render", "la/../r.brenola", "0.1", "r.wav" }, 0, "", "r.wav", true },
        { { "--render", "-d.brenola", "0.1", "-d.wav" }, 0, "", "-d.wav", true },
        { { "--render", "AGUA PRIMERA", "0.1", "slash.wav/" },
          2,
          "can't write " + here + "/slash.wav/ (no such folder)",
          "",
          false },
        { { "--render", "AGUA PRIMERA", "0.1", "r.brenola/" },
          2,
          "can't write " + here + "/r.brenola/ (not a folder)",
          "",
          false },
        { { "--render", "r.brenola/", "0.1", "x.wav" }, 1, "no rig called r.brenola/ (NOT A FOLDER)", "", false },
        { { "--render", "missing/../r.brenola", "0.1", "x.wav" },
          1,
          "no rig called missing/../r.brenola (NO SUCH FOLDER)",
          "",
          false },
        { { "--render", "AGUA PRIMERA", "0.1", "~x.wav" }, 0, "", "~x.wav", false },
        { { "--render", "AGUA PRIMERA", "0.1", ff + ".wav" }, 0, "", ff + ".wav", false },
        { { "--render", latin1 + "//a.brenola", "0.1", latin1 + "//out.wav" }, 0, "", latin1 + "/out.wav", true },
        { { "--render", "voil\xe0.brenola", "0.1", "v.wav" },
          1,
          "no rig called voil\xe0.brenola (" + juce::String (aName).toUpperCase().toStdString() + ")",
          "",
          false },
        // A file on the way: the system goes no further.
        { { "--render", "AGUA PRIMERA", "0.1", "notes.txt/../o.wav" },
          2,
          "can't write " + here + "/notes.txt/../o.wav (not a folder)",
          "",
          false },
        { { "--render", "notes.txt/../r.brenola", "0.1", "x.wav" },
          1,
          "no rig called notes.txt/../r.brenola (NOT A FOLDER)",
          "",
          false },
        { { "--render", "AGUA PRIMERA", "0.1", "voil\xe0.wav" },
          2,
          "can't write " + here + "/voil\xe0.wav (" + aName + ")",
          "",
          false },
    };
    for (const auto& c : cases)
    {
        // Each case has four arguments, so [1] is the rig and [3] the output.
        SCOPED_TRACE (c.arguments[1] + " > " + c.arguments[3]);
        // The arguments go as bytes, so names that are not UTF-8 reach the program as given.
        ProgramRun program (setting(), ProgramRun::Bytes { c.arguments });
        const auto r = program.finish (30000); // none of them hangs
        EXPECT_EQ (r.exitCode, c.exitCode) << r.errBytes;
        // Standard error must start with the expected words, and an empty expectation requires it
        // to be empty.
        EXPECT_EQ (r.errBytes.substr (0, c.said.size()), c.said);
        if (c.said.empty())
        {
            EXPECT_EQ (r.errBytes, "");
        }
        // rfind from 0 tests whether the output starts with the MY SET lines up to the note on the
        // closed gate; OTHER prints no such lines.
        EXPECT_EQ (r.outBytes.rfind (
                       "  ZUNO VELDAN  plays\n  ZUNO SIVO  plays\n  gate VELDAN > MAIN OUT\n  gate VELDAN > SIVO  (", 0)
                       == 0,
                   c.mySetRead)
            << r.outBytes;
        if (! c.output.empty())
        {
            // The printed path is the real one, with links and .. resolved. So la/../out.wav is
            // reported as work/deep/out.wav, and the WAV is read there.
            const auto real = realPath (c.output);
            EXPECT_NE (r.outBytes.find ("rendered 0.1 s to " + real + "  peak "), std::string::npos) << r.outBytes;
            EXPECT_EQ (readWav (juce::File::createFileWithoutCheckingPath (textOfBytes (real))).samples,
                       wholeBlocks (0.1));
        }
    }

    // What the text's meaning would have hit is as it was.
    EXPECT_EQ (at ("mine.brenola").loadFileAsString(), otherRig);
    // What the text reading of the paths would have hit is untouched: out.wav in work keeps its
    // old text while deep/out.wav exists, slash.wav and o.wav were never made, and ~x.wav sits in
    // work.
    EXPECT_EQ (at ("deep/mine.brenola").loadFileAsString(), juce::String (mySet));
    EXPECT_EQ (at ("out.wav").loadFileAsString(), "the take from before");
    EXPECT_TRUE (at ("deep/out.wav").existsAsFile());
    EXPECT_FALSE (at ("slash.wav").exists());
    EXPECT_FALSE (at ("o.wav").exists());
    EXPECT_TRUE (juce::File (work.getFullPathName() + "/~x.wav").existsAsFile()); // not in a home folder
}

// Started in a working folder that was deleted: a relative path has nothing to count from and is
// refused, as the system refuses it (the shell says "No such file or directory"); an absolute one
// is taken.
TEST_F (CommandLine, ARelativePathFromAWorkingFolderThatWasDeletedIsRefused)
{
    ASSERT_TRUE (at ("r.brenola").replaceWithText (mySet, false, false, "\n"));
    const auto here = bytesOf (work);
    const auto gone = at ("gone");
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string said; // all of standard error; empty: nothing
    };
    // A relative output exits 2, a relative rig exits 1, and all-absolute paths exit 0 and say
    // nothing.
    const Case cases[] {
        { { "--render", "AGUA PRIMERA", "0.1", "dc2.wav" },
          2,
          "can't write dc2.wav (no working folder to count it from)\n" },
        { { "--render", "r.brenola", "0.1", here + "/x.wav" },
          1,
          "no rig called r.brenola (NO WORKING FOLDER TO COUNT IT FROM)\n" },
        { { "--render", here + "/r.brenola", "0.1", here + "/abs.wav" }, 0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments[1] + " > " + c.arguments[3]);
        // The previous case's rmdir removed gone, so each case makes it again.
        ASSERT_TRUE (gone.createDirectory());
        auto s = setting();
        s.folder = gone;
        s.program = juce::File ("/bin/sh"); // which deletes the folder it stands in, then starts the program
        // sh -c runs the script with the program's path as $0 and the case's arguments as $@.
        // rmdir "$PWD" removes the shell's own folder, and exec replaces the shell with the
        // program, which still stands in that removed folder.
        std::vector<std::string> arguments { "-c", "rmdir \"$PWD\" && exec \"$0\" \"$@\"",
                                             ProgramRun::program().getFullPathName().toStdString() };
        arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());
        ProgramRun program (s, ProgramRun::Bytes { arguments });
        const auto r = program.finish (30000);
        EXPECT_EQ (r.exitCode, c.exitCode) << r.errBytes;
        EXPECT_EQ (r.errBytes, c.said);
    }
    // A relative name counted from "/" would have made these files; neither is there.
    EXPECT_FALSE (juce::File ("/dc2.wav").exists());
    EXPECT_FALSE (juce::File ("/x.wav").exists());
    EXPECT_TRUE (at ("abs.wav").existsAsFile());
}

TEST_F (CommandLine, ARenderKeepsTheModeOfTheFileItReplacesAndTakesNamesUpToTheLimit)
{
    const auto kept = at ("kept.wav");
    kept.replaceWithText ("the take from before");
    ASSERT_EQ (chmod (kept.getFullPathName().toRawUTF8(), 0600), 0);
    const auto longName = juce::String::repeatedString ("n", 250 - 4) + ".wav"; // 250 bytes

    // The file that replaces kept.wav must take its 0600 mode, and the 250-byte name must be
    // written whole.
    for (const auto& name : { juce::String ("kept.wav"), longName })
    {
        SCOPED_TRACE (name.length());
        const auto r = run ({ "--render", "AGUA PRIMERA", "0.1", name });
        EXPECT_EQ (r.exitCode, 0);
        EXPECT_EQ (r.err, "");
        EXPECT_EQ (readWav (at (name)).samples, wholeBlocks (0.1));
    }
    struct stat info;
    ASSERT_EQ (stat (kept.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    juce::StringArray both;
    both.add ("kept.wav");
    both.add (longName);
    // Only the two WAVs are there: no temporary file is left by either render.
    EXPECT_EQ (filesUnder (work), both); // no leftovers
}

TEST_F (CommandLine, CtrlCStopsARenderAndLeavesNoWav)
{
    const auto target = at ("long.wav");
    target.replaceWithText ("the take from before");
    ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    // 40000 s, so the render is still going when it is interrupted.
    ProgramRun program (setting(), { "--render", "AGUA PRIMERA", "40000", "long.wav" });
    // The last rig line comes before the rendered line, so waiting for it and then 200 ms more
    // puts the stop in the middle of the render.
    ASSERT_TRUE (program.waitForOutput ("  gate SIVO > MAIN OUT\n"));
    juce::Thread::sleep (200); // well into the blocks

    // Meanwhile the render grows in a hidden file beside the target, with the target's mode.
    const auto growing = filesUnder (work);
    ASSERT_EQ (growing.size(), 2) << growing.joinIntoString (", ");
    // There are exactly two files, the target and the temporary; whichever is not long.wav is the
    // temporary.
    const auto temporary = growing[growing[0] == "long.wav" ? 1 : 0];
    EXPECT_TRUE (temporary.startsWith (".long.wav.") && temporary.endsWith (".tmp")) << temporary;
    struct stat info;
    ASSERT_EQ (stat (at (temporary).getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    program.interrupt();
    const auto r = program.finish (10000);

    // 130 is 128 plus 2, the number of SIGINT, the code for a process ended by Ctrl-C. The target
    // keeps its old text, and the temporary is gone.
    EXPECT_EQ (r.exitCode, 130);
    EXPECT_FALSE (r.out.contains ("rendered"));
    EXPECT_EQ (target.loadFileAsString(), "the take from before");
    EXPECT_EQ (filesUnder (work), juce::StringArray ({ "long.wav" }));
}

TEST_F (CommandLine, CtrlCStopsAScan)
{
    const auto pedal = Catalog::scanPedalFile(); // names the file being scanned
    ProgramRun program (setting(), { "--list" });
    // Waits up to 30 s, checking each millisecond, for the marker that shows a scan is under way;
    // once the deadline passes it interrupts anyway.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! pedal.exists() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    program.interrupt();
    const auto r = program.finish (10000);

    EXPECT_EQ (r.exitCode, 130);
    EXPECT_EQ (r.out, "");
    EXPECT_FALSE (knownList().exists()); // a stopped scan writes no list
}

TEST_F (CommandLine, RunsBesideARunningWindow)
{
    // The lock a running window of this home holds; it has no pipe to hand anything over.
    const auto lockName = InstanceLink::lockName (home.home().getChildFile (".config/Hylex/ZUNO BRENOLA"));
    // Holds the lock, without waiting, as a running window would; the headless runs must still
    // list and render by themselves.
    juce::InterProcessLock window (lockName);
    ASSERT_TRUE (window.enter (0));
    // Tidy's destructor removes the lock's file in /var/tmp when the test ends, also after a
    // failed ASSERT. It is destroyed before window, the reverse of the order of declaration.
    const struct Tidy
    {
        juce::File file;
        ~Tidy() { file.deleteFile(); }
    } tidy { juce::File ("/var/tmp").getChildFile (lockName) };

    EXPECT_EQ (run ({ "--list" }).out, allEight);
    const auto r = run ({ "--render", "AGUA PRIMERA", "1", "a.wav" });
    EXPECT_EQ (r.exitCode, 0);
    EXPECT_TRUE (r.out.contains ("rendered 1 s")) << r.out;
    EXPECT_TRUE (at ("a.wav").existsAsFile());
}
} // namespace zuno::brenola::test
