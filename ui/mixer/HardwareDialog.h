#pragma once

#include "engine/Engine.h"
#include "ui/main/Say.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zuno::brenola::ui
{
// An outside MIDI instrument on the user's desk, as one FIELD of kind HARDWARE: its MIDI goes
// out to a port and its sound comes back on a pair of the interface's inputs. The dialog adds
// such a box (an empty uid, or one no field has) or changes an existing box's settings. It is
// modal, returns at once and deletes itself when dismissed.
void showHardwareDialog (Engine& engine, const juce::String& uid, Say say);

// The dialog's parts, apart from showing it (the tests drive these).
std::unique_ptr<juce::AlertWindow> makeHardwareDialog (Engine& engine, const juce::String& uid);

struct BoxSettings
{
    juce::String name, port;
    int channel = 0, pair = 1;
    double late = 0.0;
};
BoxSettings readHardwareDialog (juce::AlertWindow& dialog);

// What KEEP or ADD IT does with the settings; `adding` is whether the box was new when the
// dialog opened.
void applyHardwareSettings (Engine& engine, const juce::String& uid, bool adding, const BoxSettings& box,
                            const Say& say);
} // namespace zuno::brenola::ui
