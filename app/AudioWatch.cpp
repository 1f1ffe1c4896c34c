#include "app/AudioWatch.h"

namespace zuno::brenola
{
AudioWatch::AudioWatch (juce::AudioDeviceManager& d, std::function<void (const juce::String&)> s)
    : devices (d), say (std::move (s))
{
    devices.addChangeListener (this);
    look();
}

AudioWatch::~AudioWatch()
{
    stopTimer();
    devices.removeChangeListener (this);
}

void AudioWatch::look()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && device->isPlaying())
    {
        ran = true;
        wantedType = devices.getCurrentAudioDeviceType();
        wanted = devices.getAudioDeviceSetup();
        stopTimer();
        return;
    }

    // Every stop the program asks for (another device, rate or block size) starts the device
    // again before the manager's next change is heard: this one stopped of itself.
    if (ran)
    {
        ran = false;
        if (say)
            say (noDeviceLine);
    }
    if ((wanted.outputDeviceName.isNotEmpty() || wanted.inputDeviceName.isNotEmpty()) && ! isTimerRunning())
        startTimer (lookEveryMs);
}

void AudioWatch::timerCallback()
{
    // A device that closed itself with channels still chosen (its server ended) is dropped here,
    // apart from the change that told of its end: the device selector, hearing of that change
    // while the device was still there, has a choice of its own pending (the framework's), which
    // would open the device anew and fail while it is gone.
    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && ! device->isPlaying())
    {
        const auto setup = devices.getAudioDeviceSetup();
        if (device->isOpen() || (setup.inputChannels.isZero() && setup.outputChannels.isZero()))
        {
            stopTimer(); // a device the user stopped (no channels chosen): nothing to open
            return;
        }
        devices.closeAudioDevice();
        devices.sendChangeMessage(); // the selector shows that no device is open
    }
    if (devices.getCurrentAudioDevice() == nullptr)
        openAgain();
}

bool AudioWatch::namedBySettings() const
{
    // No explicit settings: the device that ran was the default one, and still is.
    const auto xml = devices.createStateXml();
    if (xml == nullptr)
        return true;
    return xml->getStringAttribute ("deviceType") == wantedType
           && xml->getStringAttribute ("audioOutputDeviceName") == wanted.outputDeviceName
           && xml->getStringAttribute ("audioInputDeviceName") == wanted.inputDeviceName;
}

void AudioWatch::openAgain()
{
    if (! namedBySettings() || devices.getCurrentAudioDeviceType() != wantedType)
        return;

    auto* type = devices.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return;
    type->scanForDevices();
    const auto listed = [type] (const juce::String& name, bool input) {
        return name.isEmpty() || type->getDeviceNames (input).contains (name);
    };
    if (! listed (wanted.outputDeviceName, false) || ! listed (wanted.inputDeviceName, true))
        return;

    const auto setup = wanted; // the manager asserts when handed its own setup
    devices.setAudioDeviceSetup (setup, false);
}
} // namespace zuno::brenola
