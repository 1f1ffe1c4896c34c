#include "ui/mixer/NameDialog.h"

namespace zuno::brenola::ui
{
juce::String keptName (const juce::String& typed) { return typed.trim().toUpperCase(); }

juce::AlertWindow* showNameDialog (const juce::String& title, const juce::String& current,
                                   std::function<void (const juce::String& name)> named)
{
    auto* dialog = new juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", current);
    dialog->addButton ("NAME", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The callback runs before the window is deleted, so the editor can still be read.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([dialog, named = std::move (named)] (int result) {
                                 const auto name = keptName (dialog->getTextEditorContents ("name"));
                                 if (result == 1 && name.isNotEmpty() && named)
                                     named (name);
                             }),
                             true);

    // Typing goes straight into the name, which starts selected.
    if (auto* editor = dialog->getTextEditor ("name"))
        editor->grabKeyboardFocus();
    return dialog;
}
} // namespace zuno::brenola::ui
