#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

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
    // A slow end takes that long before it closes the device, and up to 50 ms after.
    void endOfItself (int slowMs = 0);

    // Devices deleted while a thread was still in endOfItself.
    static inline std::atomic<int> deletedWhileEnding { 0 };
    ~FakeAudioDevice() override;

private:
    int ins, outs;
    juce::BigInteger activeInputs, activeOutputs;
    std::atomic<bool> opened { false }, ending { false };
    std::atomic<juce::AudioIODeviceCallback*> running { nullptr };
};

// One device type ("FAKE") with an output device "OUT" (two outputs) and an input device "IN"
// (two inputs), listed apart as a sound card's would be. Like a JACK server's, the list is read
// at each scan; what the system has is the listing, which instances may share.
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    struct Listing
    {
        std::atomic<bool> outputs { true }, inputs { true };
        std::atomic<int> scanMs { 0 }; // how long a read of the list takes
        std::atomic<int> scans { 0 };  // reads of the list so far
    };
    std::shared_ptr<Listing> listing;

    explicit FakeAudioDeviceType (std::shared_ptr<Listing> l = std::make_shared<Listing>())
        : juce::AudioIODeviceType ("FAKE"), listing (std::move (l))
    {
    }

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;

private:
    juce::StringArray outputNames, inputNames;
};
} // namespace zuno::brenola::test
