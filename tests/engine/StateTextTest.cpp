#include "model/StateText.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

TEST (StateText, EncodesInTheMemoryBlockFormAndDecodesBack)
{
    EXPECT_EQ (StateText::encode ({}), "0.");

    for (size_t size : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 100u, 4097u })
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) (i * 37 + 11);

        const auto text = StateText::encode (block);
        EXPECT_EQ (text, block.toBase64Encoding());
        EXPECT_EQ (StateText::byteCount (text), (juce::int64) size);

        juce::MemoryBlock back ("old", 3);
        ASSERT_TRUE (StateText::decode (text, back)) << text;
        ASSERT_EQ (back.getSize(), size);
        EXPECT_TRUE (size == 0 || back.matches (block.getData(), size));
    }
}

TEST (StateText, ChecksCountLengthAndAlphabetBeforeDecoding)
{
    const auto valid = StateText::encode (juce::MemoryBlock ("abc", 3)); // "3.Xxxx": four characters
    ASSERT_EQ (valid.length(), 6);

    const juce::String refused[] {
        "",                           // nothing
        "3",                          // no point
        ".AAAA",                      // no count
        "-1.x",                       // a negative count (the framework throws on it)
        "+3.AAAA",                    // a sign
        " 3.AAAA",                    // a blank before the count
        "2000000000.x",               // a count far beyond the text (the framework would allocate it)
        "99999999999999999999999.AA", // a count that overflows
        "3.AAA",                      // one character short
        "3.AAAAA",                    // one character too many
        "3.AA A",                     // a blank inside
        "3.AA-A",                     // outside the alphabet
        juce::String (juce::CharPointer_UTF8 ("3.AA\xc3\xa9")), // not ASCII
        "0.A",                                                  // characters for nothing
    };

    for (const auto& text : refused)
    {
        juce::MemoryBlock state ("old", 3);
        EXPECT_FALSE (StateText::isValid (text)) << text.substring (0, 40);
        EXPECT_FALSE (StateText::decode (text, state)) << text.substring (0, 40);
        EXPECT_EQ (state, juce::MemoryBlock ("old", 3));
        EXPECT_EQ (StateText::byteCount (text), -1);
    }

    for (const auto& text : { valid, juce::String ("0."), juce::String ("3....."), juce::String ("1.++") })
        EXPECT_TRUE (StateText::isValid (text)) << text;
}
