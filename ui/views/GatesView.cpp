#include "ui/views/GatesView.h"

namespace zuno::brenola::ui
{
GatesView::GatesView (Engine& e, Say s) : engine (e), say (std::move (s)) {}
} // namespace zuno::brenola::ui
