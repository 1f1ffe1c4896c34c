#pragma once

#include "ui/look/Learnable.h"
#include "ui/mixer/MixerView.h"

#include <memory>
#include <vector>

namespace zuno::brenola::ui
{
// The eight macros across the mixer's top row: a knob that moves everything mapped to its
// macro, a MAP key that starts and stops mapping, and the macro's name and how much it moves.
// A right-click on a knob opens the macro's menu.
class MixerView::MacroRow : public juce::Component
{
public:
    explicit MacroRow (MixerView& owner);

    struct Knob
    {
        int slot = 0;
        std::unique_ptr<Learnable<juce::Slider>> knob;
        std::unique_ptr<juce::TextButton> mapKey;
        std::unique_ptr<UndoSteps::Gesture> turn; // a turn of the knob
    };

    MixerView& owner;
    std::vector<Knob> knobs;

    // Reads the knobs' values and which macro is being mapped; a knob held by the mouse keeps
    // its value.
    void refresh();

    // The macro menu of a slot, shown at a component, and its parts: the menu as built for the
    // slot and the targets it listed, and what choosing an item does.
    void menu (int slot, juce::Component* target);
    juce::PopupMenu menuFor (int slot) const;
    void chosen (int slot, const juce::StringArray& targets, int result);

    // What the name dialog's answer does, and what CLEAR does; each one undo step. The name goes
    // only onto the macro of the rig on show when the dialog opened (`rig`): when another rig has
    // come in, nothing is named.
    void rename (int slot, const juce::String& typed);
    void rename (int slot, const juce::String& typed, const RigOnShow& rig);
    void clear (int slot);

    // Where the knob of a slot sits in the row.
    Knob& knobFor (int slot) { return knobs[(size_t) (slot - 1)]; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void mapClicked (int slot);
    juce::String shownTexts; // the names and counts last painted

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroRow)
};
} // namespace zuno::brenola::ui
