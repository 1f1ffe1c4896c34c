#include "ui/views/GateMenu.h"

namespace zuno::brenola::ui
{
// The menu itself comes with the ditch.
void showGateMenuImpl (Engine&, const juce::String&, Say) {}

void showGateMenu (Engine& engine, const juce::String& gateUid, Say say)
{
    showGateMenuImpl (engine, gateUid, std::move (say));
}
} // namespace zuno::brenola::ui
