// A home folder whose name is not UTF-8, with "//" after it in HOME: the window comes, and what
// the program keeps lands in that home folder as the system names it.
#include "app/WindowHarness.h"
#include "model/GivenPath.h"

#include <cstdlib>
#include <sys/stat.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
class HomeFolderWindowTest : public WindowHarness
{};
} // namespace

TEST_F (HomeFolderWindowTest, AHomeFolderNotInUtf8ShowsTheWindowAndKeepsTheLastRigThere)
{
    const auto folder = bytesOf (home->home()) + "/r\xe9n/x";
    ASSERT_EQ (std::system (("mkdir -p '" + folder + "'").c_str()), 0);

    auto s = runSetting();
    s.program = juce::File ("/usr/bin/env");
    program = std::make_unique<ProgramRun> (
        s, ProgramRun::Bytes { { "HOME=" + folder + "//", bytesOf (ProgramRun::program()) } });
    ASSERT_TRUE (program->waitForOutput ("ZUNO WINDOW  native yes", 60000)) << program->errorSoFar();
    ASSERT_TRUE (waitUntil ([this] { return mainWindow().isNotEmpty(); }));

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0);
    struct stat info;
    EXPECT_EQ (::stat ((folder + "/.config/Hylex/ZUNO BRENOLA/last.brenola").c_str(), &info), 0);
}
