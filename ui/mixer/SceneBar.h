#pragma once

#include "engine/Engine.h"
#include "ui/look/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// The eight scenes in the header: each slot shows whether a scene is stored there, which one
// the rig is in, and how far a called scene has come. A click stores into an empty slot (or,
// with SHIFT, over a stored one) and calls a stored one; a right-click opens the slot's menu.
// The ARRIVE key at the right shows and chooses how a called scene comes in.
//
// It paints again when the scenes move (a call, its crossing over, an arrival) and when the
// rig's scenes or arrival setting change, never on a clock.
class SceneBar : public juce::Component, public juce::SettableTooltipClient, private juce::ValueTree::Listener
{
public:
    SceneBar (Engine& engine, Say say);
    ~SceneBar() override;

    Engine& engine;
    Say say;
    int hover = -1; // the zone under the pointer: 1 to 8 a slot, 0 the ARRIVE key, -1 none

    static constexpr int arriveZone = 0, noZone = -1;

    // The zone at a point of the bar: a slot 1 to 8, the ARRIVE key (0) or none (-1).
    int zoneAt (juce::Point<int> at) const;

    // Where a slot is drawn.
    juce::Rectangle<float> slotBox (int slot) const;

    // How an arrival setting reads: NOW, NEXT BAR, CROSS 1 BAR, CROSS 4 BARS.
    static juce::String arriveLabel (double bars);

    // The tooltip of a zone, as it reads when the pointer enters it.
    juce::String tooltipFor (int zone) const;

    // The slot menu and the arrival menu, shown at the mouse, and their parts: the menus as
    // built now and what choosing an item does.
    void menu (int slot);
    void arriveMenu();
    juce::PopupMenu slotMenu (int slot) const;
    juce::PopupMenu arrivalMenu() const;
    void slotChosen (int slot, int result);
    void arriveChosen (int result);

    // What the name dialog's answer does, and what CLEAR does; each one undo step. The name goes
    // only onto the scene the dialog was opened for (`scene`, in the rig on show then, `rig`):
    // when another rig has come in, or the slot holds another scene or none, nothing is named.
    void rename (int slot, const juce::String& typed);
    void rename (int slot, const juce::String& typed, const RigOnShow& rig, const juce::ValueTree& scene);
    void clear (int slot);

    // The arrival values the ARRIVE menu offers, in its order.
    static constexpr double arrivals[] { -1.0, 0.0, 1.0, 2.0, 4.0, 8.0 };

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int) override;
    void valueTreeRedirected (juce::ValueTree&) override { repaint(); }

    Announcer::Listening scenesHeard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneBar)
};
} // namespace zuno::brenola::ui
