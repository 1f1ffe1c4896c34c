#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola
{
// The main window shows a fixed design, drawn scaled: the window's size is the user's scale of
// the whole interface, from half to one and three quarters of the design.
constexpr int designWidth = 1180;
constexpr int designHeight = 720;
constexpr float minScale = 0.5f;
constexpr float maxScale = 1.75f;

// What a window leaves free of the display it is fitted to: across, and down (the title bar and
// the task bar), and the band above it that keeps a native title bar on the screen.
constexpr int fitMarginAcross = 16;
constexpr int fitMarginDown = 64;
constexpr int titleBand = 32;

// The usable area of the display for a component: the display that shows most of it while it
// is showing, else the one at or nearest to the mouse pointer, else the main display. Empty when
// no display is known.
juce::Rectangle<int> displayAreaFor (const juce::Component& component);

// A scale brought into 0.5..1.75 (1 for a value that is not a number) and, on a known display
// area, lowered until the design fits it, though never below 0.5.
float fitScale (float scale, juce::Rectangle<int> area);

// A window's bounds pulled inside the display area, its top at least 32 pixels below the area's
// top; unchanged for an empty area.
juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> area);

// The scale a content of this size shows the design at: the smaller of the two ratios.
float scaleOfSize (int width, int height);
} // namespace zuno::brenola
