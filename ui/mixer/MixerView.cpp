#include "ui/mixer/MixerView.h"

namespace zuno::brenola::ui
{
MixerView::MixerView (Engine& e, Say s, OpenProduct open)
    : engine (e), say (std::move (s)), openProduct (std::move (open))
{
}
} // namespace zuno::brenola::ui
