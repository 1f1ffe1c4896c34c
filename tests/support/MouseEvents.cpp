/*
 * Builds an event from the desktop's main mouse source with default pressure, orientation,
 * rotation and tilt, the component as target and originator, and one time for event and press.
 */
#include "support/MouseEvents.h"

namespace zuno::brenola::test
{
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                          juce::Point<float> pressedAt, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // It counts as a drag whenever the position differs from the press point.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             pressedAt,
             now,
             clicks,
             position != pressedAt };
}
} // namespace zuno::brenola::test
