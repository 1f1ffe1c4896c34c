/*
 * Checks ControlTarget::parse against a table of ids: each case gives the kind, control, uid, slot
 * number and toggle flag the parse must yield, and the id the parsed target writes back through
 * id(). Aliases such as a field's "loud" or a gate's "level" parse to a known control and write
 * back under its one spelling, while anything unknown parses to Kind::none and writes back as an
 * empty id.
 */
#include "model/ControlTarget.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

TEST (ControlTarget, IdsParseIntoTheirPartsAndBackIntoTheirOneSpelling)
{
    using Kind = ControlTarget::Kind;
    using Control = ControlTarget::Control;
    struct Case
    {
        const char* id;
        Kind kind;
        Control control;
        const char* uid;
        int number;
        bool toggle;
        // A null pointer means the id round-trips unchanged; an empty string is what a target of
        // Kind::none writes back.
        const char* spelled; // the id as written back; nullptr: as given
    };
    // Toggles in this table are play, rec, scene and the on, mute and solo controls; tempo,
    // master, macro, level, pan, amount and param are not. Scene 8 parses but scene 9 and macro 0
    // do not, so slot numbers are range-checked.
    const Case cases[] {
        { "play", Kind::play, Control::none, "", 0, true, nullptr },
        { "rec", Kind::rec, Control::none, "", 0, true, nullptr },
        { "tempo", Kind::tempo, Control::none, "", 0, false, nullptr },
        { "master", Kind::master, Control::none, "", 0, false, nullptr },
        { "macro:1", Kind::macro, Control::none, "", 1, false, nullptr },
        { "scene:8", Kind::scene, Control::none, "", 8, true, nullptr },
        { "field:ab12:on", Kind::field, Control::on, "ab12", 0, true, nullptr },
        { "field:ab12:level", Kind::field, Control::level, "ab12", 0, false, nullptr },
        { "field:ab12:pan", Kind::field, Control::pan, "ab12", 0, false, nullptr },
        { "field:ab12:mute", Kind::field, Control::mute, "ab12", 0, true, nullptr },
        { "field:ab12:solo", Kind::field, Control::solo, "ab12", 0, true, nullptr },
        { "field:ab12:loud", Kind::field, Control::level, "ab12", 0, false, "field:ab12:level" },
        { "gate:cd34:on", Kind::gate, Control::on, "cd34", 0, true, nullptr },
        { "gate:cd34:amount", Kind::gate, Control::amount, "cd34", 0, false, nullptr },
        { "gate:cd34:level", Kind::gate, Control::amount, "cd34", 0, false, "gate:cd34:amount" },
        { "param:ab12:3", Kind::param, Control::none, "ab12", 3, false, nullptr },
        // Nothing it knows: out-of-range slots, missing or extra parts, bad numbers, wrong case.
        { "macro:0", Kind::none, Control::none, "", 0, false, "" },
        { "scene:9", Kind::none, Control::none, "", 0, false, "" },
        { "macro:3x", Kind::none, Control::none, "", 0, false, "" },
        { "macro:-1", Kind::none, Control::none, "", 0, false, "" },
        { "param:ab12:-1", Kind::none, Control::none, "", 0, false, "" },
        { "param:ab12:x", Kind::none, Control::none, "", 0, false, "" },
        { "field:ab12", Kind::none, Control::none, "", 0, false, "" },
        { "field:ab12:level:x", Kind::none, Control::none, "", 0, false, "" },
        { "PLAY", Kind::none, Control::none, "", 0, false, "" },
        { "", Kind::none, Control::none, "", 0, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Every case is parsed fresh, so one bad id cannot leave state behind for the next.
        const auto t = ControlTarget::parse (c.id);
        EXPECT_EQ (t.kind, c.kind);
        EXPECT_EQ (t.control, c.control);
        EXPECT_EQ (t.uid, juce::String (c.uid));
        EXPECT_EQ (t.number, c.number);
        EXPECT_EQ (t.isToggle(), c.toggle);
        // With no spelling given, the expected id is the input itself.
        EXPECT_EQ (t.id(), juce::String (c.spelled != nullptr ? c.spelled : c.id));
    }
}
