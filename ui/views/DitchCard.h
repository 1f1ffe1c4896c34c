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

    // Reads the card's FIELD and its live node again; paints the card again when what it shows
    // changed.
    void refresh();

    // What the card shows apart from its meter and load changed (its problem, the skin): laid
    // out again and painted again.
    void faceChanged();

    // Where the meter and the load are drawn: all a tick paints again of a card.
    juce::Rectangle<int> meterArea() const;
    juce::Rectangle<int> cpuArea() const;
    int cpuShown() const; // the load in percent as shown, -1 when it is not
    juce::String cpuText() const;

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

    // The engine's problem text for the field, read by the view when the rig, the graph or the
    // MIDI ports change rather than at every paint or tick.
    juce::String problem;

    // Whether a mouse button is held on the lamp or the bar.
    bool held() const;

    // Everything the card draws but its meter and load, made once for its size, the scale it is
    // drawn at and the skin, and drawn into a picture on the physical pixels for its place
    // between them (DitchCard.cpp). Made again at the paint after faceChanged().
    struct Face;
    std::unique_ptr<Face> face;
    void makeFace (float scale);
    ~Card() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Card)
};
} // namespace zuno::brenola::ui
