#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::test
{
// A view of the 1128 x 592 working area painted at a scale in the skin in use, over the panel
// colour (the views paint no background: the main component's frame is that colour). With
// ZUNO_SNAPSHOTS naming a folder, the picture is also kept there as
// <name>-skin<skin>-<scale>.png, for looking at.
juce::Image viewPicture (juce::Component& view, float scale, const juce::String& name);

// An area of a component painted at a scale, kept in ZUNO_SNAPSHOTS in the same way.
juce::Image areaPicture (juce::Component& component, juce::Rectangle<int> area, float scale, const juce::String& name);

// Whether two pictures are valid, the same size and have the same pixels.
bool samePicture (const juce::Image& a, const juce::Image& b);

// How many pixels of a picture (of an area of it, when one is given) are within `tolerance` of a
// colour in each of red, green and blue.
int pixelsNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> area = {});
} // namespace zuno::brenola::test
