/*
 * Gates stereo audio: a newly arrived gate fades in its input after the line-up wait, the line-up
 * delay runs, then the gain ramps toward its setting, or to zero while leaving.
 */
#include "nodes/Compuerta.h"

namespace zuno::brenola
{
Compuerta::Compuerta() : Plumbing (stereoBuses()) {}

void Compuerta::prepareToPlay (double sampleRate, int block)
{
    lineUpDelay.prepare (sampleRate, block);
    lineUpPlace.restart();
    // fromSilence is taken here, so only the first prepare after arriving starts the fade-in at
    // zero.
    coming.prepare (sampleRate, passage.fromSilence.exchange (false) ? 0.0f : 1.0f);
    coming.target = 1.0f;
    ramp.prepare (sampleRate, passage.leaving.load() ? 0.0f : setting());
}

void Compuerta::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    midi.clear();
    const auto leaving = passage.leaving.load();
    lineUpPlace.follow (lineUpDelay, lateSamples.load());
    if (coming.current < 1.0f)
    {
        // Silent until its sound may come in, then faded in.
        const auto n = buffer.getNumSamples();
        const auto wait = lineUpPlace.waitBeforeComing (n);
        // Samples before the wait are cleared, so the fade begins where sound may come in.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, 0, wait);
        for (int i = wait; i < n; ++i)
        {
            const auto g = coming.advance();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.getWritePointer (c)[i] *= g;
        }
    }
    lineUpDelay.process (buffer, buffer.getNumChannels(), buffer.getNumSamples());
    ramp.target = leaving ? 0.0f : setting();
    applyRamp (ramp, buffer);
    // Gone only once the ramp reaches exactly zero, so the block ends silent.
    if (leaving && ramp.current == 0.0f)
        passage.gone = true;
}
} // namespace zuno::brenola
