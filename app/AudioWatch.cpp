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
    auto* device = devices.getCurrentAudioDevice();
    if (device != nullptr && device->isPlaying())
    {
        if (state == State::away && say)
            say (backLine);
        state = State::running;
        ended = nullptr;
        wantedType = devices.getCurrentAudioDeviceType();
        wanted = devices.getAudioDeviceSetup();
        stopTimer();
        return;
    }

    // Every stop the program asks for (another device, rate or block size) starts the device
    // again before the manager's next change is heard: this one stopped of itself.
    if (state == State::running)
    {
        state = State::away;
        ended = device;
        stillLooks = 0;
        if (say)
            say (noDeviceLine);
        startTimer (endLookMs);
    }
    if (state == State::away && ! isTimerRunning())
        startTimer (lookEveryMs);
}

void AudioWatch::timerCallback()
{
    auto* device = devices.getCurrentAudioDevice();
    if (ended != nullptr && device != ended)
    {
        ended = nullptr; // chosen away from in the selector meanwhile: the framework let go of it
        startTimer (lookEveryMs);
    }

    if (ended != nullptr)
    {
        if (device->isPlaying())
            return;
        const auto setup = devices.getAudioDeviceSetup();
        if (device->isOpen() && setup.inputChannels.isZero() && setup.outputChannels.isZero())
        {
            // Stopped by the user (no channels chosen): nothing to open.
            state = State::idle;
            ended = nullptr;
            stopTimer();
            return;
        }
        // A device that ends of itself is closed by a thread of its own (its sound server's), which
        // may still be in it when the manager says it stopped: it is let go of only once two looks
        // in a row, a tenth of a second apart, have found it closed.
        stillLooks = device->isOpen() ? 0 : stillLooks + 1;
        if (stillLooks < 2)
            return;
        ended = nullptr;
        devices.closeAudioDevice();
        holdPlace (chosen());
        startTimer (lookEveryMs);
        return;
    }

    if (device != nullptr && device->isOpen())
    {
        state = State::idle; // opened meanwhile, and stopped by the user
        stopTimer();
        return;
    }

    const auto choice = chosen();
    if (! choice.any() || choice.type != devices.getCurrentAudioDeviceType())
        return;

    if (scout == nullptr || scout->getTypeName() != choice.type)
    {
        scout.reset();
        juce::OwnedArray<juce::AudioIODeviceType> types;
        devices.createAudioDeviceTypes (types);
        for (int i = 0; i < types.size() && scout == nullptr; ++i)
            if (types[i]->getTypeName() == choice.type)
                scout.reset (types.removeAndReturn (i));
    }
    if (scout == nullptr)
        return;
    scout->scanForDevices();
    const auto outputThere = choice.output.isEmpty() || scout->getDeviceNames (false).contains (choice.output);
    const auto inputThere = choice.input.isNotEmpty() && scout->getDeviceNames (true).contains (choice.input);
    if (outputThere && (choice.output.isNotEmpty() || inputThere))
        open (choice, inputThere);
}

AudioWatch::Choice AudioWatch::chosen() const
{
    // No explicit settings: the device that ran was the default one, and still is.
    const auto xml = devices.createStateXml();
    if (xml == nullptr)
        return { wantedType, wanted.outputDeviceName, wanted.inputDeviceName };
    const auto both = xml->getStringAttribute ("audioDeviceName");
    return { xml->getStringAttribute ("deviceType"),
             both.isNotEmpty() ? both : xml->getStringAttribute ("audioOutputDeviceName"),
             both.isNotEmpty() ? both : xml->getStringAttribute ("audioInputDeviceName") };
}

void AudioWatch::holdPlace (const Choice& choice)
{
    if (! choice.any() || devices.getCurrentAudioDevice() != nullptr)
        return;
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = choice.output;
    setup.inputDeviceName = choice.input;
    setup.inputChannels.clear();
    setup.outputChannels.clear();
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    if (devices.setAudioDeviceSetup (setup, false).isNotEmpty())
        return; // not on the manager's list: the selector shows none
    // With no channels by default either, a side chosen anew in the selector is not opened while
    // the device is away (it opens here once back), and the settings keep no channels of the
    // place held.
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    devices.setAudioDeviceSetup (setup, false);
}

void AudioWatch::open (const Choice& choice, bool withInput)
{
    // The device that ran comes back as it ran; another one with two channels each way, as the
    // program opens a device at its start.
    const auto ran = [this, &choice] (const juce::String& name, const juce::String& ranName) {
        return choice.type == wantedType && name == ranName;
    };
    const auto channels = [] (const juce::String& name, bool sameDevice, const juce::BigInteger& ranWith) {
        juce::BigInteger bits;
        if (name.isEmpty())
            return bits;
        if (sameDevice)
            return ranWith;
        bits.setRange (0, 2, true);
        return bits;
    };

    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = choice.output;
    setup.inputDeviceName = withInput ? choice.input : juce::String();
    setup.outputChannels =
        channels (setup.outputDeviceName, ran (choice.output, wanted.outputDeviceName), wanted.outputChannels);
    setup.inputChannels =
        channels (setup.inputDeviceName, ran (setup.inputDeviceName, wanted.inputDeviceName), wanted.inputChannels);
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    if (ran (setup.outputDeviceName, wanted.outputDeviceName) && ran (setup.inputDeviceName, wanted.inputDeviceName))
    {
        setup.sampleRate = wanted.sampleRate;
        setup.bufferSize = wanted.bufferSize;
    }

    devices.closeAudioDevice(); // the place held for it
    if (auto* type = devices.getCurrentDeviceTypeObject())
        type->scanForDevices(); // the selector lists what is there now
    // Not written into the settings: they keep what the user chose (an input that is missing now
    // included, as after a start that opened the outputs alone).
    if (devices.setAudioDeviceSetup (setup, false).isNotEmpty())
        holdPlace (choice);
}
} // namespace zuno::brenola
