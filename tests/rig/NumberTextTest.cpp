/*
 * Tests numberText's reading of numbers from text. leading finds the number at the start of a
 * string, and isWhole tells whether anything follows it. read and readInt clamp to a range and
 * fall back when the text holds no number. The schema entries in props are checked to read text
 * the same way, each with its own range and fallback.
 */
#include "model/NumberText.h"
#include "model/RigSchema.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zuno::brenola;

namespace
{
TEST (NumberText, TheLeadingNumberOfAnyLength)
{
    // NaN marks a case where leading must find no number; the loop tests it with isnan because NaN
    // never equals itself.
    const double none = NAN; // the text holds no number
    const double inf = HUGE_VAL;
    struct Case
    {
        const char* text;
        double value;
        bool whole; // nothing follows it
    };
    // The cases cover surrounding spaces, signs, bare dots and trailing text after a valid prefix,
    // where "1e+" still reads 1. They also cover overflow to infinity, underflow to zero, and the
    // words "nan" and "inf", which must not count as numbers.
    const Case cases[] {
        { "12.25", 12.25, true },
        { "  7  ", 7.0, true },
        { "-4", -4.0, true },
        { "+4", 4.0, true },
        { ".5", 0.5, true },
        { "5.", 5.0, true },
        { "0.05", 0.05, true },
        { "3ms", 3.0, false },
        { "1.2.3", 1.2, false },
        { "1e", 1.0, false },
        { "1e+", 1.0, false },
        { "1e2", 100.0, true },
        { "2.5E-3", 0.0025, true },
        { "250.00000000001", 250.00000000001, true },
        { "9999999999999", 9999999999999.0, true },
        { "0.000000000000001", 1.0e-15, true },
        { "123456789012345678901234567890123456789012345678901234567890", 1.2345678901234568e59, true },
        { "0.00000000000000000000000000000000000000000000000000000000001234", 1.234e-59, true },
        { "1e999", inf, true },
        { "-1e999", -inf, true },
        { "1e9992949967297", inf, true },
        { "1e-9992949967297", 0.0, true },
        { "", none, false },
        { "   ", none, false },
        { "-", none, false },
        { ".", none, false },
        { "x12", none, false },
        { "nan", none, false },
        { "inf", none, false },
        { "-inf", none, false },
        { "e5", none, false },
    };
    for (const auto& c : cases)
    {
        const auto v = numberText::leading (c.text);
        if (std::isnan (c.value))
        {
            EXPECT_FALSE (v.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_DOUBLE_EQ (*v, c.value) << c.text;
        // isWhole is checked only for texts where a number was found.
        EXPECT_EQ (numberText::isWhole (c.text), c.whole) << c.text;
    }
}

TEST (NumberText, ReadersHoldTheRangeAndFallBackOnNoNumber)
{
    // A value above the range clamps to its top: 9999999999999 gives 250.
    EXPECT_EQ (numberText::read ("9999999999999", 0.0, 250.0, 0.0), 250.0);
    EXPECT_EQ (numberText::read ("-1e999", 0.0, 250.0, 7.0), 0.0);
    EXPECT_EQ (numberText::read ("fast", 30.0, 300.0, 120.0), 120.0);
    EXPECT_EQ (numberText::read ("12.5", 0.0, 250.0, 0.0), 12.5);

    // readInt drops the fraction toward zero: 42.9 gives 42 and -42.9 gives -42.
    EXPECT_EQ (numberText::readInt ("42.9", 0, 100, 0), 42);
    EXPECT_EQ (numberText::readInt ("-42.9", -100, 100, 0), -42);
    EXPECT_EQ (numberText::readInt ("4294967297", 1, 16, 1), 16); // never wraps round
    // A huge negative value clamps to the low end 1 instead of wrapping.
    EXPECT_EQ (numberText::readInt ("-99999999999999999999", 1, 16, 1), 1);
    EXPECT_EQ (numberText::readInt ("", 0, 100, 5), 5);

    // The schema's entries read texts alike, with their own ranges and fallbacks.
    EXPECT_EQ (props::fieldLate.fromText ("250.00000000001"), 250.0);
    EXPECT_EQ (props::fieldLate.fromText ("nothing"), 0.0);
    EXPECT_EQ (props::tempo.fromText ("nothing"), 120.0);
    // hwPair drops 3.7's fraction to give 3 and clamps 99 to 16.
    EXPECT_EQ (props::hwPair.fromText ("3.7"), 3.0);
    EXPECT_EQ (props::hwPair.fromText ("99"), 16.0);

    juce::ValueTree field (keys::FIELD);
    field.setProperty (keys::late, "9999999999999", nullptr);
    field.setProperty (keys::hwPair, "1e1", nullptr);
    // Reading a property stored as text from a tree parses and clamps it the same way, so "1e1"
    // gives 10.
    EXPECT_EQ (props::fieldLate.read (field), 250.0);
    EXPECT_EQ (props::hwPair.readInt (field), 10);
}
} // namespace
