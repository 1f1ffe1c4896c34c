/*
 * Calls onClick for a mouse release that ends inside the spot, unless it is a right-button
 * release.
 */
#include "ui/main/NameSpot.h"

namespace zuno::thanks
{
NameSpot::NameSpot() { setWantsKeyboardFocus (false); }

void NameSpot::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! getLocalBounds().contains (e.getPosition()))
        return;
    if (onClick)
        onClick();
}
} // namespace zuno::thanks
