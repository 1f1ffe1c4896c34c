#pragma once

#include "engine/UndoSteps.h"
#include "ui/look/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zuno::brenola::ui
{
// The list behind the HISTORY key: the steps REDO would bring back on top, the present step
// marked NOW, the older steps below it and the state the history starts from at the bottom,
// each with the time it was made. A left click on a row undoes or redoes, one step after the
// other, until the rig is at that very step (found by its name when clicked, wherever the history
// has moved since the list was drawn). It reads the whole history, so it shows every named step
// of the program, and follows it every 200 ms.
class HistoryPanel : public juce::Component, public juce::ListBoxModel, public juce::Timer
{
public:
    explicit HistoryPanel (UndoSteps& steps);
    ~HistoryPanel() override;

    std::function<void()> onClose;
    Say say;

    // Reads the manager's names again; the list changes (and scrolls to NOW) only when they did.
    void refresh();

    // Row r as the list shows it: which step, what it reads and when it was made.
    int redoRows() const { return redoNames.size(); }
    int nowRow() const { return redoNames.size(); }
    juce::String rowText (int row) const;
    juce::String rowTime (int row) const;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Goes to the step a row shows: redoes or undoes as many steps as that takes, and says how
    // many were made.
    void goTo (int row);

    UndoSteps& steps;
    juce::ListBox list;
    juce::TextButton closeKey { "CLOSE" };
    juce::StringArray undoNames; // newest first
    juce::StringArray redoNames; // the next REDO first

private:
    // The step name a row shows; empty for the row of the opened state.
    juce::String rowName (int row) const;
    // Scrolls the list so that the NOW row is in sight.
    void showNow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
};
} // namespace zuno::brenola::ui
