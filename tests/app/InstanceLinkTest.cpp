#include "app/InstanceLink.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

namespace
{
TEST (InstanceLink, AHandedOverCommandLineNamesFilesByTheirFullPath)
{
    const juce::File here ("/home/me/rigs");
    struct Case
    {
        juce::String given, sent;
    };
    const Case cases[] = {
        { "night.brenola", "/home/me/rigs/night.brenola" },
        { "\"My Rig.BRENOLA\"", "\"/home/me/rigs/My Rig.BRENOLA\"" },
        { "../old/a.brenola", "/home/me/old/a.brenola" },
        { "/elsewhere/b.brenola", "/elsewhere/b.brenola" },
        { "--rescan  x.brenola", "--rescan /home/me/rigs/x.brenola" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (InstanceLink::withAbsolutePaths (c.given, here), c.sent) << c.given;
}
} // namespace
