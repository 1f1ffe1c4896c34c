/*
 * Reads a MIDI gate's settings out of its tree node, bounds them and compares two sets field by
 * field. fromGate reads each key separately and falls back on what a default-constructed GateShape
 * holds, so a gate missing some properties still gives a full shape. clamped then pulls each
 * number into its range and leaves the two octave flags as they are.
 */
#include "engine/GateShape.h"

#include "engine/RigKeys.h"

namespace zuno::brenola
{
GateShape GateShape::fromGate (const juce::ValueTree& gate)
{
    // The fallbacks come from the type's own member initialisers, so a missing key reads as the
    // value a fresh shape has.
    const GateShape defaults;
    auto readInt = [&gate] (const juce::Identifier& key, int fallback) {
        return (int) gate.getProperty (key, fallback);
    };
    auto readFlag = [&gate] (const juce::Identifier& key, bool fallback) {
        return (bool) gate.getProperty (key, fallback);
    };

    GateShape s;
    s.channel = readInt (keys::channel, defaults.channel);
    s.channelOut = readInt (keys::channelOut, defaults.channelOut);
    s.transpose = readInt (keys::transpose, defaults.transpose);
    s.lowest = readInt (keys::lowest, defaults.lowest);
    s.highest = readInt (keys::highest, defaults.highest);
    s.velLow = readInt (keys::velLow, defaults.velLow);
    s.velHigh = readInt (keys::velHigh, defaults.velHigh);
    s.velFixed = readInt (keys::velFixed, defaults.velFixed);
    s.octDown = readFlag (keys::octDown, defaults.octDown);
    s.octUp = readFlag (keys::octUp, defaults.octUp);
    return s;
}

GateShape GateShape::clamped() const
{
    GateShape s = *this;
    // Each field is bounded on its own. Lowest above highest, or velLow above velHigh, stays that
    // way. A transpose of 60 becomes 48, and one of -60 becomes -48.
    s.channel = juce::jlimit (0, 16, channel);
    s.channelOut = juce::jlimit (0, 16, channelOut);
    s.transpose = juce::jlimit (-48, 48, transpose);
    s.lowest = juce::jlimit (0, 127, lowest);
    s.highest = juce::jlimit (0, 127, highest);
    s.velLow = juce::jlimit (1, 127, velLow);
    s.velHigh = juce::jlimit (1, 127, velHigh);
    s.velFixed = juce::jlimit (0, 127, velFixed);
    return s;
}

bool GateShape::operator== (const GateShape& o) const
{
    // All ten fields take part, the octave flags included.
    return channel == o.channel && channelOut == o.channelOut && transpose == o.transpose && lowest == o.lowest
           && highest == o.highest && velLow == o.velLow && velHigh == o.velHigh && velFixed == o.velFixed
           && octDown == o.octDown && octUp == o.octUp;
}
} // namespace zuno::brenola
