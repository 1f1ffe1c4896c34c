#include "ui/mixer/SceneBar.h"

namespace zuno::brenola::ui
{
SceneBar::SceneBar (Engine& e, Say s) : engine (e), say (std::move (s)) {}
} // namespace zuno::brenola::ui
