/*
 * Builds a controller's custom mode as two SysEx messages. toSevenBit turns text into uppercase
 * printable bytes, checking each UTF-8 sequence with isWellFormed. encodeModePage lays out one
 * page from a name, a label table indexed by cc and a list of controls. writeCustomMode fills
 * those and joins page 0 and page 3 into one block. Values inside a message go through byteOf.
 */
#include "model/CustomMode.h"

namespace zuno::brenola
{
namespace
{
    const char* const modeName = "ZUNO BRENOLA";
    constexpr int maxNameBytes = 16;
    constexpr int maxLabelBytes = 31;
    constexpr juce::uint8 knobColours[] { 29, 25, 37 }; // first, second, third knob row

    // Keeps the low seven bits so that no data byte reads as a status byte: 130 becomes 2.
    juce::uint8 byteOf (int value) { return (juce::uint8) (value & 0x7f); }

    // Whether the bytes one character took are a proper UTF-8 sequence for its code.
    bool isWellFormed (const juce::uint8* bytes, std::ptrdiff_t length, juce::juce_wchar code)
    {
        const auto lead = bytes[0];
        // The length the lead byte announces; 0 for a byte that starts no sequence (80 to BF, or
        // F8 and above).
        const std::ptrdiff_t expected = lead < 0x80             ? 1
                                        : (lead & 0xe0) == 0xc0 ? 2
                                        : (lead & 0xf0) == 0xe0 ? 3
                                        : (lead & 0xf8) == 0xf0 ? 4
                                                                : 0;
        // The smallest code each length may carry, so an overlong form such as C0 80 for zero
        // fails.
        const juce::juce_wchar lowest[] { 0, 0, 0x80, 0x800, 0x10000 };
        return length == expected && code >= lowest[expected] && code <= 0x10ffff
               && ! (code >= 0xd800 && code <= 0xdfff);
    }
} // namespace

std::vector<juce::uint8> toSevenBit (const juce::String& text, int maxBytes)
{
    std::vector<juce::uint8> bytes;
    auto* const end = text.toRawUTF8() + text.getNumBytesAsUTF8();

    // The bytes are walked rather than stopping at a decoded zero; each character is taken in
    // capitals as toUpperCase makes it, and a broken sequence is one character, never ASCII.
    for (auto c = text.getCharPointer(); c.getAddress() < end && (int) bytes.size() < maxBytes;)
    {
        const auto* start = reinterpret_cast<const juce::uint8*> (c.getAddress());
        const auto code = c.getAndAdvance();
        const auto length = reinterpret_cast<const juce::uint8*> (c.getAddress()) - start;
        // A broken sequence becomes 0 and so a blank. "a" gives 'A', while "é" uppercases to a
        // code above 125 and also gives a blank.
        const auto upper = isWellFormed (start, length, code) ? juce::CharacterFunctions::toUpperCase (code) : 0;
        bytes.push_back (upper >= 32 && upper <= 125 ? (juce::uint8) upper : (juce::uint8) ' ');
    }
    return bytes;
}

std::vector<juce::uint8> encodeModePage (const juce::String& name, const juce::StringArray& labels, int page,
                                         const std::vector<ModeControl>& controls)
{
    std::vector<juce::uint8> out { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x15, 0x05, 0x00, 0x45, byteOf (page), 0x7f };

    const auto nameBytes = toSevenBit (name, maxNameBytes);
    out.push_back (0x20);
    out.push_back ((juce::uint8) nameBytes.size());
    out.insert (out.end(), nameBytes.begin(), nameBytes.end());

    for (const auto& c : controls)
        out.insert (out.end(), { 0x49, byteOf (c.id), 0x02, byteOf (c.colour), byteOf (c.style), 0x0c,
                                 byteOf (c.behaviour << 4), 0x00, byteOf (c.cc), 0x7f, 0x00 });

    for (const auto& c : controls)
    {
        // labels is indexed by the control's cc, not by its id.
        const auto label = toSevenBit (labels[c.cc], maxLabelBytes);
        // The label length sits in the low five bits: at most 31 bytes gives 0x60 | 31 = 0x7F.
        out.push_back ((juce::uint8) (0x60 | label.size()));
        out.push_back (byteOf (c.id));
        out.insert (out.end(), label.begin(), label.end());
    }

    out.push_back (0xf7);
    return out;
}

juce::MemoryBlock writeCustomMode()
{
    juce::StringArray labels;
    // 128 empty labels, one per cc, so set() below lands on the cc it names.
    for (int i = 0; i < 128; ++i)
        labels.add ({});

    for (int n = 1; n <= 8; ++n)
    {
        const juce::String number (n);
        labels.set (4 + n, number + " LEVEL");
        labels.set (12 + n, number + " SEND A");
        labels.set (20 + n, number + " SEND B");
        labels.set (28 + n, number + " PAN");
        labels.set (36 + n, number + " SOLO");
        labels.set (44 + n, number + " MUTE");
    }

    std::vector<ModeControl> knobs;
    for (int i = 0; i < 24; ++i)
        knobs.push_back ({ 0x10 + i, 13 + i, knobColours[i / 8], 3, 0 });

    std::vector<ModeControl> fadersAndButtons;
    for (int i = 0; i < 8; ++i)
        fadersAndButtons.push_back ({ 0x28 + i, 5 + i, 0, 0, 0 });
    for (int i = 0; i < 16; ++i)
        fadersAndButtons.push_back ({ 0x30 + i, 37 + i, (juce::uint8) (i < 8 ? 13 : 5), 3, 1 });

    const auto first = encodeModePage (modeName, labels, 0, knobs);
    const auto second = encodeModePage (modeName, labels, 3, fadersAndButtons);

    juce::MemoryBlock file;
    // Page 0 comes out at 506 bytes and page 3 at 490, which makes 996.
    file.append (first.data(), first.size());
    file.append (second.data(), second.size());
    return file;
}
} // namespace zuno::brenola
