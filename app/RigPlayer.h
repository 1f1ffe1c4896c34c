#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace zuno::brenola
{
// Plays the engine from the audio device: the framework's processor player, which asks the
// engine for the device's channel layout each time the device starts. The engine plays one to
// 32 outputs; a device opened without any (only an input device chosen, or an interface that
// has none) would ask it for a layout it refuses, again at every start. Such a device is shown
// to the player as having two outputs, which the engine fills and nobody hears: the rig goes on
// (its transport, its MIDI, its takes), silent.
//
// The framework's player sizes its buffers for the block size the device has as it starts, and
// writes past them when a block is longer (a device inputs more than outputs, whose block size
// grew while it ran: a JACK server does that without starting its clients again). A longer block
// reaches it in pieces no longer than that size.
class RigPlayer : public juce::AudioProcessorPlayer
{
public:
    RigPlayer();
    ~RigPlayer() override;

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    // Whether a device is a device the rig cannot be heard through.
    static bool hasNoOutputs (const juce::AudioIODevice* device);

private:
    class WithUnheardPair;

    juce::AudioBuffer<float> unheard;   // the two outputs nobody hears, when the device has none
    std::vector<const float*> inputsAt; // the device's inputs from a point within the block
    std::vector<float*> outputsAt;      // and its outputs
    int prepared = 1;                   // the longest block the player takes in one piece
    bool silent = false;                // set before the device's callbacks start

    JUCE_DECLARE_NON_COPYABLE (RigPlayer)
};
} // namespace zuno::brenola
