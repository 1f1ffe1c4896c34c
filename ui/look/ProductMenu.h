#pragma once

#include "model/Maker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace zuno::brenola
{
// Adds the catalog's products to a menu in three sections (INSTRUMENTS, EFFECTS, MIDI), each
// in the catalog's order and without its header when it has no product. Each product listed is
// appended to `entries`; the one at position k there has the item id firstId + k. An empty
// onlyKind lists every kind, "EFFECT" only the effects.
void fillProductMenu (juce::PopupMenu& menu, const Maker& catalog, int firstId, std::vector<Maker::Entry>& entries,
                      const juce::String& onlyKind = {});
} // namespace zuno::brenola
