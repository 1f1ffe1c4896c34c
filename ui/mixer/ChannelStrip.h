#pragma once

#include "engine/UndoSteps.h"
#include "model/ControlTarget.h"
#include "ui/look/Learnable.h"
#include "ui/look/Palette.h"
#include "ui/mixer/MixerView.h"

#include <memory>
#include <vector>

namespace zuno::brenola::ui
{
// A fader's level in decibels as its readout shows it: "-INF dB" at or below 0.0001, else one
// decimal with a "+" above zero ("0.0 dB", "+1.9 dB", "-6.0 dB"), never "-0.0".
juce::String levelText (double level);

// Whether a gesture of the mouse holds a slider now: from the press on it to the release.
bool heldByMouse (const juce::Slider& slider);

// The fader of a level: vertical, 0 to 1.25, 0.35 in the middle of its travel, double-click
// 1.0 (0 dB), moved by dragging (a press does not jump). The strips and the master share it.
void makeLevelFader (juce::Slider& fader);

// One strip of the mixer: one field's ON / OFF, its sends to the returns, PAN, MUTE, SOLO and
// LEVEL with its meter and readout. Every control learns with the right button; the strip's own
// surface opens a menu with the right button and the product's window with a click at its top.
class MixerView::ChannelStrip : public juce::Component
{
public:
    ChannelStrip (MixerView& owner, const juce::String& uid);
    ~ChannelStrip() override;

    // The ON / OFF light, painted as the ditch cards' lamp.
    struct Light : public Learnable<juce::TextButton>
    {
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    // MUTE and SOLO: lit in their colour while the rig has them on. A click does not toggle
    // the lamp: it asks the engine, and the lamp mirrors the rig.
    class Lamp : public Learnable<juce::TextButton>
    {
    public:
        Lamp (const juce::String& label, Palette::Role role);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void lookAndFeelChanged() override; // the skin changed: its colour follows

        juce::Colour colour; // the fill while lit
    private:
        Palette::Role role;
    };

    struct Send
    {
        juce::String returnUid;
        juce::String name; // the return product's short name
        std::unique_ptr<Learnable<juce::Slider>> knob;
        std::unique_ptr<UndoSteps::Gesture> turn; // a turn of the knob, with the gate it may dig
    };

    MixerView& owner;
    const juce::String uid;
    juce::String name;
    bool on = true;
    bool isReturn = false;
    UndoSteps::Gesture panMove { owner.engine.steps }, levelMove { owner.engine.steps };
    float meter = 0.0f;
    juce::Rectangle<float> meterArea;
    bool paintedLoaded = false; // whether the product ran when the strip was last painted

    Light light;
    Learnable<juce::Slider> pan, level;
    Lamp mute { "MUTE", Palette::alarm }, solo { "SOLO", Palette::gold };
    std::vector<Send> sends;

    // The returns a field's strip has a send knob for, in rig order: at most four, never its own,
    // none that takes no audio in, none that its water would reach only by running back uphill.
    static juce::StringArray sendsFor (const Engine& engine, const juce::String& uid);

    // Whether a field can be fed by sends: whether it takes audio in.
    static bool takesSends (const Engine& engine, const juce::String& uid);

    // Whether the strip's send knobs are those for these returns, under the names they have now.
    bool shows (const juce::StringArray& returnUids) const;

    // Whether the mouse holds the strip or any of its controls.
    bool held() const;

    // Reads the field and its sends again; a control held by the mouse keeps its value.
    void refresh();

    // The MIDI learn menu of one of the field's controls.
    void learn (ControlTarget::Control what, juce::Component* control);

    // The learn menu of a send, or, without a gate behind it yet, a line saying so.
    void learnSend (const Send& send);

    // The strip's menu (make it a return or not, open its window) and what choosing does. Only a
    // field that takes audio in is offered as a return, and only such a field is made one.
    juce::PopupMenu menu() const;
    static void setReturn (MixerView& view, const juce::String& uid, bool makeReturn);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent&) override;

    // Where the level readout is.
    juce::Rectangle<int> readoutArea() const { return { 6, getHeight() - 22, getWidth() - 12, 14 }; }

private:
    bool loaded() const; // the field's product runs in the graph
    void addSend (const juce::String& returnUid);
    void turnSend (Send& send);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelStrip)
};
} // namespace zuno::brenola::ui
