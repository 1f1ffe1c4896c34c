#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The custom mode that makes a Launch Control XL 3 send what the program's channel-13 map
// expects, as the bytes of a SysEx file the controller's editor loads into a custom-mode slot.
namespace zuno::brenola
{
// One control of the mode; colour, style and behaviour are the controller maker's values.
struct ModeControl
{
    int id = 0; // the control's number on the controller
    int cc = 0; // the controller number it sends
    juce::uint8 colour = 0;
    juce::uint8 style = 0;
    juce::uint8 behaviour = 0;
};

// The whole file: page 0 (the 24 knobs) followed by page 3 (the 8 faders and 16 buttons),
// 996 bytes, the same every time.
juce::MemoryBlock writeCustomMode();

// One page as one SysEx message: header with the page number, the name record, a record per
// control, a label record per control (the label is labels[cc]), F7.
std::vector<juce::uint8> encodeModePage (const juce::String& modeName, const juce::StringArray& labels, int page,
                                         const std::vector<ModeControl>& controls);

// The text in capitals, one byte per character: the character when its code is 32 to 125,
// a blank otherwise; at most maxBytes bytes.
std::vector<juce::uint8> toSevenBit (const juce::String& text, int maxBytes);
} // namespace zuno::brenola
