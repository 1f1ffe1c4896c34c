/*
 * Implements a device type and devices that move no audio. At each scan the type reads a listing
 * that instances may share, and it builds a device with two channels for each named side. A device
 * keeps the channels it was opened with, cut to its own counts. It tells its callback when it
 * starts and when it stops. It can also end itself from another thread: it stops its callback,
 * then closes, and it counts deletions that happen while that is still going on.
 */
#include "fakes/FakeAudioDevice.h"

namespace zuno::brenola::test
{
namespace
{
    juce::StringArray numbered (int n)
    {
        juce::StringArray names;
        for (int i = 0; i < n; ++i)
            names.add (juce::String (i + 1));
        return names;
    }
} // namespace

FakeAudioDevice::FakeAudioDevice (const juce::String& deviceName, int inputChannels, int outputChannels)
    : juce::AudioIODevice (deviceName, "FAKE"), ins (inputChannels), outs (outputChannels)
{
    activeInputs.setRange (0, ins, true);
    activeOutputs.setRange (0, outs, true);
}

juce::StringArray FakeAudioDevice::getOutputChannelNames() { return numbered (outs); }
juce::StringArray FakeAudioDevice::getInputChannelNames() { return numbered (ins); }

juce::String FakeAudioDevice::open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int)
{
    activeInputs = inputs;
    // Clears every requested bit from the channel count up to the highest one asked for. With two
    // inputs and bits 0 to 3 requested, setRange (2, 2, false) keeps bits 0 and 1. jmax keeps the
    // length at zero when fewer bits are asked for, and with none the highest bit is -1, so -1 + 1
    // - 2 becomes 0.
    activeInputs.setRange (ins, juce::jmax (0, inputs.getHighestBit() + 1 - ins), false);
    activeOutputs = outputs;
    activeOutputs.setRange (outs, juce::jmax (0, outputs.getHighestBit() + 1 - outs), false);
    opened = true;
    return {};
}

void FakeAudioDevice::start (juce::AudioIODeviceCallback* callback)
{
    if (callback != nullptr)
        callback->audioDeviceAboutToStart (this);
    // The callback is stored only after audioDeviceAboutToStart, so isPlaying turns true only once
    // the callback has been told. start (nullptr) leaves the device not playing.
    running = callback;
}

void FakeAudioDevice::stop()
{
    // exchange hands the callback to one caller only, so stop and endOfItself racing on two
    // threads call audioDeviceStopped at most once between them.
    if (auto* callback = running.exchange (nullptr))
        callback->audioDeviceStopped();
}

void FakeAudioDevice::endOfItself (int slowMs)
{
    ending = true;
    if (auto* callback = running.exchange (nullptr))
        callback->audioDeviceStopped();
    juce::Thread::sleep (slowMs);
    // ending stays true through the second sleep, after the device reports closed, so a destructor
    // running in that window is counted.
    opened = false;
    juce::Thread::sleep (juce::jmin (slowMs, 50)); // what is left of its end once the device is closed
    ending = false;
}

FakeAudioDevice::~FakeAudioDevice()
{
    if (ending)
        ++deletedWhileEnding;
}

void FakeAudioDeviceType::scanForDevices()
{
    ++listing->scans;
    // A scan sleeps only for a positive scanMs, and it is counted even when it takes no time.
    if (const auto ms = listing->scanMs.load(); ms > 0)
        juce::Thread::sleep (ms);
    outputNames = listing->outputs ? juce::StringArray ("OUT") : juce::StringArray();
    inputNames = listing->inputs ? juce::StringArray ("IN") : juce::StringArray();
}

juce::StringArray FakeAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int FakeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (device == nullptr)
        return -1;
    const auto& names = asInput ? inputNames : outputNames;
    for (int i = 0; i < names.size(); ++i)
        if (device->getName().contains (names[i]))
            return i;
    return -1;
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    const auto ins = inputName.isNotEmpty() ? 2 : 0;
    const auto outs = outputName.isNotEmpty() ? 2 : 0;
    // With both names empty there is nothing to open, and no device is made.
    if (ins == 0 && outs == 0)
        return nullptr;
    return new FakeAudioDevice (outputName + (ins > 0 && outs > 0 ? " + " : "") + inputName, ins, outs);
}
} // namespace zuno::brenola::test
