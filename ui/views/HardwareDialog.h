#pragma once

#include "engine/Engine.h"
#include "ui/look/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zuno::brenola::ui
{
// An outside MIDI instrument on the user's desk, as one FIELD of kind HARDWARE: its MIDI goes
// out to a port and its sound comes back on a pair of the interface's inputs. The dialog adds
// such a box (an empty uid, or one no field has) or changes an existing box's settings. It is
// modal, returns at once and deletes itself when dismissed. Answered after another rig came in,
// it adds or changes nothing and says so.
void showHardwareDialog (Engine& engine, const juce::String& uid, Say say);

// The dialog, apart from showing it (the tests drive it). It remembers what the box held when
// it opened: a port or an input pair that is not here now stays offered as "(NOT HERE)", and a
// lateness whose text was left alone keeps its stored value.
class HardwareDialog : public juce::AlertWindow
{
public:
    HardwareDialog (Engine& engine, const juce::String& uid);

    // What the dialog holds now, read as KEEP or ADD IT would store it.
    BoxSettings settings();

    const bool adding;

private:
    BoxSettings stored;
    juce::String missingPort; // the stored port when it is not among the outputs now
    int missingPair = 0;      // the stored pair when the interface has no such inputs now
    juce::String lateShown;   // the lateness as the dialog first showed it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardwareDialog)
};

// What KEEP or ADD IT does with the settings.
void applyHardwareSettings (Engine& engine, const juce::String& uid, bool adding, const BoxSettings& box,
                            const Say& say);

// A lateness typed in: the number it starts with, held in the range a box's lateness keeps
// (0 to 250 ms); 0 when it starts with none.
double readLateness (const juce::String& text);
} // namespace zuno::brenola::ui
