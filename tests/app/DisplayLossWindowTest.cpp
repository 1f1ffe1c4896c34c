#include "app/WindowHarness.h"
#include "model/RigKeys.h"

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The end of a desktop session under the running program: the system asks it to end (SIGTERM at
// logout, SIGHUP as its terminal goes) and its X server goes a moment later, or both at once.
class DisplayLossWindowTest : public WindowHarness
{
protected:
    // One field of each stand-in product: every loaded product keeps a connection of its own to
    // the display, on a thread of its own.
    static juce::String everyProductRig (const juce::String& name)
    {
        static const std::pair<const char*, const char*> products[] {
            { "ZUNO VELDAN", "INSTRUMENT" }, { "ZUNO RUMA", "INSTRUMENT" }, { "ZUNO TOMRIX", "INSTRUMENT" },
            { "ZUNO FEVA", "MIDI" },         { "ZUNO SIVO", "EFFECT" },     { "ZUNO QUINTARO", "EFFECT" },
            { "ZUNO SOLVIN", "EFFECT" },     { "ZUNO KOLMER", "EFFECT" }
        };
        juce::String fields;
        int uid = 0;
        for (const auto& [product, kind] : products)
            fields << "<FIELD uid=\"" << juce::String::toHexString (++uid).paddedLeft ('0', 10) << "\" product=\""
                   << product << "\" format=\"VST3\" kind=\"" << kind << "\" on=\"1\" level=\"0.5\"/>";
        return "<RIG name=\"" + name + "\" tempo=\"100.0\"><FIELDS>" + fields + "</FIELDS></RIG>";
    }
};
} // namespace

// Each way, with a rig of every product handed over just before: one end, from the program,
// with exit code 0, and the handed-over rig saved as the last rig with every product's state.
TEST_F (DisplayLossWindowTest, TheRequestToEndAndTheDisplaysEndTogetherEndLikeAnyOtherEnd)
{
    ASSERT_EQ (ProductHome::builtProductNames().size(), 8);
    const struct
    {
        int signal, displayEndsAfterMs;
    } ends[] { { SIGTERM, 0 }, { SIGTERM, 10 }, { SIGTERM, 40 }, { SIGHUP, 0 }, { SIGHUP, 10 }, { SIGHUP, 40 } };

    for (int round = 0; round < 2; ++round)
        for (const auto& end : ends)
        {
            const auto name = "HANDED " + juce::String (round) + " " + juce::String (end.signal) + " "
                              + juce::String (end.displayEndsAfterMs);
            SCOPED_TRACE (name);
            if (display == nullptr)
                display = std::make_unique<VirtualDisplay> (displaySize().x, displaySize().y);
            ASSERT_TRUE (display->running()) << display->problem();
            ASSERT_TRUE (start());

            const auto handed = work.getChildFile (name + ".brenola");
            ASSERT_TRUE (handed.replaceWithText (everyProductRig (name)));
            ASSERT_EQ (runToEnd ({ handed.getFullPathName() }).exitCode, 0);
            ASSERT_TRUE (waitForStatus ("RIG  |  " + name + "  |  OPENED")) << statusLines().joinIntoString ("\n");
            juce::Thread::sleep (500); // at rest with it, as at the end of a session

            program->sendSignal (end.signal);
            juce::Thread::sleep (end.displayEndsAfterMs);
            display.reset(); // the X server ends

            const auto result = awaitEnd();
            EXPECT_EQ (result.signal, 0) << result.err;
            EXPECT_EQ (result.exitCode, 0) << result.err;
            EXPECT_FALSE (result.err.contains ("Sanitizer") || result.err.contains ("runtime error:")) << result.err;

            const auto rig = lastRig();
            EXPECT_EQ (rig[keys::name].toString(), name);
            const auto fields = rig.getChildWithName (keys::FIELDS);
            EXPECT_EQ (fields.getNumChildren(), 8);
            for (const auto& field : fields)
                EXPECT_TRUE (field[keys::state].toString().isNotEmpty()) << field[keys::product].toString();
            if (::testing::Test::HasFailure())
                return;
        }
}
