/*
 * Builds and handles the MIDI learn popup menu for one control target. learnMenu looks in the
 * rig's LEARN child for a link whose target property matches. It offers learning, forgetting that
 * link, and cancelling a learn in progress. showLearnMenu shows the menu and hands the chosen item
 * to chooseFromLearnMenu, together with the label and the link captured when the menu opened. The
 * chosen action reports one status line through the optional say callback.
 */
#include "ui/look/LearnMenu.h"

#include "ui/look/OnRig.h"

namespace zuno::brenola
{
namespace
{
    // Ids start at 1 because a popup menu reports 0 when it is dismissed without a choice; 0 falls
    // to the default case and does nothing.
    enum Item
    {
        learnItem = 1,
        forgetItem,
        cancelItem
    };
} // namespace

juce::PopupMenu learnMenu (Engine& engine, const juce::String& target)
{
    const auto link = engine.rig.getChildWithName (keys::LEARN).getChildWithProperty (keys::target, target);

    juce::PopupMenu menu;
    menu.addSectionHeader (engine.controllers.label (target) + "  |  MIDI");
    menu.addItem (learnItem, "MIDI LEARN  -  then move a knob or fader on your controller");
    if (link.isValid())
        menu.addItem (forgetItem, "FORGET MIDI  (CC " + juce::String ((int) link[keys::cc]) + ", channel "
                                      + juce::String ((int) link[keys::channel]) + ")");
    // Cancel is offered only while learning() is not empty.
    if (engine.controllers.learning().isNotEmpty())
        menu.addItem (cancelItem, "CANCEL MIDI LEARN");
    return menu;
}

LearnedLink shownLink (Engine& engine, const juce::String& target)
{
    const auto link = engine.rig.getChildWithName (keys::LEARN).getChildWithProperty (keys::target, target);
    return link.isValid() ? LearnedLink::of (link) : LearnedLink {};
}

void chooseFromLearnMenu (Engine& engine, const juce::String& target, const juce::String& label, int result,
                          const std::function<void (const juce::String&)>& say, const LearnedLink& shown)
{
    // The control may have gone from the rig while the menu was open, or its link with it: what
    // is not there is neither learned nor forgotten.
    juce::String line;
    switch (result)
    {
        case learnItem:
            if (! engine.controllers.learn (target))
                return;
            line = "MIDI LEARN  |  " + label + "  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER";
            break;
        case forgetItem:
            // The link must still be the one the menu showed. A menu opened for another target, or
            // a link the rig no longer holds, forgets nothing.
            if (shown.target != target || ! engine.controllers.holdsLink (shown))
                return;
            engine.controllers.forget (target);
            line = "MIDI  |  " + label + "  |  FORGOTTEN";
            break;
        case cancelItem:
            engine.controllers.cancelLearn();
            line = "MIDI LEARN  |  CANCELLED";
            break;
        default: return;
    }
    // A refused learn or a changed link returned early above, so only an action that took place is
    // reported.
    if (say)
        say (line);
}

void showLearnMenu (Engine& engine, const juce::String& target, juce::Component* anchor,
                    std::function<void (const juce::String&)> say)
{
    const auto label = engine.controllers.label (target);
    auto options = juce::PopupMenu::Options();
    if (anchor != nullptr)
        options = options.withTargetComponent (anchor);

    // The engine outlives every window that can show this menu, and a result after the anchor
    // has gone still means what the user chose.
    ui::showMenuOnRig (engine, learnMenu (engine, target), options,
                       [&engine, target, label, shown = shownLink (engine, target), say = std::move (say)] (
                           int result) { chooseFromLearnMenu (engine, target, label, result, say, shown); });
}
} // namespace zuno::brenola
