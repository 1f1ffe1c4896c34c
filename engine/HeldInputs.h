#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <map>

namespace zuno::brenola
{
// What each MIDI input port has put into the rig and not taken back yet: its keys held, its
// sustain pedals down and its pitch bends away from centre, channel by channel. When a port
// stops reaching the rig, what it still holds can then be taken back for it.
//
// Entries are made and removed on the message thread; the MIDI input threads only follow
// messages into entries that exist. Both do so under the engine's lock.
class HeldInputs
{
public:
    struct Held
    {
        // Follows a message that reached the rig.
        void follow (const juce::MidiMessage&);

        // Whether the message takes back something held: a note-off of a held key, a pedal-up
        // of a pedal down, a bend back to centre of a bend away.
        bool takesBack (const juce::MidiMessage&) const;

        // The messages that take back everything held (note-offs, then pedal-ups, then bends
        // back to centre), handed one by one to `take`; afterwards nothing is held.
        void release (const std::function<void (const juce::MidiMessage&)>& take);

        // The message that takes back what a controller holds on a channel (1 to 16): a
        // pedal-up for a sustain pedal down, handed to `take`; nothing for any other controller.
        void letGoOf (int channel, int controller, const std::function<void (const juce::MidiMessage&)>& take);

    private:
        std::array<std::array<bool, 128>, 16> keys {};
        std::array<bool, 16> pedals {}, bends {};
    };

    // The entry of a port, or null when it has none.
    Held* find (const juce::String& port);

    // Message thread: every named port has an entry; those of other ports are removed.
    void keepOnly (const juce::StringArray& ports);

private:
    std::map<juce::String, Held> ports;
};
} // namespace zuno::brenola
