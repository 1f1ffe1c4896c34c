#include "ui/views/RiverView.h"

namespace zuno::brenola::ui
{
RiverView::RiverView (Engine& e, juce::AudioDeviceManager* d, Say s, std::function<void()> look)
    : engine (e), devices (d), say (std::move (s)), rescan (std::move (look))
{
}
} // namespace zuno::brenola::ui
