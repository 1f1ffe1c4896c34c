#include "app/MainWindow.h"

#include "ui/look/Palette.h"
#include "ui/main/WindowScale.h"

#include <iostream>

using zuno::brenola::designHeight;
using zuno::brenola::designWidth;

BrenolaApplication::MainWindow::Shape::Shape (MainWindow& o) : owner (o) {}

void BrenolaApplication::MainWindow::Shape::resizeEnd()
{
    if (owner.onScaleChanged)
        owner.onScaleChanged (zuno::brenola::scaleOfSize (owner.content.getWidth(), owner.content.getHeight()));
}

BrenolaApplication::MainWindow::MainWindow (juce::Component& c, std::function<void()> close)
    : juce::DocumentWindow ("ZUNO BRENOLA", zuno::brenola::palette().colours[zuno::brenola::Palette::page],
                            juce::DocumentWindow::allButtons, true),
      content (c), onClose (std::move (close)), shape (*this)
{
    const juce::ScopedValueSetter<bool> itself (resizingItself, true);
    setUsingNativeTitleBar (true);
    setContentNonOwned (&content, true);
    setConstrainer (&shape);
    setResizable (true, false);
    // The limits go to the shape itself: the framework's setResizeLimits would give them to its
    // own default constrainer, which this window does not use.
    shape.setSizeLimits (juce::roundToInt ((float) designWidth * zuno::brenola::minScale),
                         juce::roundToInt ((float) designHeight * zuno::brenola::minScale),
                         juce::roundToInt ((float) designWidth * zuno::brenola::maxScale),
                         juce::roundToInt ((float) designHeight * zuno::brenola::maxScale));
    setBoundsConstrained (getBounds());
    centreWithSize (designWidth, designHeight);
    setVisible (true);
    zuno::brenola::reportWindow (*this);
}

BrenolaApplication::MainWindow::~MainWindow()
{
    stopTimer();
    // Off the desktop first: with a native title bar, a new constrainer makes the framework open
    // the window on the display anew (after the display has gone, at no size at all).
    removeFromDesktop();
    setConstrainer (nullptr);
    onClose = nullptr;
    onScaleChanged = nullptr;
}

void BrenolaApplication::MainWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

void BrenolaApplication::MainWindow::focusGained (FocusChangeType)
{
    if (content.isShowing())
        content.grabKeyboardFocus();
}

bool BrenolaApplication::MainWindow::keyPressed (const juce::KeyPress& key) { return content.keyPressed (key); }

void BrenolaApplication::MainWindow::resized()
{
    // The framework asks the display for the window's place as the display says it changed; when
    // the display has just gone, the answer is no size at all, and there is nothing to lay out.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    juce::DocumentWindow::resized();
#if JUCE_LINUX || JUCE_BSD
    if (! resizingItself && isShowing())
        startTimer (restMs);
#endif
}

void BrenolaApplication::MainWindow::timerCallback()
{
    stopTimer();
    shape.resizeEnd();
}

void BrenolaApplication::MainWindow::setScale (float scale, bool recentre)
{
    const juce::ScopedValueSetter<bool> itself (resizingItself, true);
    const auto s = zuno::brenola::fitScale (scale, zuno::brenola::displayAreaFor (*this));
    content.setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));

    const auto area = zuno::brenola::displayAreaFor (*this);
    if (recentre)
    {
        centreWithSize (getWidth(), getHeight());
        return;
    }
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    setBounds (zuno::brenola::keepOnScreen (getBounds(), area));
}

namespace zuno::brenola
{
void reportWindow (juce::DocumentWindow& window)
{
    if (juce::SystemStats::getEnvironmentVariable ("ZUNO_WINDOW_CHECK", {}).isEmpty())
        return;

    juce::Component* top = &window;
    while (top != nullptr && ! top->isOnDesktop())
        top = top->getParentComponent();
    auto* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr)
        return;

    const auto flags = peer->getStyleFlags();
    const auto yesNo = [] (bool b) { return juce::String (b ? "yes" : "no"); };
    const auto has = [flags] (int flag) { return (flags & flag) != 0; };
    const auto bounds = window.getScreenBounds();

    const auto line = "ZUNO WINDOW  native " + yesNo (window.isUsingNativeTitleBar()) + "  close "
                      + yesNo (has (juce::ComponentPeer::windowHasCloseButton)) + "  minimise "
                      + yesNo (has (juce::ComponentPeer::windowHasMinimiseButton)) + "  zoom "
                      + yesNo (has (juce::ComponentPeer::windowHasMaximiseButton)) + "  edges resize "
                      + yesNo (has (juce::ComponentPeer::windowIsResizable)) + "  bounds "
                      + juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
                      + juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight());
    std::cout << line << std::endl;
}
} // namespace zuno::brenola
