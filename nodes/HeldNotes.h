#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace zuno::brenola
{
// The notes a node sent (out of a MIDI output, or into a product) and has not ended yet, with
// the sustain pedals it put down and the pitch bends it moved away from centre, so that all of
// them can be let go of when the output goes away or the product stops being played. Touched
// only by the node that owns it.
class HeldNotes
{
public:
    // Follows one outgoing message: a note-on with a velocity above 0 holds its note, a
    // note-off or a note-on with velocity 0 releases it; a sustain pedal (controller 64) is
    // down from 64 on; a pitch bend is away unless it is at centre; anything else changes nothing.
    void follow (const juce::uint8* data, int size);

    bool isHeld (int channel, int note) const; // channel 1..16

    bool any() const;

    // A note-off (velocity 0) for every held note, channel by channel and note by note
    // upward, then a pedal-up and a bend back to centre on each channel where one is held,
    // all at the given sample position.
    void addNoteOffs (juce::MidiBuffer& into, int position = 0) const;

private:
    std::array<std::array<bool, 128>, 16> held {};
    std::array<bool, 16> pedals {}, bends {};
};
} // namespace zuno::brenola
