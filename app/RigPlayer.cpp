#include "app/RigPlayer.h"

namespace zuno::brenola
{
// The device as the player is told of it: as it is, with two outputs where it has none.
class RigPlayer::WithUnheardPair : public juce::AudioIODevice
{
public:
    explicit WithUnheardPair (juce::AudioIODevice& d) : juce::AudioIODevice (d.getName(), d.getTypeName()), device (d)
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return device.getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return device.getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return device.getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return device.getDefaultBufferSize(); }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return device.isOpen(); }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return device.isPlaying(); }
    juce::String getLastError() override { return device.getLastError(); }
    int getCurrentBufferSizeSamples() override { return device.getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return device.getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return device.getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return device.getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return device.getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device.getInputLatencyInSamples(); }

private:
    juce::AudioIODevice& device;
};

RigPlayer::RigPlayer() = default;
RigPlayer::~RigPlayer() = default;

bool RigPlayer::hasNoOutputs (const juce::AudioIODevice* device)
{
    return device != nullptr && device->getActiveOutputChannels().isZero();
}

void RigPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    silent = hasNoOutputs (device);
    if (! silent)
    {
        juce::AudioProcessorPlayer::audioDeviceAboutToStart (device);
        return;
    }
    unheard.setSize (2, juce::jmax (1, device->getCurrentBufferSizeSamples()));
    inputsAt.assign ((size_t) device->getActiveInputChannels().countNumberOfSetBits(), nullptr);
    WithUnheardPair shown (*device);
    juce::AudioProcessorPlayer::audioDeviceAboutToStart (&shown);
}

void RigPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                  int numOutputs, int numSamples,
                                                  const juce::AudioIODeviceCallbackContext& context)
{
    if (! silent || numOutputs > 0)
    {
        juce::AudioProcessorPlayer::audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs,
                                                                      numSamples, context);
        return;
    }

    // The block in pieces no longer than the pair, should the device ever hand over more.
    const auto ins = juce::jmin (numInputs, (int) inputsAt.size());
    for (int done = 0; done < numSamples;)
    {
        const auto n = juce::jmin (numSamples - done, unheard.getNumSamples());
        for (int i = 0; i < ins; ++i)
            inputsAt[(size_t) i] = inputs[i] + done;
        juce::AudioProcessorPlayer::audioDeviceIOCallbackWithContext (inputsAt.data(), ins,
                                                                      unheard.getArrayOfWritePointers(), 2, n, context);
        done += n;
    }
}
} // namespace zuno::brenola
