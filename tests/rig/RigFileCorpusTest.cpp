#include "fuzz/RigFileCheck.h"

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
juce::File corpus() { return juce::File (juce::String::fromUTF8 (BRENOLA_FUZZ_CORPUS)); }

struct CorpusFile
{
    std::string file, testName;
};

void PrintTo (const CorpusFile& f, std::ostream* out) { *out << f.file; }

// Every file in the corpus folder but hidden ones, in name order, so that a file dropped in is a
// new test. The test is named after the file, with what a test name cannot hold made "_" (and its
// place added when two names come out the same).
std::vector<CorpusFile> corpusFiles()
{
    std::vector<std::string> files;
    for (const auto& file : corpus().findChildFiles (juce::File::findFiles, false))
        if (! file.getFileName().startsWith ("."))
            files.push_back (file.getFileName().toStdString());
    std::sort (files.begin(), files.end());

    std::vector<CorpusFile> named;
    std::set<std::string> taken;
    for (const auto& file : files)
    {
        std::string name;
        for (const auto c : file)
            name += std::isalnum ((unsigned char) c) != 0 ? c : '_';
        if (! taken.insert (name).second)
            name += "_" + std::to_string (named.size());
        named.push_back ({ file, name });
    }
    return named;
}

class RigFileCorpus : public ::testing::TestWithParam<CorpusFile>
{};

// Each input the fuzzer kept, and each crash it found once fixed, keeps the reader's promises.
TEST_P (RigFileCorpus, ReadsAsTheReaderPromises)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (corpus().getChildFile (GetParam().file).loadFileAsData (bytes));
    EXPECT_STREQ (checkRigFileBytes (bytes.getData(), bytes.getSize()), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Fuzz, RigFileCorpus, ::testing::ValuesIn (corpusFiles()),
                          [] (const auto& file) { return file.param.testName; });
} // namespace
