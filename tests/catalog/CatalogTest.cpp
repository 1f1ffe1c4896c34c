/*
 * Tests Catalog over a FakeShelf of made-up plug-in files that FakeFormat searches and loads. It
 * checks which files become products and with what kind and channel counts, and how the known list
 * plugins.xml is written, kept in order and read back without searching. It also checks how make()
 * finds a moved plug-in again with one search, how a plug-in that killed a scan is refused from
 * then on, and that scans run without a display. Each fixture test starts in an empty ProductHome,
 * so there is no known list at first; the last test uses the built products instead of the shelf.
 */
#include "catalog/Catalog.h"
#include "fakes/FakeFormat.h"
#include "model/RigKeys.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zuno::brenola;
using test::FakeFormat;
using test::FakeShelf;
using test::ProductHome;

namespace
{
// Every catalog test runs in a home folder of its own, so the data folder is a fresh one.
class CatalogTest : public ::testing::Test
{
protected:
    // Guards that the data folder lies inside this fixture's home, so the known list and the scan
    // files the tests write and delete stay there.
    void SetUp() override { ASSERT_TRUE (dataFolder().isAChildOf (home.home())); }

    // Each call is a fresh Catalog on the same shelf, as a new start of the program would be; the
    // formats are handed over in the order given.
    std::unique_ptr<Catalog> open (juce::StringArray formats = { "VST3" })
    {
        return std::make_unique<Catalog> (FakeFormat::formats (shelf, formats));
    }

    static juce::StringArray names (const Catalog& c)
    {
        juce::StringArray list;
        for (const auto& e : c.products())
            list.add (e.name);
        return list;
    }

    // The files of the described plug-ins and the refused files, in the order plugins.xml holds them.
    static juce::StringArray listedFiles()
    {
        juce::StringArray files;
        // An absent or unparsable file gives an empty list, since parseXML returns null. Refused
        // entries carry their file in the id attribute, described ones in file.
        if (const auto xml = juce::parseXML (Catalog::knownListFile()))
            for (const auto* e : xml->getChildIterator())
                files.add ((e->hasTagName ("BLACKLISTED") ? "refused " : "")
                           + e->getStringAttribute (e->hasTagName ("BLACKLISTED") ? "id" : "file"));
        return files;
    }

    test::ProductHome home { test::ProductHome::Start::empty };
    // Shared, so the test can put, remove or make files unloadable between opens while catalogs
    // hold it.
    std::shared_ptr<FakeShelf> shelf = std::make_shared<FakeShelf>();
};

// Name, format and file are fixed, so only category, flag and channel counts vary from case to
// case.
juce::PluginDescription described (const juce::String& category, int ins, int outs, bool instrument)
{
    juce::PluginDescription d;
    d.name = "ZUNO TEST";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/p/ZUNO TEST.vst3";
    d.category = category;
    d.isInstrument = instrument;
    d.numInputChannels = ins;
    d.numOutputChannels = outs;
    return d;
}
} // namespace

TEST (KindRule, CategoryFlagAndChannelsDecideKindAndDefaults)
{
    struct Case
    {
        const char* category;
        bool instrument;
        int ins, outs;
        const juce::String& kind;
        int wantIns, wantOuts;
    };
    // The rows show the precedence. Fx or Effect makes an effect even with the instrument flag;
    // MidiEffects or Generator makes a MIDI product even with Instrument; then Instrument, Synth
    // or the flag makes an instrument. With no telling category the channels decide: in and out an
    // effect, out only an instrument, no out a MIDI product. Effects reporting no channels get
    // 2/2, instruments without outputs get 2 outputs, and MIDI products keep what they report.
    const Case cases[] = {
        { "Fx|Reverb", false, 2, 2, effectKind, 2, 2 },
        { "Fx", false, 0, 0, effectKind, 2, 2 }, // an effect that reports nothing
        { "Effect", false, 1, 1, effectKind, 1, 1 },
        { "Fx|Instrument", true, 0, 2, effectKind, 2, 2 },  // the Fx test comes first
        { "fx|Reverb", false, 0, 2, instrumentKind, 0, 2 }, // categories are case-sensitive
        { "MidiEffects", false, 0, 0, midiProductKind, 0, 0 },
        { "Instrument|Generator", true, 0, 2, midiProductKind, 0, 2 }, // outputs do not matter
        { "Generator", false, 2, 2, midiProductKind, 2, 2 },
        { "Instrument|Synth", true, 0, 2, instrumentKind, 0, 2 },
        { "Instrument", false, 0, 0, instrumentKind, 0, 2 }, // no inputs stays no inputs
        { "", true, 2, 0, instrumentKind, 2, 2 },
        { "Synth", false, 0, 0, instrumentKind, 0, 2 },
        { "Analyzer", false, 2, 2, effectKind, 2, 2 }, // by its channels
        { "", false, 0, 2, instrumentKind, 0, 2 },
        { "", false, 0, 0, midiProductKind, 0, 0 },
        { "", false, 2, 0, midiProductKind, 2, 0 }, // a MIDI product keeps its counts
    };
    for (const auto& c : cases)
    {
        // The label reads, for example, "Fx|Reverb 2/2", or " instrument 2/0" for an empty
        // category with the flag.
        SCOPED_TRACE (juce::String (c.category) + " " + (c.instrument ? "instrument " : "") + juce::String (c.ins) + "/"
                      + juce::String (c.outs));
        const auto d = described (c.category, c.ins, c.outs, c.instrument);
        const auto e = makeEntry (d);
        EXPECT_EQ (e.kind, c.kind);
        EXPECT_EQ (e.ins, c.wantIns);
        EXPECT_EQ (e.outs, c.wantOuts);
        // Every kind but effect takes MIDI; only MIDI products give it.
        EXPECT_EQ (e.takesMidi, c.kind != effectKind);
        EXPECT_EQ (e.givesMidi, c.kind == midiProductKind);
        EXPECT_EQ (e.name, "ZUNO TEST");
        EXPECT_EQ (e.format, "VST3");
        EXPECT_EQ (e.identifier, d.createIdentifierString());
    }
}

TEST_F (CatalogTest, ListsOnlyTheMakersProductsOncePerNameInNameOrder)
{
    shelf->put ("/p/ZUNO BASS.vst3", "ZUNO BASS", "Instrument|Synth", 0, 2);
    shelf->put ("AudioUnit:Synths/aumu,zbas,Hylx", "ZUNO BASS", "Instrument|Synth", 0, 2, "AudioUnit");
    shelf->put ("AudioUnit:Synths/aumu,zfor,Acme", "ZUNO FOREIGN", "Instrument|Synth", 0, 2, "AudioUnit");
    shelf->put ("AudioUnit:Synths/aumu,zsol,Hylx", "ZUNO AU ONLY", "Fx", 2, 2, "AudioUnit");
    shelf->put ("/p/ZUNOBASS.vst3", "ZUNOBASS", "Fx|Delay", 2, 2, "VST3", "hylex audio");
    shelf->put ("/p/ZUNO OTHER.vst3", "ZUNO OTHER", "Fx", 2, 2, "VST3", "Acme");
    shelf->put ("/p/ZUNO MIXED.vst3", "Zuno Mixed", "Fx");
    shelf->put ("/p/zuno lower.vst3", "ZUNO LOWER", "Fx");
    shelf->put ("/p/ZUNO.vst3", "ZUNO", "Instrument", 0, 2);
    shelf->put ("/p/ZUNO 2.vst3", "ZUNO 2", "Instrument", 0, 2);
    shelf->put ("/b/ZUNO DUP.vst3", "ZUNO DUP", "Fx", 2, 2);
    shelf->put ("/a/ZUNO DUP.vst3", "ZUNO DUP", "Fx", 2, 2);
    shelf->put ("/p/ZUNO a.vst3", "ZUNO a", "Generator", 0, 0);

    // VST3 wins over another format of the same name whichever is searched first.
    for (const auto& formats : { juce::StringArray { "AudioUnit", "VST3" }, juce::StringArray { "VST3", "AudioUnit" } })
    {
        SCOPED_TRACE (formats.joinIntoString (","));
        shelf->scanned.clear();
        // Deleting the known list makes each pass scan afresh instead of reading what the previous
        // pass wrote.
        Catalog::knownListFile().deleteFile();
        auto catalog = open (formats);
        catalog->scan (false);

        // Filtering happens before loading. The lower-case file and the AudioUnit from the other
        // maker are never loaded, while ZUNOBASS, given a lower-case maker string, is loaded and
        // listed.
        EXPECT_FALSE (shelf->scanned.contains ("/p/zuno lower.vst3"));
        EXPECT_FALSE (shelf->scanned.contains ("AudioUnit:Synths/aumu,zfor,Acme"));
        EXPECT_TRUE (shelf->scanned.contains ("/p/ZUNOBASS.vst3"));

        // ZUNO FOREIGN and ZUNO OTHER are left out for their maker, Zuno Mixed for its case, and
        // ZUNO 2 because ZUNO is there. The order is by character code: ' ' (0x20) comes before
        // 'B', and 'D' (0x44) before 'a' (0x61). Hence ZUNO a sorts after ZUNO DUP and before
        // ZUNOBASS.
        EXPECT_EQ (names (*catalog),
                   juce::StringArray ({ "ZUNO", "ZUNO AU ONLY", "ZUNO BASS", "ZUNO DUP", "ZUNO a", "ZUNOBASS" }));
        Maker::Entry e;
        ASSERT_TRUE (catalog->find ("ZUNO BASS", "", e));
        EXPECT_EQ (e.format, "VST3");
        ASSERT_TRUE (catalog->find ("ZUNO DUP", "", e));
        // Of the two files named ZUNO DUP, the /a one is kept even though /b was put on the shelf
        // first; the hash of its path is part of the identifier.
        EXPECT_TRUE (e.identifier.contains (juce::String::toHexString (juce::String ("/a/ZUNO DUP.vst3").hashCode())));
        ASSERT_TRUE (catalog->find ("ZUNO AU ONLY", "VST3", e)); // no VST3: the entry of that name
        EXPECT_EQ (e.format, "AudioUnit");
        EXPECT_EQ (e.kind, effectKind);
    }

    // Without "ZUNO" beside it, "ZUNO 2" is a product like any other.
    shelf->remove ("/p/ZUNO.vst3");
    // The known list still names /p/ZUNO.vst3, so this start searches again, and ZUNO 2 is no
    // longer hidden.
    auto catalog = open();
    EXPECT_TRUE (names (*catalog).contains ("ZUNO 2"));
}

TEST_F (CatalogTest, TheKnownListIsWrittenInTheDataFolderAndKeepsItsOrderFromRunToRun)
{
    shelf->put ("/p/ZUNO C.vst3", "ZUNO C", "Fx");
    shelf->put ("/p/ZUNO A.vst3", "ZUNO A", "Fx");
    shelf->put ("/p/ZUNO B.vst3", "ZUNO B", "Instrument|Synth", 0, 2);

    // An empty data folder: no products and nothing written until the application scans.
    {
        auto catalog = open();
        EXPECT_TRUE (catalog->products().isEmpty());
        EXPECT_FALSE (Catalog::knownListFile().exists());
        catalog->scan (false);
    }
    EXPECT_EQ (Catalog::knownListFile(), home.home().getChildFile (".config/Hylex/ZUNO BRENOLA/plugins.xml"));
    // The list is written in file order even though the files were put as C, A, B.
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "/p/ZUNO A.vst3", "/p/ZUNO B.vst3", "/p/ZUNO C.vst3" }));
    const auto firstRun = Catalog::knownListFile().loadFileAsString();

    // Read back: the same products without searching, and a scan with nothing new writes the
    // very same file.
    shelf->searches = 0;
    {
        auto catalog = open();
        // Reading the list back starts no search.
        EXPECT_EQ (shelf->searches, 0);
        EXPECT_EQ (names (*catalog), juce::StringArray ({ "ZUNO A", "ZUNO B", "ZUNO C" }));
        Maker::Entry b;
        ASSERT_TRUE (catalog->find ("ZUNO B", "VST3", b));
        EXPECT_EQ (b.kind, instrumentKind);
        EXPECT_EQ (b.ins, 0);
        catalog->scan (false);
    }
    EXPECT_EQ (Catalog::knownListFile().loadFileAsString(), firstRun);

    // Something new is added behind what was known, and stays there.
    shelf->put ("/p/ZUNO 0.vst3", "ZUNO 0", "Fx");
    shelf->scanned.clear();
    open()->scan (false);
    // Only the new file is loaded; the three known ones are taken from the list.
    EXPECT_EQ (shelf->scanned, juce::StringArray ({ "/p/ZUNO 0.vst3" }));
    // The new file is appended after the known ones, not sorted in, and the further scan below
    // keeps it there.
    EXPECT_EQ (listedFiles(),
               juce::StringArray ({ "/p/ZUNO A.vst3", "/p/ZUNO B.vst3", "/p/ZUNO C.vst3", "/p/ZUNO 0.vst3" }));
    const auto thirdRun = Catalog::knownListFile().loadFileAsString();
    open()->scan (false);
    EXPECT_EQ (Catalog::knownListFile().loadFileAsString(), thirdRun);

    // A forced scan searches everything again, in the order of the files.
    shelf->scanned.clear();
    open()->scan (true);
    EXPECT_EQ (shelf->scanned.size(), 4);
    // '0' (0x30) sorts before 'A' (0x41), so ZUNO 0 now leads.
    EXPECT_EQ (listedFiles(),
               juce::StringArray ({ "/p/ZUNO 0.vst3", "/p/ZUNO A.vst3", "/p/ZUNO B.vst3", "/p/ZUNO C.vst3" }));
}

TEST_F (CatalogTest, AListedPluginThatHasGoneMakesTheNextStartSearchAgain)
{
    shelf->put ("/p/ZUNO A.vst3", "ZUNO A", "Fx");
    shelf->put ("/p/ZUNO B.vst3", "ZUNO B", "Fx");
    open()->scan (false);

    shelf->remove ("/p/ZUNO A.vst3");
    shelf->searches = 0;
    auto catalog = open();
    // The listed ZUNO A file is missing, so opening searches once and rewrites the list without
    // it.
    EXPECT_EQ (shelf->searches, 1);
    EXPECT_EQ (names (*catalog), juce::StringArray ({ "ZUNO B" }));
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "/p/ZUNO B.vst3" }));

    // A foreign or broken file is an empty list.
    Catalog::knownListFile().replaceWithText ("<OTHER><PLUGIN name=\"ZUNO X\"/></OTHER>");
    // A file with a different root element and a truncated file both read as nothing known.
    EXPECT_TRUE (open()->products().isEmpty());
    Catalog::knownListFile().replaceWithText ("<KNOWNPLUGINS><PLUG");
    EXPECT_TRUE (open()->products().isEmpty());
}

TEST_F (CatalogTest, MakeFindsTheDescriptionAgainAndSearchesOnceWhenItsFileHasGone)
{
    shelf->put ("/p/ZUNO A.vst3", "ZUNO A", "Fx");
    shelf->put ("/p/ZUNO B.vst3", "ZUNO B", "Instrument", 0, 2);
    auto catalog = open();
    catalog->scan (false);
    const auto entries = catalog->products();
    // Products come in name order, so a is ZUNO A and b is ZUNO B.
    ASSERT_EQ (entries.size(), 2);
    const auto a = entries[0], b = entries[1];

    juce::String error;
    auto instance = catalog->make (a, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "ZUNO A");
    EXPECT_EQ (instance->getSampleRate(), 48000.0);

    Maker::Entry found, untouched;
    untouched.name = "keep";
    found = untouched;
    // A failed find leaves the entry as it was, and names match case-sensitively.
    EXPECT_FALSE (catalog->find ("ZUNO C", "VST3", found));
    EXPECT_EQ (found.name, "keep");
    EXPECT_FALSE (catalog->find ("zuno a", "", found));
    EXPECT_EQ (found.name, "keep");

    // From here the count shows which failures of make() lead to a search.
    shelf->searches = 0;

    // Not known at all: no search.
    auto unknown = a;
    unknown.identifier = "VST3-ZUNO Q-0-0";
    // An identifier the catalog never listed fails at once with the program's own words.
    EXPECT_EQ (catalog->make (unknown, 48000.0, 512, error), nullptr);
    EXPECT_EQ (error, "NOT ON THIS COMPUTER");

    // There but it will not load: the format's own words, no search.
    shelf->unloadable.add ("/p/ZUNO A.vst3");
    error.clear();
    EXPECT_EQ (catalog->make (a, 48000.0, 512, error), nullptr);
    EXPECT_EQ (error, "that file would not load");
    EXPECT_EQ (shelf->searches, 0);

    // Gone: one search, and then the product is simply not there.
    shelf->remove ("/p/ZUNO A.vst3");
    error.clear();
    // The make fails, its one search drops the entry, and find no longer sees it.
    EXPECT_EQ (catalog->make (a, 48000.0, 512, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_EQ (shelf->searches, 1);
    EXPECT_FALSE (catalog->find ("ZUNO A", "VST3", found));

    // Moved elsewhere under the same name: found again by that one search.
    shelf->put ("/q/ZUNO B.vst3", "ZUNO B", "Instrument", 0, 2);
    shelf->remove ("/p/ZUNO B.vst3");
    error.clear();
    // With its file gone from /p, make searches again (the second search in all), finds ZUNO B
    // under /q and loads it. The entry gets the new identifier and keeps its kind.
    instance = catalog->make (b, 44100.0, 256, error);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "ZUNO B");
    EXPECT_EQ (shelf->searches, 2);
    ASSERT_TRUE (catalog->find ("ZUNO B", "VST3", found));
    EXPECT_NE (found.identifier, b.identifier);
    EXPECT_EQ (found.kind, instrumentKind);
}

TEST_F (CatalogTest, APluginThatTookTheProgramDownWhileScannedIsSkippedFromThenOn)
{
    GTEST_FLAG_SET (death_test_style, "fast"); // the child must share this home folder
    shelf->put ("/p/ZUNO A.vst3", "ZUNO A", "Fx");
    shelf->put ("/p/ZUNO CRASH.vst3", "ZUNO CRASH", "Fx");
    shelf->put ("/p/ZUNO Z.vst3", "ZUNO Z", "Fx");
    // The hook ends the child with code 3 while the crash file is being loaded. It uses _Exit, so
    // no destructors or exit handlers run.
    shelf->onScan = [] (const juce::String& file) {
        if (file.contains ("CRASH"))
            std::_Exit (3);
    };
    EXPECT_EXIT (open()->scan (false), ::testing::ExitedWithCode (3), "");
    shelf->onScan = nullptr;
    // A scan that dies leaves the pedal file behind; one that finishes removes it, as checked
    // below.
    EXPECT_TRUE (Catalog::scanPedalFile().existsAsFile());

    shelf->scanned.clear();
    ::testing::internal::CaptureStderr();
    auto catalog = open();
    // The next scan reads the pedal file, reports the file it names on stderr, skips it, and lists
    // it as refused after the described files.
    catalog->scan (false);
    const auto said = ::testing::internal::GetCapturedStderr();

    EXPECT_NE (said.find ("skipping /p/ZUNO CRASH.vst3: it crashed or hung"), std::string::npos) << said;
    EXPECT_FALSE (shelf->scanned.contains ("/p/ZUNO CRASH.vst3"));
    EXPECT_EQ (names (*catalog), juce::StringArray ({ "ZUNO A", "ZUNO Z" }));
    EXPECT_EQ (listedFiles(), juce::StringArray ({ "/p/ZUNO A.vst3", "/p/ZUNO Z.vst3", "refused /p/ZUNO CRASH.vst3" }));
    EXPECT_FALSE (Catalog::scanPedalFile().exists());

    // The refusal lasts, through forced scans too.
    shelf->scanned.clear();
    ::testing::internal::CaptureStderr();
    open()->scan (true);
    EXPECT_NE (::testing::internal::GetCapturedStderr().find ("skipping /p/ZUNO CRASH.vst3"), std::string::npos);
    EXPECT_FALSE (shelf->scanned.contains ("/p/ZUNO CRASH.vst3"));
}

// A plug-in loaded only to be described opens no connection to the display (the display going
// meanwhile would take the program down inside it): none is named while it is, and the one the
// program was given is back afterwards, as is its absence.
TEST_F (CatalogTest, APluginIsDescribedWithoutTheDisplay)
{
    shelf->put ("/p/ZUNO A.vst3", "ZUNO A", "Fx");
    shelf->put ("/p/ZUNO B.vst3", "ZUNO B", "Fx");
    // DISPLAY is changed for the whole process, so the value found here is put back at the end, or
    // left unset if it was unset.
    const auto* before = std::getenv ("DISPLAY");
    const auto hadDisplay = before != nullptr;
    const std::string given = hadDisplay ? before : "";
    for (const auto* display : { ":77", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (display != nullptr ? display : "none");
        if (display != nullptr)
            ::setenv ("DISPLAY", display, 1);
        else
            ::unsetenv ("DISPLAY");
        juce::StringArray seen;
        // The hook runs while each plug-in is loaded and notes DISPLAY as it is at that moment.
        shelf->onScan = [&] (const juce::String&) {
            const auto* now = std::getenv ("DISPLAY");
            seen.add (now != nullptr ? now : "(none)");
        };
        open()->scan (true);
        shelf->onScan = nullptr;

        ASSERT_EQ (seen.size(), 2);
        for (const auto& name : seen)
            EXPECT_TRUE (name != ":77" && name != "(none)" && ! name.contains (":")) << name;
        const auto* after = std::getenv ("DISPLAY");
        EXPECT_EQ (after != nullptr ? std::string (after) : std::string ("(none)"),
                   display != nullptr ? std::string (display) : std::string ("(none)"));
    }
    if (hadDisplay)
        ::setenv ("DISPLAY", given.c_str(), 1);
    else
        ::unsetenv ("DISPLAY");
}

TEST_F (CatalogTest, AStoppedScanLeavesTheKnownListAsItWas)
{
    shelf->put ("/p/ZUNO A.vst3", "ZUNO A", "Fx");
    open()->scan (false);
    const auto before = Catalog::knownListFile().loadFileAsString();

    shelf->put ("/p/ZUNO B.vst3", "ZUNO B", "Fx");
    shelf->put ("/p/ZUNO C.vst3", "ZUNO C", "Fx");
    int asked = 0;
    // The stop callback answers no to the first question and yes to every later one, so the forced
    // scan ends after loading ZUNO A.
    Catalog catalog (FakeFormat::formats (shelf), [&] { return ++asked > 1; });
    shelf->scanned.clear();
    catalog.scan (true);

    EXPECT_EQ (shelf->scanned, juce::StringArray ({ "/p/ZUNO A.vst3" }));
    // Stopped early, the scan writes nothing and leaves no pedal file.
    EXPECT_EQ (Catalog::knownListFile().loadFileAsString(), before);
    EXPECT_FALSE (Catalog::scanPedalFile().exists());
}

TEST_F (CatalogTest, FindsSortsAndMakesTheBuiltProducts)
{
    // Runs only where the real products were built; each is installed into this home.
    if (! ProductHome::productsWereBuilt())
        GTEST_SKIP() << "built without the products";
    for (const auto& name : ProductHome::builtProductNames())
        ASSERT_TRUE (home.install (name));

    struct Expected
    {
        const char* name;
        const juce::String& kind;
        int ins, outs;
    };
    const Expected eight[] = {
        { "ZUNO FEVA", midiProductKind, 0, 0 },  { "ZUNO KOLMER", effectKind, 2, 2 },
        { "ZUNO QUINTARO", effectKind, 2, 2 },   { "ZUNO RUMA", instrumentKind, 0, 2 },
        { "ZUNO SIVO", effectKind, 2, 2 },       { "ZUNO SOLVIN", effectKind, 2, 2 },
        { "ZUNO TOMRIX", instrumentKind, 0, 2 }, { "ZUNO VELDAN", instrumentKind, 0, 2 },
    };

    // The known list is absent, so nothing is listed until this scan.
    Catalog first;
    EXPECT_TRUE (first.products().isEmpty());
    first.scan (false);
    const auto products = first.products();
    // All eight come in name order, all VST3.
    ASSERT_EQ (products.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (eight[i].name);
        EXPECT_EQ (products[i].name, eight[i].name);
        EXPECT_EQ (products[i].format, "VST3");
        EXPECT_EQ (products[i].kind, eight[i].kind);
        EXPECT_EQ (products[i].ins, eight[i].ins);
        EXPECT_EQ (products[i].outs, eight[i].outs);
    }
    const auto written = Catalog::knownListFile().loadFileAsString();
    EXPECT_EQ (listedFiles().size(), 8);
    // The list is in file order, and the bundle path of ZUNO FEVA comes first.
    EXPECT_EQ (listedFiles()[0], home.bundle ("ZUNO FEVA").getFullPathName());

    // Next start: read back, nothing searched, and the product plays its part.
    Catalog second;
    Maker::Entry ruma;
    ASSERT_TRUE (second.find ("ZUNO RUMA", "VST3", ruma));
    juce::String error;
    const auto instance = second.make (ruma, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), "ZUNO RUMA");
    // A scan with nothing new leaves the written file as it was.
    second.scan (false);
    EXPECT_EQ (Catalog::knownListFile().loadFileAsString(), written);

    // A product taken away is gone from the list the next start writes.
    ASSERT_TRUE (home.uninstall ("ZUNO SIVO"));
    Catalog third;
    // The third start finds the listed SIVO file gone, searches, and writes seven entries.
    EXPECT_EQ (third.products().size(), 7);
    EXPECT_FALSE (listedFiles().contains (home.bundle ("ZUNO SIVO").getFullPathName()));
    EXPECT_EQ (listedFiles().size(), 7);
}
