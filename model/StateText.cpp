/*
 * Checks and converts the text form of a saved state. encode hands the block to the memory block's
 * own base64 form. byteCount checks that form in full and reads its count, isValid is byteCount's
 * check alone, and decode runs that check before any decoding.
 */
#include "model/StateText.h"

namespace zuno::brenola
{
namespace
{
    bool inAlphabet (char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
    }
} // namespace

juce::String StateText::encode (const juce::MemoryBlock& state) { return state.toBase64Encoding(); }

juce::int64 StateText::byteCount (const juce::String& text)
{
    // The text is plain ASCII when valid, so its UTF-8 bytes are its characters.
    const char* t = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();

    size_t digits = 0;
    juce::uint64 count = 0;
    while (digits < length && t[digits] >= '0' && t[digits] <= '9')
    {
        count = count * 10 + (juce::uint64) (t[digits] - '0');
        // Checked after each digit, so a long run of digits stops before the count can overflow.
        if (count > maxBytes)
            return -1;
        ++digits;
    }

    if (digits == 0 || digits >= length || t[digits] != '.')
        return -1;

    // encode writes exactly one character for every six bits, rounded up.
    const auto chars = length - digits - 1;
    // For example, 4 bytes make 32 bits, and (32 + 5) / 6 gives 6 characters.
    if (chars != (size_t) ((count * 8 + 5) / 6))
        return -1;

    for (size_t i = digits + 1; i < length; ++i)
        if (! inAlphabet (t[i]))
            return -1;

    return (juce::int64) count;
}

bool StateText::isValid (const juce::String& text) { return byteCount (text) >= 0; }

bool StateText::decode (const juce::String& text, juce::MemoryBlock& state)
{
    if (! isValid (text))
        return false;

    // A local block, so `state` stays as it was when decoding fails.
    juce::MemoryBlock decoded;
    if (! decoded.fromBase64Encoding (text))
        return false;

    state = std::move (decoded);
    return true;
}
} // namespace zuno::brenola
