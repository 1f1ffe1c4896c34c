/*
 * Moves a gate's MIDI settings between a GATE ValueTree and GateShape. fromGate reads each
 * property raw, clamped holds the eight integers in the ranges their Property gives, and
 * operator== compares all ten members.
 */
#include "model/GateShape.h"

#include "model/RigSchema.h"

namespace zuno::brenola
{
GateShape GateShape::fromGate (const juce::ValueTree& gate)
{
    // As stored: an absent property takes its default, nothing is clamped.
    auto readInt = [&gate] (const Property& p) { return (int) gate.getProperty (p.key, (int) p.fallback); };
    auto readFlag = [&gate] (const Property& p) { return p.readFlag (gate); };

    GateShape s;
    s.channel = readInt (props::gateChannel);
    s.channelOut = readInt (props::gateChannelOut);
    s.transpose = readInt (props::gateTranspose);
    s.lowest = readInt (props::gateLowest);
    s.highest = readInt (props::gateHighest);
    s.velLow = readInt (props::gateVelLow);
    s.velHigh = readInt (props::gateVelHigh);
    s.velFixed = readInt (props::gateVelFixed);
    s.octDown = readFlag (props::gateOctDown);
    s.octUp = readFlag (props::gateOctUp);
    return s;
}

GateShape GateShape::clamped() const
{
    // Starts from a copy, so octDown and octUp pass through unchanged; only the integers are
    // clamped.
    GateShape s = *this;
    s.channel = props::gateChannel.clamp (channel);
    s.channelOut = props::gateChannelOut.clamp (channelOut);
    s.transpose = props::gateTranspose.clamp (transpose);
    s.lowest = props::gateLowest.clamp (lowest);
    // Each limit is clamped on its own, so lowest above highest stays that way.
    s.highest = props::gateHighest.clamp (highest);
    s.velLow = props::gateVelLow.clamp (velLow);
    s.velHigh = props::gateVelHigh.clamp (velHigh);
    s.velFixed = props::gateVelFixed.clamp (velFixed);
    return s;
}

bool GateShape::operator== (const GateShape& o) const
{
    // Compares raw values, so a shape differs from its clamped copy whenever a member was out of
    // range.
    return channel == o.channel && channelOut == o.channelOut && transpose == o.transpose && lowest == o.lowest
           && highest == o.highest && velLow == o.velLow && velHigh == o.velHigh && velFixed == o.velFixed
           && octDown == o.octDown && octUp == o.octUp;
}
} // namespace zuno::brenola
