#pragma once

#include <juce_graphics/juce_graphics.h>

// The painters every view shares: keys, badges, lamps and meters, in the colours of the skin in use.
namespace zuno::brenola
{
// A key's box: lit, the brightened key face with a pale outline; unlit, the well with a rule.
void drawKey (juce::Graphics& g, juce::Rectangle<float> bounds, bool lit);

// A badge's text split into its numbered tag and its title. The tag is the first word when it
// is made of digits only; otherwise there is no tag and the title is the whole text.
struct BadgeText
{
    juce::String tag, title;
};
BadgeText splitBadge (const juce::String& text);

// A framed panel with its title and, when the text starts with a number, that number's tag.
void drawBadge (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text, bool lit);

// The ON / OFF lamp of a ditch card and a mixer strip: a disc of water while on, of the well
// while off, ringed in main text while the pointer is over it, else in the rule colour.
void drawOnOffLamp (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool pointerOver);

// A peak meter from -60 dB at the bottom to +6 dB at the top: water up to the level, the alarm
// colour above 0 dB, and a mark at 0 dB that reaches 2 px past each side.
void drawMeter (juce::Graphics& g, juce::Rectangle<float> area, float level);
} // namespace zuno::brenola
