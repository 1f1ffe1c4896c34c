#pragma once

#include "ui/look/Learnable.h"
#include "ui/views/DitchView.h"

namespace zuno::brenola::ui
{
// A field on the ditch: its product's name and kind, its ON / OFF lamp, its LEVEL bar, its
// meter and load, the engine's problem text, and its sockets (hollow rings on the left where
// water comes in, spouts with a dot on the right where it leaves). Presses on the card itself
// go through to the ditch; only the lamp and the bar take their own.
struct DitchView::Card : public juce::Component
{
    Card (DitchView& view, const juce::String& uid);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Reads the card's FIELD and its live node again.
    void refresh();

    // The ON / OFF lamp.
    struct Light : public Learnable<juce::TextButton>
    {
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    DitchView& view;
    const juce::String uid;
    juce::String product;
    juce::String kind;
    bool on = true;
    bool loaded = false;
    bool audioIn = false;
    bool audioOut = true;
    bool takesMidi = false;
    bool givesMidi = false;
    bool sideChain = false;
    UndoSteps::Gesture levelMove;
    float meter = 0.0f;
    float cpu = 0.0f;
    Light light;
    Learnable<juce::Slider> level;

    // The engine's problem text for the field, read by the view at each rebuild and each tick
    // rather than at every paint or change (for a hardware box it asks the system for its MIDI
    // outputs).
    juce::String problem;

    // Whether a mouse button is held on the lamp or the bar.
    bool held() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
};
} // namespace zuno::brenola::ui
