#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace zuno::brenola
{
// The MIDI settings of a gate, each named as the GATE property it mirrors. A default-built
// shape passes everything unchanged.
struct GateShape
{
    int channel = 0;      // input channel that passes, 1 to 16; 0 = any
    int channelOut = 0;   // output channel, 1 to 16; 0 = keep each message's channel
    int transpose = 0;    // semitones added to notes, -48 to 48
    int lowest = 0;       // lowest note that passes, 0 to 127
    int highest = 127;    // highest note that passes, 0 to 127
    int velLow = 1;       // lowest velocity that passes, 1 to 127
    int velHigh = 127;    // highest velocity that passes, 1 to 127
    int velFixed = 0;     // fixed output velocity, 1 to 127; 0 = keep the velocity
    bool octDown = false; // also play each note an octave lower
    bool octUp = false;   // also play each note an octave higher

    // The settings stored in a GATE node, as they stand (nothing clamped); a property that
    // is absent keeps its default.
    static GateShape fromGate (const juce::ValueTree& gate);

    // Every field held in its range (the window limits each on their own, not reordered).
    GateShape clamped() const;

    bool operator== (const GateShape&) const;
    bool operator!= (const GateShape& other) const { return ! operator== (other); }
};
} // namespace zuno::brenola
