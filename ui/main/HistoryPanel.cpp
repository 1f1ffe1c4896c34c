/*
 * Shows the undo history as a list box whose rows run from the furthest redo step at the top,
 * through the NOW row, down to the older undo steps and a final OPENED row. The panel keeps copies
 * of the two name lists from UndoSteps. refresh compares fresh copies with them, and only when
 * they differ does it update, scroll to NOW and repaint; a 200 ms timer calls it unless a mouse
 * button is held on the list. rowName, rowText and rowTime turn a row index into a step by
 * counting the redo rows first. A click hands that row's name to UndoSteps::goTo and reports the
 * signed step count through the Say callback.
 */
#include "ui/main/HistoryPanel.h"

#include "model/RigModel.h"
#include "ui/look/Painters.h"
#include "ui/look/Palette.h"

namespace zuno::brenola::ui
{
namespace
{
    // Also the height given to every row, so paintListBoxItem gets 24 as its height and draws a
    // 22-pixel box inside it.
    constexpr int rowHeight = 24;

    // Singular only for exactly one: 1 gives "1 STEP", 3 gives "3 STEPS"; goTo passes a positive
    // count.
    juce::String stepsText (int count) { return juce::String (count) + (count == 1 ? " STEP" : " STEPS"); }

    // The colour of a redo row's text and time: the secondary text sunk towards the panel, but
    // still readable.
    juce::Colour redoColour()
    {
        const auto& p = palette();
        // Mixed 35% of the way towards the panel colour, then handed to ensureContrast with the
        // panel as background and 3.0 as the ratio asked for.
        return ensureContrast (p.colours[Palette::secondaryText].interpolatedWith (p.colours[Palette::panel], 0.35f),
                               p.colours[Palette::panel], 3.0f);
    }
} // namespace

HistoryPanel::HistoryPanel (UndoSteps& s) : steps (s)
{
    // Focus is wanted so that ESC reaches keyPressed while the panel is up.
    setWantsKeyboardFocus (true);

    // The panel is its own list model: getNumRows and paintListBoxItem below supply the rows.
    list.setModel (this);
    list.setRowHeight (rowHeight);
    // Transparent, so the page painted by paint shows behind the rows.
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    closeKey.getProperties().set ("style", "pill");
    closeKey.setTooltip ("Close HISTORY (ESC)");
    // The key never takes focus on a click, so focus can stay with the panel and its ESC handling.
    closeKey.setWantsKeyboardFocus (false);
    // onClose is assigned by the owner after construction, so the lambda checks it at click time.
    closeKey.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeKey);

    // Reads the history at once instead of waiting for the first tick.
    refresh();
    startTimer (200);
}

HistoryPanel::~HistoryPanel()
{
    // The timer is stopped and the model detached before the members go, so neither calls back
    // into a panel being destroyed.
    stopTimer();
    list.setModel (nullptr);
}

void HistoryPanel::refresh()
{
    // Whole arrays are compared: a step added, dropped or renamed in either list counts as a
    // change.
    auto undone = steps.undoNames();
    auto redone = steps.redoNames();
    if (undone == undoNames && redone == redoNames)
        return;
    undoNames = std::move (undone);
    redoNames = std::move (redone);
    // updateContent rereads getNumRows; NOW moves whenever the redo count changes, so it is
    // scrolled into view again.
    list.updateContent();
    showNow();
    list.repaint();
}

void HistoryPanel::showNow()
{
    // A list with no height yet would scroll the NOW row past its top: it is scrolled once it
    // has its size.
    if (list.getHeight() > 0)
        list.scrollToEnsureRowIsOnscreen (nowRow());
}

void HistoryPanel::timerCallback()
{
    // A row held under the mouse stays as it is until it is let go.
    if (list.isMouseButtonDown (true))
        return;
    refresh();
}

juce::String HistoryPanel::rowName (int row) const
{
    // With 2 redo and 3 undo names, rows 0 and 1 give redoNames[1] and redoNames[0], so the next
    // REDO sits just above NOW; rows 2 to 4 give undoNames[0] to [2]; row 5, OPENED, is out of
    // range and gives an empty name.
    const auto redo = redoNames.size(), undone = undoNames.size();
    if (row < 0 || row >= redo + undone)
        return {};
    return row < redo ? redoNames[redo - 1 - row] : undoNames[row - redo];
}

juce::String HistoryPanel::rowText (int row) const
{
    const auto redo = redoNames.size(), undone = undoNames.size();
    // One row past the named ones is allowed here, for OPENED. With no redo steps row 0 is NOW,
    // and with no steps at all row 0 reads "NOW   OPENED".
    if (row < 0 || row > redo + undone)
        return {};
    const auto text = row == redo + undone ? juce::String ("OPENED") : undoStepLabel (rowName (row)).toUpperCase();
    return row == redo ? "NOW   " + text : text;
}

juce::String HistoryPanel::rowTime (int row) const
{
    const auto name = rowName (row);
    if (name.isEmpty())
        return {};
    const auto time = undoStepTime (name);
    // A time of zero or earlier gives an empty time column, as does the OPENED row, whose name is
    // empty.
    return time.toMilliseconds() > 0 ? time.formatted ("%H:%M:%S") : juce::String();
}

// One row more than the names, for OPENED at the bottom.
int HistoryPanel::getNumRows() { return redoNames.size() + undoNames.size() + 1; }

void HistoryPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto& p = palette();
    // Inset 4 px across and 2 px down so the NOW highlight leaves a gap between rows; jmax keeps
    // the sizes from going negative in tiny rows.
    const auto w = juce::jmax (width - 4, 0), h = juce::jmax (height - 2, 0);
    const auto now = row == nowRow(), redo = row < redoRows();

    if (now)
    {
        // A tinted rounded box plus a 2 px bar at the left edge mark the NOW row; the fill's alpha
        // depends on the palette's displayFont flag.
        g.setColour (paletteColour (Palette::water, p.displayFont ? 0x29 : 0x38));
        g.fillRoundedRectangle (juce::Rectangle<int> (2, 1, w, h).toFloat(), 3.0f);
        g.setColour (p.colours[Palette::water]);
        g.fillRect (2, 5, 2, juce::jmax (h - 8, 0));
    }

    g.setFont (sansFont (14.0f));
    g.setColour (now ? p.colours[Palette::mainText] : redo ? redoColour() : paletteColour (Palette::mainText, 0xcc));
    // The text stops 64 px short of the right edge, leaving room for the time drawn right-aligned
    // over the same row; both cut with an ellipsis when too long.
    g.drawText (rowText (row), 12, 1, juce::jmax (juce::jmax (w - 20, 0) - 64, 0), h, juce::Justification::centredLeft,
                true);

    g.setColour (redo ? redoColour() : contrastText());
    g.drawText (rowTime (row), 10, 1, juce::jmax (w - 16, 0), h, juce::Justification::centredRight, true);
}

void HistoryPanel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Only a plain left click moves the history; a right click or the platform's popup gesture
    // does nothing.
    if (e.mods.isLeftButtonDown() && ! e.mods.isPopupMenu())
        goTo (row);
}

void HistoryPanel::goTo (int row)
{
    // The step the row showed when it was clicked, wherever the history stands now (an edit, a
    // learned knob or a scene may have come in since the list was read); the OPENED row is the
    // state before every kept step.
    if (row < 0 || row >= getNumRows())
        return;
    // The row is turned into a name here, at click time. The sign of the returned count chooses
    // the line below: positive reads as REDO, negative as UNDO, and zero says nothing.
    const auto went = steps.goTo (rowName (row));
    // Reads the lists again so that NOW shows the new position at once rather than on the next
    // tick.
    refresh();

    if (went > 0)
        tell (say, "REDO  |  FORWARD " + stepsText (went));
    else if (went < 0)
        tell (say, "UNDO  |  BACK " + stepsText (-went));
}

bool HistoryPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // ESC closes only without SHIFT, CTRL, CMD or ALT; any other key returns false and is left to
    // the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isCommandDown() && ! mods.isAltDown())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void HistoryPanel::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Rows start 40 px down, under the HISTORY badge, and end 44 px above the bottom, leaving a
    // strip for the hint and CLOSE.
    list.setBounds (12, 40, juce::jmax (w - 24, 0), juce::jmax (h - 84, 0));
    closeKey.setBounds (w - 92, h - 36, 76, 24);
    // A resize may give the list its first height, which showNow waits for.
    showNow();
}

void HistoryPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (paletteColour (Palette::page, 0xf5));
    g.fillRoundedRectangle (bounds, 3.0f);
    drawBadge (g, bounds, "HISTORY", true);

    g.setFont (sansFont (14.0f));
    g.setColour (contrastText());
    // The hint's width stops 120 px short of the right edge, where CLOSE sits.
    g.drawText ("CLICK A STEP TO GO THERE", 16, getHeight() - 36, juce::jmax (getWidth() - 120, 0), 24,
                juce::Justification::centredLeft, true);
}
} // namespace zuno::brenola::ui
