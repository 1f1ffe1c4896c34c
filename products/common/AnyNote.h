#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace zuno::products
{
// The one sound of a synth product: every voice plays every note on every channel.
struct AnyNote final : public juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};
} // namespace zuno::products
