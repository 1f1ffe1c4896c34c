/*
 * Turns mouse input into tempo changes: a drag measured from the press position, the wheel in
 * whole BPM, a double-click reset and a right-click learn request. Every change goes through set,
 * which stores the value, reports it through onChange and repaints, while letGo closes a drag and
 * its gesture.
 */
#include "ui/main/TempoField.h"

#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace zuno::brenola
{
TempoField::TempoField() { setRepaintsOnMouseActivity (false); }

void TempoField::set (double bpm)
{
    value = bpm;
    if (onChange)
        onChange (bpm);
    repaint();
}

void TempoField::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onLearn)
            onLearn();
        return;
    }
    // The framework hands mouse events to disabled components too.
    if (! isEnabled())
        return;
    dragging = true;
    moved = false;
    dragStart = value;
}

void TempoField::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    // Example: dragging 8 pixels up gives dy = -8, so 120 + 8 × 0.25 = 122.0; with SHIFT it is
    // 120.16, rounded to 120.2, always kept within 30 to 300.
    const auto dy = (double) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const auto perPixel = e.mods.isShiftDown() ? fineStep : step;
    const auto v = juce::jlimit (lowest, highest, std::round ((dragStart - dy * perPixel) * 10.0) / 10.0);
    // A drag that lands on the current value reports nothing and does not yet open a gesture.
    if (v == value)
        return;
    // The gesture opens on the first real change, so a click without movement never starts one.
    if (! moved && onGestureStart)
        onGestureStart();
    moved = true;
    set (v);
}

void TempoField::mouseUp (const juce::MouseEvent&) { letGo(); }

void TempoField::letGo()
{
    if (dragging && moved && onGestureEnd)
        onGestureEnd();
    dragging = false;
    moved = false;
    repaint();
}

void TempoField::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! isEnabled())
        return;
    set (120.0);
}

void TempoField::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
        return;
    // Only the wheel's sign counts: each event moves the tempo by one BPM.
    set (juce::jlimit (lowest, highest, value + (wheel.deltaY > 0.0f ? 1.0 : -1.0)));
}

void TempoField::paint (juce::Graphics& g)
{
    const auto& p = palette();
    drawKey (g, getLocalBounds().toFloat().reduced (0.5f), isMouseOver (true) || dragging);

    g.setFont (monoFont (14.0f, 0.04f));
    g.setColour (p.colours[isEnabled() ? Palette::mainText : Palette::gold]);
    // The number gets the width left of a 34-pixel strip on the right, where BPM is drawn.
    g.drawText (juce::String (value, 1), 0, 0, juce::jmax (getWidth() - 34, 0), getHeight(),
                juce::Justification::centredRight, true);

    g.setFont (sansFont (14.0f));
    g.setColour (p.colours[Palette::secondaryText]);
    const auto w = juce::jmin (getWidth(), 30);
    g.drawText ("BPM", getWidth() - w, 0, w, getHeight(), juce::Justification::centredLeft, false);
}
} // namespace zuno::brenola
