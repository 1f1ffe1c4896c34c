/*
 * Tests the custom-mode export. writeCustomMode's output is checked byte by byte as two SysEx
 * pages: total size, that two writes match, framing, the shared header, and sample control and
 * label records. toSevenBit is checked for how it filters and cuts text, and encodeModePage for
 * how it cuts an over-long name and label to fit their records. The anonymous helpers turn blocks
 * and strings into byte vectors so whole runs compare with EXPECT_EQ.
 */
#include "model/CustomMode.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

namespace
{
std::vector<juce::uint8> bytesOf (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const juce::uint8*> (block.getData());
    return { data, data + block.getSize() };
}

// The range is not checked, so from + count must not pass bytes.size().
std::vector<juce::uint8> slice (const std::vector<juce::uint8>& bytes, size_t from, size_t count)
{
    return { bytes.begin() + (std::ptrdiff_t) from, bytes.begin() + (std::ptrdiff_t) (from + count) };
}

// The terminating zero is left out, so the result matches record text, which carries its length in
// a separate byte.
std::vector<juce::uint8> ascii (const char* text) { return { text, text + strlen (text) }; }
} // namespace

TEST (CustomMode, TwoPagesOf506And490Bytes)
{
    const auto file = bytesOf (writeCustomMode());
    // 996 is 506 + 490, the two pages. ASSERT stops the test here so the fixed offsets below stay
    // in range.
    ASSERT_EQ (file.size(), 996u);
    EXPECT_EQ (bytesOf (writeCustomMode()), file);

    // F0 ... F7 twice, and nothing else.
    EXPECT_EQ (file[0], 0xf0);
    EXPECT_EQ (file[505], 0xf7);
    EXPECT_EQ (file[506], 0xf0);
    EXPECT_EQ (file[995], 0xf7);
    // Every byte other than the four frame markers must be below 0x80, the seven-bit SysEx data
    // range.
    for (size_t i = 0; i < file.size(); ++i)
    {
        const bool marker = i == 0 || i == 505 || i == 506 || i == 995;
        EXPECT_TRUE (marker || file[i] < 0x80) << "byte " << i;
    }

    // Both pages open with these nine bytes. The tenth byte tells them apart: 0x00 on the first
    // page, 0x03 on the second.
    const std::vector<juce::uint8> header { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x15, 0x05, 0x00, 0x45 };
    EXPECT_EQ (slice (file, 0, 9), header);
    EXPECT_EQ (slice (file, 506, 9), header);
    EXPECT_EQ (file[9], 0x00);
    EXPECT_EQ (file[515], 0x03);
    EXPECT_EQ (file[10], 0x7f);
    EXPECT_EQ (file[516], 0x7f);
}

TEST (CustomMode, SampleRecordsAreExact)
{
    const auto file = bytesOf (writeCustomMode());

    // Page 0: name record, first knob, its label.
    std::vector<juce::uint8> name { 0x20, 0x0c };
    const auto modeName = ascii ("ZUNO BRENOLA");
    name.insert (name.end(), modeName.begin(), modeName.end());
    // Name record: 0x20, then 0x0c (12, the length of "ZUNO BRENOLA"), then the text, 14 bytes in
    // all from offset 11.
    EXPECT_EQ (slice (file, 11, 14), name);
    EXPECT_EQ (slice (file, 25, 11),
               (std::vector<juce::uint8> { 0x49, 0x10, 0x02, 0x1d, 0x03, 0x0c, 0x00, 0x00, 0x0d, 0x7f, 0x00 }));

    std::vector<juce::uint8> label { 0x68, 0x10 };
    const auto text = ascii ("1 SEND A");
    label.insert (label.end(), text.begin(), text.end());
    // Labels follow 24 control records of 11 bytes: 25 + 24 * 11 = 289. The label's first byte is
    // 0x60 plus its length (0x68 for the 8 characters of "1 SEND A"), then the control id 0x10.
    EXPECT_EQ (slice (file, 25 + 264, 10), label);

    // The third knob row's last control and its label, at the end of page 0.
    EXPECT_EQ (slice (file, 25 + 23 * 11, 11),
               (std::vector<juce::uint8> { 0x49, 0x27, 0x02, 0x25, 0x03, 0x0c, 0x00, 0x00, 0x24, 0x7f, 0x00 }));
    std::vector<juce::uint8> lastLabel { 0x65, 0x27 };
    const auto pan = ascii ("8 PAN");
    lastLabel.insert (lastLabel.end(), pan.begin(), pan.end());
    // The last label ends just before the page's closing 0xf7 at 505, so it starts at 498.
    EXPECT_EQ (slice (file, 505 - 7, 7), lastLabel);

    // Page 3: first fader, first button, ninth button.
    const size_t controls = 506 + 25;
    EXPECT_EQ (slice (file, 506 + 11, 14), name);
    EXPECT_EQ (slice (file, controls, 11),
               (std::vector<juce::uint8> { 0x49, 0x28, 0x02, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x05, 0x7f, 0x00 }));
    EXPECT_EQ (slice (file, controls + 8 * 11, 11),
               (std::vector<juce::uint8> { 0x49, 0x30, 0x02, 0x0d, 0x03, 0x0c, 0x10, 0x00, 0x25, 0x7f, 0x00 }));
    EXPECT_EQ (slice (file, controls + 16 * 11, 11),
               (std::vector<juce::uint8> { 0x49, 0x38, 0x02, 0x05, 0x03, 0x0c, 0x10, 0x00, 0x2d, 0x7f, 0x00 }));

    std::vector<juce::uint8> faderLabel { 0x67, 0x28 };
    const auto level = ascii ("1 LEVEL");
    faderLabel.insert (faderLabel.end(), level.begin(), level.end());
    EXPECT_EQ (slice (file, controls + 24 * 11, 9), faderLabel);
}

TEST (CustomMode, SevenBitTextIsCapitalsAndPlainCharactersOnly)
{
    struct Case
    {
        juce::String text;
        int maxBytes;
        const char* expected;
    };

    const Case cases[] {
        { "send a", 31, "SEND A" },
        { "a~b", 31, "A B" }, // 126 is not kept
        { "{|}", 31, "{|}" }, // 123 to 125 are
        { juce::String ("tab\there") + juce::String::charToString (0x7f), 31, "TAB HERE " },
        { juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe6\xb0\xb4")), 31, "CAF   " }, // one blank per character
        { "0123456789ABCDEFGHIJ", 16, "0123456789ABCDEF" },
        { "", 16, "" },
        { "abc", 0, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toSevenBit (c.text, c.maxBytes), ascii (c.expected)) << c.text;
}

TEST (CustomMode, NamesAndLabelsAreCutToTheirRecords)
{
    juce::StringArray labels;
    for (int i = 0; i < 128; ++i)
        labels.add ({});
    labels.set (7, juce::String::repeatedString ("x", 40));

    const auto page =
        encodeModePage ("A NAME LONGER THAN SIXTEEN", labels, 3, { { 0x28, 7, 0, 0, 0 }, { 0x29, 8, 0, 0, 0 } });
    // Header 11, name 2 + 16, two controls of 11, long label 2 + 31, empty label 2, closing 0xf7
    // 1: the name is cut to 16 bytes, the label to 31.
    ASSERT_EQ (page.size(), 11u + 18u + 22u + 33u + 2u + 1u);
    EXPECT_EQ (page[12], 16);
    EXPECT_EQ (slice (page, 13, 16), ascii ("A NAME LONGER TH"));
    EXPECT_EQ (page[51], 0x7f); // 0x60 | 31
    EXPECT_EQ (page[52], 0x28);
    EXPECT_EQ (slice (page, 53, 31), ascii ("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"));
    // An empty label keeps its record, with length 0, so its first byte is 0x60.
    EXPECT_EQ (page[84], 0x60); // an empty label
    EXPECT_EQ (page[85], 0x29);
    EXPECT_EQ (page.back(), 0xf7);
}
