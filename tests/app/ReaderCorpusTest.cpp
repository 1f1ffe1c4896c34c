// Every file of the corpora of the fuzz targets for the files a start reads (the settings, the
// plug-in list with the scan marker), for the river's queue and for the path taking, read once more with the checks
// of their fuzz targets: each input the fuzzers kept, and each finding once mended, keeps the
// promises.
#include "fuzz/CatalogCheck.h"
#include "fuzz/ClockCheck.h"
#include "fuzz/PathCheck.h"
#include "fuzz/RiverCheck.h"
#include "fuzz/SettingsCheck.h"
#include "support/ProductHome.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace zuno::brenola;

namespace
{
struct Reader
{
    const char* corpus; // the folder in fuzz/
    const char* (*check) (const void*, size_t);
};
// The clock follower's corpus is no reader's, but its inputs are checked the same way.
const Reader readers[] { { "corpus-settings", checkSettingsBytes },
                         { "corpus-catalog", checkCatalogBytes },
                         { "corpus-river", checkRiverBytes },
                         { "corpus-clock", checkClockBytes },
                         { "corpus-path", checkPathBytes } };

struct CorpusFile
{
    const Reader* reader;
    std::string file, testName;
};

void PrintTo (const CorpusFile& f, std::ostream* out) { *out << f.reader->corpus << "/" << f.file; }

juce::File folderOf (const Reader& reader)
{
    return juce::File (juce::String::fromUTF8 (BRENOLA_FUZZ_FOLDER)).getChildFile (reader.corpus);
}

// Every file of each corpus but hidden ones, in name order, so that a file dropped in is a new
// test, named after its corpus and its name with what a test name cannot hold made "_" (and its
// place added when two names come out the same).
std::vector<CorpusFile> corpusFiles()
{
    std::vector<CorpusFile> named;
    std::set<std::string> taken;
    for (const auto& reader : readers)
    {
        std::vector<std::string> files;
        for (const auto& file : folderOf (reader).findChildFiles (juce::File::findFiles, false))
            if (! file.getFileName().startsWith ("."))
                files.push_back (file.getFileName().toStdString());
        std::sort (files.begin(), files.end());
        for (const auto& file : files)
        {
            std::string name =
                juce::String (reader.corpus).fromFirstOccurrenceOf ("-", false, false).toStdString() + "_";
            for (const auto c : file)
                name += std::isalnum ((unsigned char) c) != 0 ? c : '_';
            if (! taken.insert (name).second)
                name += "_" + std::to_string (named.size());
            named.push_back ({ &reader, file, name });
        }
    }
    return named;
}

class ReaderCorpus : public ::testing::TestWithParam<CorpusFile>
{};

TEST_P (ReaderCorpus, KeepsThePromisesOfItsReader)
{
    const test::ProductHome home (test::ProductHome::Start::empty); // the settings and the list go there
    juce::MemoryBlock bytes;
    ASSERT_TRUE (folderOf (*GetParam().reader).getChildFile (GetParam().file).loadFileAsData (bytes));
    EXPECT_STREQ (GetParam().reader->check (bytes.getData(), bytes.getSize()), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Fuzz, ReaderCorpus, ::testing::ValuesIn (corpusFiles()),
                          [] (const auto& file) { return file.param.testName; });
} // namespace
