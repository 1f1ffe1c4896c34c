#pragma once

#include "engine/Engine.h"
#include "ui/main/Say.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace zuno::brenola::ui
{
// The audio interface, the MIDI ports and the clocks. (Not built yet: an empty page.)
class RiverView : public juce::Component
{
public:
    RiverView (Engine& engine, juce::AudioDeviceManager* devices, Say say, std::function<void()> rescan);

    Engine& engine;

    juce::AudioDeviceManager* devices;
    Say say;
    std::function<void()> rescan;

    void rebuild() {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RiverView)
};
} // namespace zuno::brenola::ui
