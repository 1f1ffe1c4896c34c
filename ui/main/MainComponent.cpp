#include "ui/main/MainComponent.h"

#include "ui/main/Palette.h"
#include "ui/main/WindowScale.h"

namespace zuno::brenola
{
namespace
{
    // The status band of the design: below the header's keys, across the whole width.
    const juce::Rectangle<int> statusBand { 0, 44, designWidth, 22 };
} // namespace

MainComponent::Content::Content (MainComponent& o) : owner (o) {}

void MainComponent::Content::paint (juce::Graphics& g)
{
    if (owner.statusText.isEmpty())
        return;
    g.setColour (palette().colours[Palette::mainText]);
    g.setFont (13.0f);
    g.drawText (owner.statusText, statusBand.reduced (18, 0), juce::Justification::centredLeft, true);
}

MainComponent::MainComponent (Engine& e, Hooks h) : engine (e), hooks (std::move (h)), content (*this)
{
    content.setVisible (true);
    addAndMakeVisible (content);

    if (hooks.settings != nullptr)
    {
        currentSkin = hooks.settings->getIntValue ("skin", 1) == 0 ? 0 : 1;
        sendLookAndFeelChange();
        repaint();
    }

    engine.onStatus = [this] (const juce::String& text) { setStatus (text); };

    setSize (designWidth, designHeight);
    startTimer (tickMs);
}

MainComponent::~MainComponent()
{
    stopTimer();
    engine.onStatus = nullptr;
}

void MainComponent::setStatus (const juce::String& text)
{
    statusText = text;
    statusTime = juce::Time::getMillisecondCounter();
    repaintStatus();
}

void MainComponent::openRigFile (const juce::File& file)
{
    juce::String error;
    if (engine.readRigFile (file, error))
        setStatus ("RIG  |  " + file.getFileNameWithoutExtension().toUpperCase() + "  |  OPENED (UNDO TAKES IT BACK)");
    else
        setStatus ("RIG  |  " + file.getFileName() + "  |  " + error);
}

void MainComponent::paint (juce::Graphics& g) { g.fillAll (palette().colours[Palette::page]); }

void MainComponent::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = juce::jmin (w / (float) designWidth, h / (float) designHeight);
    content.setBounds (0, 0, designWidth, designHeight);
    content.setTransform (juce::AffineTransform::scale (s).translated ((w - (float) designWidth * s) / 2.0f,
                                                                       (h - (float) designHeight * s) / 2.0f));
}

void MainComponent::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (statusText.isNotEmpty() && now - statusTime > (juce::uint32) statusLifeMs && engine.learnTarget.isEmpty())
    {
        statusText.clear();
        statusTime = now;
        repaintStatus();
    }
}

void MainComponent::repaintStatus()
{
    const auto band = statusBand.getIntersection (content.getLocalBounds());
    if (! band.isEmpty())
        content.repaint (band);
}
} // namespace zuno::brenola
