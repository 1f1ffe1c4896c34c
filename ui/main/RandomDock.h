#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zuno::brenola::ui
{
// The floating panel that RANDOM and RESET share: a toggle key (a chip) for each kind of thing
// that may change, quick picks that tick several chips at once, the AMOUNT of a roll (RANDOM
// only), the action key, the close key and, for RANDOM, the ORIGINAL / BACK TO RANDOM key. It
// holds no rig logic: the owner gets the ticked ids and the amount through the callbacks, and
// writes its result into `message`.
class RandomDock : public juce::Component
{
public:
    struct Chip
    {
        juce::String id; // the text on its key, and what a roll hands over
        juce::String tip;
    };

    struct Quick
    {
        juce::String label;
        juce::StringArray ids; // the chips it ticks
    };

    struct Words
    {
        juce::String title = "RANDOM";
        juce::String go = "ROLL";
        juce::String close = "CLOSE";
        juce::String goTip = "ROLL (RETURN): roll again. Every roll is one undo step";
        juce::String closeTip = "Close RANDOM (ESC; the RANDOM key opens it again)";
        juce::String hint = "TICK WHAT CHANGES, THEN ROLL";
        bool amount = true; // show the AMOUNT slider and its word
    };

    RandomDock (std::vector<Chip> chips, std::vector<Quick> quicks, const juce::StringArray& ticked, Words words);
    ~RandomDock() override;

    std::function<void (const juce::StringArray& ids, float amount)> onRoll;
    std::function<void()> onClose;
    std::function<void()> onOriginal;

    // Ticks exactly the chips named (case-sensitive) and unticks the others.
    void setTicks (const juce::StringArray& ids);

    // Hands the ticked ids, in chip order, and the amount 0..1 to onRoll; nothing when none is
    // ticked.
    void roll();

    // "<amount>|<ticked ids in chip order, joined by spaces>", the text kept in the settings.
    juce::String getState() const;
    // Reads such a text; one without "|" is ignored, the amount is held in 0..100 and ids that
    // name no chip are ignored.
    void setState (const juce::String& text);

    // Shows or hides the ORIGINAL key, and whether it offers the way back to the last roll.
    void setOriginal (bool visible, bool backToRandom);

    // The ids of the ticked chips, in chip order.
    juce::StringArray tickedIds() const;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void paint (juce::Graphics&) override;

    // A chip's key: its text is its id, and it keeps the id beside it.
    class ChipKey : public juce::TextButton
    {
    public:
        explicit ChipKey (const Chip& chip);
        const juce::String id;
    };

    // A quick pick's key with the ids it ticks.
    class QuickKey : public juce::TextButton
    {
    public:
        QuickKey (const Quick& quick, const juce::StringArray& chipIds);
        const juce::StringArray ids;
    };

    std::vector<std::unique_ptr<ChipKey>> chips;
    std::vector<std::unique_ptr<QuickKey>> quicks;
    juce::TextButton goKey, closeKey, originalKey;
    juce::Slider amountSlider;
    juce::String message; // replaces the hint line while it is not empty
    const Words words;
    bool wide = true;       // at least 540 pixels wide
    int originalShown = -1; // 2 x visible + backToRandom as last set

    static constexpr int defaultAmount = 60;

private:
    void chipsChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomDock)
};
} // namespace zuno::brenola::ui
