#include "ui/views/DitchView.h"

namespace zuno::brenola::ui
{
DitchView::DitchView (Engine& e, Say s, OpenProduct open)
    : engine (e), say (std::move (s)), openProduct (std::move (open))
{
}
} // namespace zuno::brenola::ui
