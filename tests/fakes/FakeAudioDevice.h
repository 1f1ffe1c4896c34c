#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace zuno::brenola::test
{
// An audio device that runs nothing: 48 kHz in blocks of 256, with the channels it was opened
// with (or, made by hand, the ones it is given).
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr int block = 256;

    FakeAudioDevice (const juce::String& deviceName, int inputChannels, int outputChannels);

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { block }; }
    int getDefaultBufferSize() override { return block; }
    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override;
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override { return running != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 24; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // What a JACK device does when its server ends: tells its callback that it stopped and
    // closes itself (a test calls it from another thread, as the server's own thread would).
    void endOfItself();

private:
    int ins, outs;
    juce::BigInteger activeInputs, activeOutputs;
    bool opened = false;
    juce::AudioIODeviceCallback* running = nullptr;
};

// One device type ("FAKE") with an output device "OUT" (two outputs) and an input device "IN"
// (two inputs), listed apart as a sound card's would be; or none while not `listed`.
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    bool listed = true;

    FakeAudioDeviceType() : juce::AudioIODeviceType ("FAKE") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;
};
} // namespace zuno::brenola::test
