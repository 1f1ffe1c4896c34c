#include "ui/look/OnRig.h"

namespace zuno::brenola::ui
{
MenuShower& menuShower()
{
    static MenuShower shower;
    return shower;
}

void showMenuOnRig (Engine& engine, const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                    std::function<void (int)> answer)
{
    // At most one menu is open at a time: another rig coming in closes whichever it is. The
    // listening ends with the answer.
    auto closing = std::make_shared<Announcer::Listening> (
        engine.rigCameIn.listen ([] { juce::PopupMenu::dismissAllActiveMenus(); }));

    // A dismissal may come after the engine has gone (the program ends with the menu open): it
    // asks the engine nothing.
    auto guarded = [&engine, opened = engine.rigOnShow(), closing, answer = std::move (answer)] (int result) {
        closing->stop();
        if (result != 0 && engine.rigOnShow() != opened)
            result = 0;
        if (answer)
            answer (result);
    };
    if (const auto& shower = menuShower())
        shower (menu, options, std::move (guarded));
    else
        juce::PopupMenu (menu).showMenuAsync (options, std::move (guarded));
}

void closeTypedBoxes (juce::Component& within)
{
    // Closing a box deletes only its own editor, never a component on the way.
    if (auto* box = dynamic_cast<juce::Label*> (&within); box != nullptr && box->isBeingEdited())
        box->hideEditor (true);
    for (auto* child : juce::Array<juce::Component*> (within.getChildren()))
        closeTypedBoxes (*child);
}
} // namespace zuno::brenola::ui
