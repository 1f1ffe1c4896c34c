#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::test
{
// A mouse event on a component as the framework would make it: where the pointer is, the
// buttons and keys held, and where the gesture's press was.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                          juce::Point<float> pressedAt = {}, int clicks = 1);

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys leftWithShift { juce::ModifierKeys::leftButtonModifier
                                                | juce::ModifierKeys::shiftModifier };
} // namespace zuno::brenola::test
