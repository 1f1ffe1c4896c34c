/*
 * Lists the catalog's products under a header for each kind. The catalog is walked once per
 * section, so each product lands under its own kind. Menu ids come from positions in entries, so
 * the caller must keep that vector unchanged until the menu answers.
 */
#include "ui/look/ProductMenu.h"

#include "model/RigModel.h"

namespace zuno::brenola
{
void fillProductMenu (juce::PopupMenu& menu, const Maker& catalog, int firstId, std::vector<Maker::Entry>& entries,
                      const juce::String& onlyKind)
{
    const auto products = catalog.products();
    const std::pair<const juce::String*, const char*> sections[] { { &instrumentKind, "INSTRUMENTS" },
                                                                   { &effectKind, "EFFECTS" },
                                                                   { &midiProductKind, "MIDI" } };
    for (const auto& [kind, header] : sections)
    {
        if (onlyKind.isNotEmpty() && onlyKind != *kind)
            continue;
        auto first = true;
        for (const auto& product : products)
        {
            if (product.kind != *kind)
                continue;
            // A section gets its header only when its first product is met, so an empty section
            // adds nothing.
            if (first)
                menu.addSectionHeader (header);
            first = false;
            entries.push_back (product);
            // The id is firstId plus the product's index in entries. This stays correct when
            // entries already held items: with firstId 1 and an empty vector, the third product
            // listed gets id 3.
            menu.addItem (firstId + (int) entries.size() - 1, shortName (product.name));
        }
    }
}
} // namespace zuno::brenola
