/*
 * Passes the audio device's blocks to the framework's processor player in two cases the player
 * cannot take as they come. A device with no active outputs is shown to the player, as it starts,
 * through WithUnheardPair, which reports two outputs; the callbacks then point those two outputs
 * at a private buffer. A block longer than the block size the device had as it started is handed
 * over in pieces of at most that size, through pointer arrays made ready at start.
 * audioDeviceAboutToStart must run before any callback: it sets prepared, silent and the arrays.
 */
#include "app/RigPlayer.h"

namespace zuno::brenola
{
// The device as the player is told of it: as it is, with two outputs where it has none.
class RigPlayer::WithUnheardPair : public juce::AudioIODevice
{
public:
    // Reports what the wrapped device reports, except for its outputs; open, close, start and stop
    // do nothing, so handing it to the player changes nothing on the real device.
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
    // Binary 11: the first two output channels are active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return device.getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return device.getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device.getInputLatencyInSamples(); }

private:
    // A reference only: the wrapper is a local of audioDeviceAboutToStart and lives no longer than
    // that call.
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
    // Made ready here for any block the device may hand over, so that no block allocates.
    prepared = juce::jmax (1, device->getCurrentBufferSizeSamples());
    // Sized from the active channel counts here, so the callback only fills the arrays in; the
    // outputs get at least two entries, for the unheard pair.
    inputsAt.assign ((size_t) device->getActiveInputChannels().countNumberOfSetBits(), nullptr);
    outputsAt.assign ((size_t) juce::jmax (2, device->getActiveOutputChannels().countNumberOfSetBits()), nullptr);

    silent = hasNoOutputs (device);
    if (! silent)
    {
        juce::AudioProcessorPlayer::audioDeviceAboutToStart (device);
        return;
    }
    unheard.setSize (2, prepared);
    // The player reads the channel layout from the wrapper during this call only.
    WithUnheardPair shown (*device);
    juce::AudioProcessorPlayer::audioDeviceAboutToStart (&shown);
}

void RigPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                  int numOutputs, int numSamples,
                                                  const juce::AudioIODeviceCallbackContext& context)
{
    // Only a device that started without outputs and still gives none is routed to the buffer
    // nobody hears.
    const auto toUnheard = silent && numOutputs == 0;
    if (! toUnheard && numSamples <= prepared)
    {
        juce::AudioProcessorPlayer::audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs,
                                                                      numSamples, context);
        return;
    }

    // The block in pieces no longer than the player was made ready for.
    const auto ins = juce::jmin (numInputs, (int) inputsAt.size());
    // Pieces of at most prepared samples: with prepared 256, a block of 600 goes as 256, 256 and
    // 88, each starting at done within the device's channels.
    const auto outs = toUnheard ? 2 : juce::jmin (numOutputs, (int) outputsAt.size());
    for (int done = 0; done < numSamples;)
    {
        const auto n = juce::jmin (numSamples - done, prepared);
        for (int i = 0; i < ins; ++i)
            inputsAt[(size_t) i] = inputs[i] + done;
        for (int o = 0; o < outs; ++o)
            outputsAt[(size_t) o] = toUnheard ? unheard.getWritePointer (o) : outputs[o] + done;
        juce::AudioProcessorPlayer::audioDeviceIOCallbackWithContext (inputsAt.data(), ins, outputsAt.data(), outs, n,
                                                                      context);
        done += n;
    }
    for (int o = outs; o < numOutputs; ++o) // outputs it did not have as it started are heard silent
        juce::FloatVectorOperations::clear (outputs[o], numSamples);
}
} // namespace zuno::brenola
