#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace zuno::brenola
{
// Keeps the program on its audio device. A device that stops without being asked to (its sound
// server ended) is said on the status line, in the words of a start without sound, and is let go
// of: the device selector then shows none, and choosing the device there opens it anew (the
// framework takes a choice of the device it holds for no change, dead or not). The device that
// ran is opened again as soon as its type lists it again, as long as the settings name it, much
// as a MIDI port that comes back is opened again.
//
// Message thread only.
class AudioWatch : private juce::ChangeListener, private juce::Timer
{
public:
    static constexpr const char* noDeviceLine = "AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND";

    // How often the device's list is read again while the device is away.
    static constexpr int lookEveryMs = 500;

    AudioWatch (juce::AudioDeviceManager& devices, std::function<void (const juce::String&)> say);
    ~AudioWatch() override;

    // Looks at the device now, as at each change of the device manager: notes the device that
    // runs, or says that it stopped of itself.
    void look();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { look(); }

    // Every half second while the device is away: lets go of it, and opens it again once back.
    void timerCallback() override;

    // The device that ran, opened again when its type lists it and the settings still name it.
    void openAgain();
    bool namedBySettings() const;

    juce::AudioDeviceManager& devices;
    std::function<void (const juce::String&)> say;
    bool ran = false;                                  // a device ran at the last look
    juce::String wantedType;                           // the type of the device that ran last
    juce::AudioDeviceManager::AudioDeviceSetup wanted; // and its setup (no names before one ran)

    JUCE_DECLARE_NON_COPYABLE (AudioWatch)
};
} // namespace zuno::brenola
