#pragma once

#include "engine/Engine.h"

namespace zuno::brenola::test
{
// A take that records, made as the program makes one: armed in a folder, then begun by blocks
// of a playing transport. The engine must be prepared (blocks of its prepared size).
inline void recordTake (Engine& engine, const juce::File& folder, int blocks = 1)
{
    engine.takes.start (folder);
    engine.clock.startAt = 0.0;
    engine.clock.command = 1;
    juce::AudioBuffer<float> buffer (juce::jmax (2, engine.getTotalNumOutputChannels()), engine.blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        engine.processBlock (buffer, midi);
    }
}
} // namespace zuno::brenola::test
