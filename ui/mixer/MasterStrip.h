#pragma once

#include "ui/look/Learnable.h"
#include "ui/mixer/MixerView.h"

namespace zuno::brenola::ui
{
// The MASTER at the right of the mixer: the level of everything that runs to the main out,
// its readout, and the left and right peak meters.
class MixerView::MasterStrip : public juce::Component
{
public:
    explicit MasterStrip (MixerView& owner);

    MixerView& owner;
    Learnable<juce::Slider> level;
    juce::Rectangle<float> meterArea;
    float meterL = 0.0f, meterR = 0.0f;
    UndoSteps::Gesture move { owner.engine.steps };

    // Reads the master level again, unless the mouse holds the fader.
    void refresh();

    // Takes the master node's peaks and lets the meters fall; only the meters are painted again.
    void runMeters();

    // Lets go of the peaks gathered while the mixer was not on show.
    void forgetPeaks();

    juce::Rectangle<int> readoutArea() const { return { 6, getHeight() - 22, getWidth() - 12, 14 }; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterStrip)
};
} // namespace zuno::brenola::ui
