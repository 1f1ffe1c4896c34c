#include "ui/main/ThanksPage.h"

namespace zuno::thanks
{
Page::Page (const juce::String& productName) : title (productName) { setWantsKeyboardFocus (true); }

Page::~Page() { stopTimer(); }

void Page::showOver (juce::Component& parent)
{
    if (getParentComponent() != &parent)
    {
        setVisible (false);
        parent.addChildComponent (this);
    }
    if (! onClose)
        onClose = [this] {
            stopTimer();
            setVisible (false);
        };
    setBounds (parent.getLocalBounds());
    setVisible (true);
    startTimer (33);
    toFront (true);
    grabKeyboardFocus();
}

void Page::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff161615), 0.0f, juce::Colour (0xff0c0c0b),
                                                       (float) getHeight()));
    g.fillAll();
    g.setColour (juce::Colour (0xff56544e));
    g.setFont (12.0f);
    g.drawText ("THANK YOU", getLocalBounds().withHeight (60), juce::Justification::centred);
}

void Page::mouseUp (const juce::MouseEvent&) { close(); }

bool Page::keyPressed (const juce::KeyPress& key)
{
    const auto plain =
        ! key.getModifiers().isShiftDown() && ! key.getModifiers().isCtrlDown() && ! key.getModifiers().isAltDown();
    if (plain
        && (key.getKeyCode() == juce::KeyPress::escapeKey || key.getKeyCode() == juce::KeyPress::returnKey
            || key.getKeyCode() == juce::KeyPress::spaceKey))
    {
        close();
        return true;
    }
    return false;
}

void Page::timerCallback() { repaint(); }

void Page::close()
{
    stopTimer();
    if (onClose)
        onClose();
}
} // namespace zuno::thanks
