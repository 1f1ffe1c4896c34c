/*
 * Turns chip, quick-pick and key clicks into the owner's callbacks and keeps ROLL usable only
 * while a chip is ticked. Chip clicks and quick picks both end in chipsChanged. roll(), reached
 * from the key or from RETURN, hands tickedIds() and the slider value to onRoll. getState and
 * setState carry the amount and the ticks as one text. resized places the chip rows first, then
 * the quick picks and slider on one line, then the bottom keys from the right edge.
 */
#include "ui/main/RandomDock.h"

#include "engine/RandomRig.h"
#include "model/NumberText.h"

#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace zuno::brenola::ui
{
namespace
{
    constexpr int margin = 16, gap = 6, rowHeight = 24, titleBand = 38;

    const char* const amountTip =
        "AMOUNT: subtle (a nudge from where it is) .. wild (anything goes). Double-click = 60%";

    // The keys take no keyboard focus: the dock keeps it, so RETURN rolls and ESC closes
    // whichever key was clicked last.
    void setUpKey (juce::Button& key)
    {
        key.getProperties().set ("style", "pill");
        key.setWantsKeyboardFocus (false);
    }

    // The amount of a state text: the whole number it begins with (nothing readable gives 0),
    // held in 0..100.
    int readAmount (const juce::String& text) { return numberText::readInt (text, 0, 100, 0); }
} // namespace

// The key's text and its kept id are the same chip id; a click toggles it, and onClick then
// refreshes ROLL.
RandomDock::ChipKey::ChipKey (const Chip& chip) : juce::TextButton (chip.id), id (chip.id)
{
    setTooltip (chip.tip);
    setClickingTogglesState (true);
    setUpKey (*this);
}

RandomDock::QuickKey::QuickKey (const Quick& quick, const juce::StringArray& chipIds)
    : juce::TextButton (quick.label), ids (quick.ids)
{
    // "everything" only when it does tick every chip (an id that names no chip ticks nothing).
    bool all = true;
    for (const auto& id : chipIds)
        all = all && ids.contains (id);
    // With chips A and B, a pick of A and B reads "Tick everything", and a pick of A alone reads
    // "Tick A".
    setTooltip ("Tick " + (all ? juce::String ("everything") : ids.joinIntoString (", ")));
    setUpKey (*this);
}

RandomDock::RandomDock (std::vector<Chip> chipList, std::vector<Quick> quickList, const juce::StringArray& ticked,
                        Words w)
    : words (std::move (w))
{
    setWantsKeyboardFocus (true);

    for (const auto& chip : chipList)
    {
        auto key = std::make_unique<ChipKey> (chip);
        key->onClick = [this] { chipsChanged(); };
        addAndMakeVisible (*key);
        chips.push_back (std::move (key));
    }

    juce::StringArray chipIds;
    for (const auto& chip : chipList)
        chipIds.add (chip.id);
    for (const auto& quick : quickList)
    {
        auto key = std::make_unique<QuickKey> (quick, chipIds);
        // The pick's ids are copied into the lambda, so a click ticks exactly those and unticks
        // every other chip.
        key->onClick = [this, ids = quick.ids] { setTicks (ids); };
        addAndMakeVisible (*key);
        quicks.push_back (std::move (key));
    }

    amountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    amountSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    amountSlider.setRange (0.0, 100.0, 1.0);
    // The start value and the double-click value are both 60, the amount the tooltip names.
    amountSlider.setValue (defaultAmount, juce::dontSendNotification);
    amountSlider.setDoubleClickReturnValue (true, defaultAmount);
    amountSlider.setTooltip (amountTip);
    amountSlider.setWantsKeyboardFocus (false);
    amountSlider.onValueChange = [this] { repaint(); };
    // Added hidden and shown only when the words ask for an amount; paint skips the amount labels
    // in the same case.
    addChildComponent (amountSlider);
    amountSlider.setVisible (words.amount);

    setUpKey (goKey);
    goKey.setClickingTogglesState (false);
    goKey.setToggleState (true, juce::dontSendNotification);
    goKey.setButtonText (words.go);
    goKey.setTooltip (words.goTip);
    goKey.onClick = [this] { roll(); };
    addAndMakeVisible (goKey);

    setUpKey (closeKey);
    closeKey.setButtonText (words.close);
    closeKey.setTooltip (words.closeTip);
    closeKey.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeKey);

    setUpKey (originalKey);
    // Only setOriginal sets its toggle state, to backToRandom, and resized reads that state to
    // choose the key's width.
    originalKey.setClickingTogglesState (false);
    originalKey.onClick = [this] {
        if (onOriginal)
            onOriginal();
    };
    addChildComponent (originalKey);

    // originalShown starts at -1, so this first call always gets past the early return and sets
    // the key's text, tip and hidden state.
    setOriginal (false, false);
    // Comes last, so that chipsChanged sees every chip and sets ROLL from the first ticks.
    setTicks (ticked);
}

RandomDock::~RandomDock() = default;

void RandomDock::chipsChanged()
{
    // ROLL greys out when nothing is ticked; roll() checks again because RETURN reaches it without
    // the key.
    goKey.setEnabled (tickedIds().size() > 0);
    repaint();
}

void RandomDock::setTicks (const juce::StringArray& ids)
{
    for (auto& chip : chips)
        chip->setToggleState (ids.contains (chip->id, false), juce::dontSendNotification);
    chipsChanged();
}

juce::StringArray RandomDock::tickedIds() const
{
    juce::StringArray ids;
    for (const auto& chip : chips)
        if (chip->getToggleState())
            ids.add (chip->id);
    return ids;
}

void RandomDock::roll()
{
    const auto ids = tickedIds();
    if (ids.isEmpty() || ! onRoll)
        return;
    // The slider moves in whole steps, so 60 becomes 0.6f.
    onRoll (ids, (float) amountSlider.getValue() / 100.0f);
}

juce::String RandomDock::getState() const
{
    // An amount of 60 with chips A and C ticked gives "60|A C"; with none ticked it gives "60|".
    return juce::String ((int) amountSlider.getValue()) + "|" + tickedIds().joinIntoString (" ");
}

void RandomDock::setState (const juce::String& text)
{
    const auto bar = text.indexOfChar ('|');
    if (bar < 0)
        return;
    // Reads the part before the first bar: "75|" gives 75, "250|" is held to 100 and "x|" reads as
    // 0.
    amountSlider.setValue (readAmount (text.substring (0, bar)), juce::dontSendNotification);
    setTicks (juce::StringArray::fromTokens (text.substring (bar + 1), " ", ""));
}

void RandomDock::setOriginal (bool visible, bool backToRandom)
{
    // Both flags in one number: ORIGINAL shown is 2, BACK TO RANDOM shown is 3, and hidden is 0 or
    // 1.
    const auto shown = 2 * (visible ? 1 : 0) + (backToRandom ? 1 : 0);
    if (shown == originalShown)
        return;
    originalShown = shown;

    originalKey.setVisible (visible);
    originalKey.setButtonText (backToRandom ? "BACK TO RANDOM" : "ORIGINAL");
    originalKey.setToggleState (backToRandom, juce::dontSendNotification);
    originalKey.setTooltip (backToRandom ? "BACK TO RANDOM: the last roll again (one undo step)"
                                         : "ORIGINAL: the sound you had before you rolled (one undo step). Click "
                                           "again: back to the roll");
    // The key's width follows its toggle state (128 or 92), so the layout has to run again.
    resized();
    repaint();
}

bool RandomDock::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // With any modifier held, the key passes on unhandled, so shift-RETURN neither rolls nor
    // closes.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        roll();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void RandomDock::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto room = getLocalBounds();
    // Every box is cut to the dock, so that a small dock shrinks instead of overlapping.
    const auto place = [&room] (juce::Component& c, int x, int y, int width, int height) {
        c.setBounds (juce::Rectangle<int> (x, y, juce::jmax (0, width), juce::jmax (0, height)).getIntersection (room));
    };

    const auto usable = juce::jmax (w - 2 * margin, 0);
    const auto count = juce::jmax (1, (int) chips.size());
    // Each chip takes 78 pixels with its gap. At a width of 400, usable is 368, and (368 + 6) / 78
    // gives 4, held to the chip count; three chips then sit in one row, each (368 - 12) / 3 = 118
    // wide.
    const auto perRow = juce::jlimit (1, count, (usable + gap) / 78);
    const auto rows = (count + perRow - 1) / perRow;
    const auto chipWidth = (usable - gap * (perRow - 1)) / perRow;

    for (size_t i = 0; i < chips.size(); ++i)
    {
        const auto row = (int) i / perRow, column = (int) i % perRow;
        place (*chips[i], margin + column * (chipWidth + gap), titleBand + row * (rowHeight + gap), chipWidth,
               rowHeight);
    }

    wide = w >= 540;
    const auto quickY = titleBand + rows * (rowHeight + gap) + 4;
    const auto font = sansFont (14.0f);
    auto x = margin;
    for (auto& quick : quicks)
    {
        const auto measured = (int) std::ceil (font.getStringWidthFloat (quick->getButtonText())) + 22;
        // The text width plus 22 pixels, at least 66 (56 when narrow), and cut to the width that
        // is left.
        const auto width = juce::jmin (juce::jmax (measured, wide ? 66 : 56), juce::jmax (0, w - x));
        place (*quick, x, quickY, width, rowHeight);
        x += width + gap;
    }

    // When wide, this leaves 70 pixels for the AMOUNT word, which paint draws 64 pixels left of
    // the slider.
    const auto sliderX = x + (wide ? 70 : 4);
    // Keeps 96 pixels on the right for the word and percent, which paint draws 8 pixels past the
    // slider.
    place (amountSlider, sliderX, quickY, juce::jmin (w - sliderX - 96, 160), rowHeight);

    const auto bottom = h - 36;
    // Placed from the right edge: ROLL ends 16 pixels in, CLOSE ends 6 pixels before ROLL, and
    // ORIGINAL sits 6 pixels before CLOSE.
    place (goKey, w - 104, bottom, 88, rowHeight);
    place (closeKey, w - 186, bottom, 76, rowHeight);
    const auto originalWidth = originalKey.getToggleState() ? 128 : 92;
    place (originalKey, w - 186 - gap - originalWidth, bottom, originalWidth, rowHeight);
}

void RandomDock::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (paletteColour (Palette::page, 0xf0));
    g.fillRoundedRectangle (bounds, 3.0f);
    drawBadge (g, bounds, words.title, true);

    g.setFont (sansFont (14.0f));
    if (words.amount)
    {
        const auto slider = amountSlider.getBounds();
        if (wide)
        {
            g.setColour (contrastText());
            g.drawText ("AMOUNT", slider.getX() - 64, slider.getY(), 58, slider.getHeight(),
                        juce::Justification::centredRight, true);
        }
        const auto value = amountSlider.getValue();
        g.setColour (p.colours[Palette::mainText]);
        // Follows the slider as it moves, because onValueChange repaints; a value of 60 shows the
        // rig's word, two spaces and "60%".
        g.drawText (RandomRig::amountWord (value) + "  " + juce::String ((int) value) + "%", slider.getRight() + 8,
                    slider.getY(), 90, slider.getHeight(), juce::Justification::centredLeft, true);
    }

    // The hint line stops 28 pixels short of the leftmost bottom key: ORIGINAL when it is shown,
    // CLOSE otherwise.
    const auto leftmost = originalKey.isVisible() ? originalKey.getX() : closeKey.getX();
    const juce::Rectangle<int> line { margin, getHeight() - 36, juce::jmax (0, leftmost - 28), rowHeight };
    if (message.isNotEmpty())
    {
        g.setColour (paletteColour (Palette::mainText, 0xcc));
        g.drawText (message, line, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (contrastText());
        g.drawText (words.hint, line, juce::Justification::centredLeft, true);
    }
}
} // namespace zuno::brenola::ui
