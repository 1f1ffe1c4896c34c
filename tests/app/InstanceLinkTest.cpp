#include "app/InstanceLink.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

namespace
{
TEST (InstanceLink, AHandedOverCommandLineNamesFilesByTheirFullPath)
{
    // Each argument stays one, whatever it holds.
    const juce::File here ("/home/me/rigs");
    struct Case
    {
        juce::StringArray given, sent;
    };
    const Case cases[] = {
        { { "night.brenola" }, { "/home/me/rigs/night.brenola" } },
        { { "My Rig.BRENOLA" }, { "/home/me/rigs/My Rig.BRENOLA" } },
        { { "a\"b.brenola", "x y.brenola" }, { "/home/me/rigs/a\"b.brenola", "/home/me/rigs/x y.brenola" } },
        { { "Late\" Show.brenola" }, { "/home/me/rigs/Late\" Show.brenola" } },
        { { "\"quoted.brenola\"" }, { "/home/me/rigs/\"quoted.brenola\"" } },
        { { "../old/a.brenola" }, { "/home/me/old/a.brenola" } },
        { { "/elsewhere/b.brenola" }, { "/elsewhere/b.brenola" } },
        { { "--rescan", "", "x.brenola" }, { "--rescan", "/home/me/rigs/x.brenola" } },
        { {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (InstanceLink::withAbsolutePaths (c.given, here), c.sent) << c.given.joinIntoString (" | ");
}
} // namespace
