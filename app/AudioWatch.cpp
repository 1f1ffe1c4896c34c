#include "app/AudioWatch.h"

#if JUCE_LINUX && JUCE_JACK
#include <dlfcn.h>
#endif

namespace zuno::brenola
{
namespace
{
#if JUCE_LINUX && JUCE_JACK
    void dropJackError (const char*) {}

    // libjack prints five lines on standard error each time a JACK device is looked for while no
    // server runs: twice a second for as long as the device is away. The framework drops libjack's
    // errors itself, but only from the moment one of its devices is made; the watch drops them from
    // its start (the start's own look has said by then that no server runs).
    void quietJack()
    {
        // The framework has loaded libjack by now, if it is installed at all.
        if (auto* library = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_NOLOAD))
        {
            using SetErrorFunction = void (*) (void (*) (const char*));
            if (auto* set = reinterpret_cast<SetErrorFunction> (dlsym (library, "jack_set_error_function")))
                set (&dropJackError);
            dlclose (library);
        }
    }
#else
    void quietJack() {}
#endif
} // namespace

juce::String AudioWatch::backWithoutInputsLine (const juce::String& inputDevice)
{
    return "AUDIO  |  THE DEVICE IS BACK ON ITS OUTPUTS ALONE  |  ITS INPUTS ARE MISSING: " + inputDevice.toUpperCase()
           + "  |  NOTHING COMES IN";
}

AudioWatch::AudioWatch (juce::AudioDeviceManager& d, std::function<void (const juce::String&)> s)
    : devices (d), say (std::move (s))
{
    quietJack();
    devices.addChangeListener (this);
    auto* device = devices.getCurrentAudioDevice();
    if (device != nullptr && device->isPlaying())
    {
        look();
        return;
    }
    // Nothing runs from the start: the device made and stopped already (its server ended
    // meanwhile) is kept as after an end, and nothing at all is looked for as the settings choose.
    if (device != nullptr)
    {
        ranType = devices.getCurrentAudioDeviceType();
        ran = devices.getAudioDeviceSetup();
    }
    lost (device);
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
        {
            const auto input = missingInput();
            say (input.isEmpty() ? juce::String (backLine) : backWithoutInputsLine (input));
        }
        // The device as it starts: a JACK device that runs on goes by its connections, which
        // the server's end takes away before the device stops.
        if (state != State::running && ! reopened)
        {
            ranType = devices.getCurrentAudioDeviceType();
            ran = devices.getAudioDeviceSetup();
        }
        state = State::running;
        stopTimer();
        return;
    }

    // Every stop the program asks for (another device, rate or block size) starts the device
    // again before the manager's next change is heard: this one stopped for good.
    if (state == State::running)
        lost (device);
    if (state == State::away && ! isTimerRunning())
        startTimer (lookEveryMs);
}

void AudioWatch::lost (juce::AudioIODevice* device)
{
    if (say)
        say (noDeviceLine);
    const auto choice = chosen();
    if (! choice.opensSomething (true))
    {
        state = State::idle; // the user chose no device, or no channels
        return;
    }
    // It stopped of itself. Whatever the device's own thread still does in it, the device is
    // kept: its place is held by it, under its own names, so the manager makes no other.
    state = State::away;
    if (device != nullptr)
    {
        const auto setup = devices.getAudioDeviceSetup();
        holdPlace (setup.outputDeviceName, setup.inputDeviceName);
    }
    if (! isTimerRunning())
        startTimer (lookEveryMs);
}

void AudioWatch::timerCallback()
{
    const auto began = juce::Time::getMillisecondCounterHiRes();
    lookForTheDevice();
    const auto took = juce::Time::getMillisecondCounterHiRes() - began;
    if (isTimerRunning()) // still away
        startTimer (took < slowLookMs ? lookEveryMs
                                      : juce::jmax (lookEveryMs, (int) juce::jmin (took * waitsPerLook, 3600000.0)));
}

void AudioWatch::lookForTheDevice()
{
    auto* device = devices.getCurrentAudioDevice();
    if (device != nullptr && device->isPlaying())
    {
        look(); // opened meanwhile (by the user, the framework or this watch): it runs
        return;
    }

    const auto choice = chosen();
    if (choice.byDefault)
    {
        openDefault();
        return;
    }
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
    if (outputThere && (choice.output.isNotEmpty() || inputThere) && choice.opensSomething (inputThere))
        open (choice, inputThere);
}

AudioWatch::Choice AudioWatch::chosen() const
{
    // No explicit settings: the device that ran was the default one, and still is, opened as the
    // program opens it at its start: two channels each way (not the channels that ran: a JACK
    // device's follow its connections, which come and go). None ran: the default is still to
    // be found.
    juce::BigInteger two;
    two.setRange (0, 2, true);
    const auto xml = devices.createStateXml();
    if (xml == nullptr && ran.outputDeviceName.isEmpty() && ran.inputDeviceName.isEmpty())
    {
        Choice byDefault;
        byDefault.byDefault = true;
        byDefault.outputs = byDefault.inputs = two;
        return byDefault;
    }
    if (xml == nullptr)
        return { false,
                 ranType,
                 ran.outputDeviceName,
                 ran.inputDeviceName,
                 ran.outputDeviceName.isEmpty() ? juce::BigInteger() : two,
                 ran.inputDeviceName.isEmpty() ? juce::BigInteger() : two,
                 ran.sampleRate,
                 ran.bufferSize };

    Choice choice;
    const auto both = xml->getStringAttribute ("audioDeviceName");
    choice.type = xml->getStringAttribute ("deviceType");
    choice.output = both.isNotEmpty() ? both : xml->getStringAttribute ("audioOutputDeviceName");
    choice.input = both.isNotEmpty() ? both : xml->getStringAttribute ("audioInputDeviceName");

    // What the settings leave out is what the program opens at its start.
    const auto asRan =
        choice.type == ranType && choice.output == ran.outputDeviceName && choice.input == ran.inputDeviceName;
    const auto channels = [&xml, &two] (const char* attribute) {
        juce::BigInteger bits = two;
        if (xml->hasAttribute (attribute))
            bits.parseString (xml->getStringAttribute (attribute), 2);
        return bits;
    };
    choice.outputs = choice.output.isEmpty() ? juce::BigInteger() : channels ("audioDeviceOutChans");
    choice.inputs = choice.input.isEmpty() ? juce::BigInteger() : channels ("audioDeviceInChans");
    choice.rate = xml->getDoubleAttribute ("audioDeviceRate", asRan ? ran.sampleRate : 0.0);
    choice.block = xml->getIntAttribute ("audioDeviceBufferSize", asRan ? ran.bufferSize : 0);
    return choice;
}

juce::String AudioWatch::missingInput() const
{
    const auto choice = chosen();
    if (choice.input.isEmpty() || choice.inputs.isZero() || devices.getAudioDeviceSetup().inputDeviceName.isNotEmpty())
        return {};
    return choice.input;
}

void AudioWatch::openDefault()
{
    // What the system lists now, read by the manager's own types: no device holds a place in the
    // selector, so their lists may change. As at the start, the first type that lists a device
    // opens its default device.
    auto listed = false;
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        listed = listed || ! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty();
    }
    if (! listed)
        return;
    devices.initialise (2, 2, nullptr, false);
    look(); // it runs: said now (or, when it did not open, looked for again)
}

void AudioWatch::holdPlace (const juce::String& output, const juce::String& input)
{
    if (output.isEmpty() && input.isEmpty())
        return;
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = output;
    setup.inputDeviceName = input;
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
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = choice.output;
    setup.inputDeviceName = withInput ? choice.input : juce::String();
    setup.outputChannels = choice.outputs;
    if (withInput)
        setup.inputChannels = choice.inputs;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.sampleRate = choice.rate;
    setup.bufferSize = choice.block;

    // The place held for it goes: the device that ended is let go of here, as the next one opens.
    devices.closeAudioDevice();
    if (auto* type = devices.getCurrentDeviceTypeObject())
        type->scanForDevices(); // the selector lists what is there now
    reopened = true;
    // Not written into the settings: they keep what the user chose (an input that is missing now
    // included, as after a start that opened the outputs alone).
    if (devices.setAudioDeviceSetup (setup, false).isNotEmpty())
    {
        holdPlace (choice.output, choice.input);
        return;
    }
    look(); // it runs: said now, whatever the manager's change meets on its way here
}
} // namespace zuno::brenola
