/*
 * Drives a river node with MIDI bytes cut by the framework's parser, and checks it against what
 * Port keeps. Port records each message the river takes, and tracks held keys, pedals and bends
 * from taken messages only. block runs one 64-sample block, compares its output with that record
 * and clears it, so the record always covers the messages since the last block. checkRiverBytes
 * turns control bytes into pushes and blocks and returns the first promise broken.
 */
#include "fuzz/RiverCheck.h"

#include "nodes/RiverIn.h"

#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <bitset>
#include <vector>

namespace zuno::brenola
{
namespace
{
    using Bytes = std::vector<juce::uint8>;

    // The port's side: each message the parser makes goes into the river, and what the river
    // takes and holds down is followed here on its own terms.
    struct Port
    {
        RiverIn& river;
        std::vector<Bytes> queued; // since the last block
        // One bit per channel and note, at channel * 128 + note: note 60 on channel 2 is bit 316.
        std::bitset<16 * 128> keys;
        std::bitset<16> pedals, bends;
        const char* broken = nullptr;

        void handleIncomingMidiMessage (void*, const juce::MidiMessage& m)
        {
            const auto* d = m.getRawData();
            const auto size = m.getRawDataSize();
            const auto taken = river.addMessageToQueue (m);
            if (taken)
                queued.emplace_back (d, d + size);

            // Only complete three-byte channel messages are followed; program changes, system
            // messages and any with a data byte of 128 or more change no state.
            if (size != 3 || d[0] < 0x80 || d[0] >= 0xF0 || d[1] >= 0x80 || d[2] >= 0x80)
                return;
            const auto channel = d[0] & 0x0F;
            const auto kind = d[0] & 0xF0;
            const auto key = (size_t) (channel * 128 + d[1]);
            // A release is a note-off or a zero-velocity note-on of a held key, a pedal value
            // under 64 while it is down, or a bend back to exact centre (LSB 0, MSB 0x40) while it
            // is off centre.
            const auto releases = ((kind == 0x80 || (kind == 0x90 && d[2] == 0)) && keys[key])
                                  || (kind == 0xB0 && d[1] == 64 && d[2] < 64 && pedals[(size_t) channel])
                                  || (kind == 0xE0 && d[1] == 0 && d[2] == 0x40 && bends[(size_t) channel]);
            // Tested before the state below changes, and only the first broken promise is kept.
            if (releases && ! taken && broken == nullptr)
                broken = "a release of what the river let down was dropped";
            if (! taken)
                return;
            if (kind == 0x80 || kind == 0x90)
                keys[key] = kind == 0x90 && d[2] != 0;
            else if (kind == 0xB0 && d[1] == 64)
                pedals[(size_t) channel] = d[2] >= 64;
            else if (kind == 0xE0)
                bends[(size_t) channel] = ! (d[1] == 0 && d[2] == 0x40);
        }

        void handlePartialSysexMessage (void*, const juce::uint8*, int, double) {}
    };

    const char* block (RiverIn& river, Port& port)
    {
        // No audio channels: only the MIDI out of one 64-sample block matters.
        juce::AudioBuffer<float> audio (0, 64);
        juce::MidiBuffer midi;
        river.processBlock (audio, midi);
        std::vector<Bytes> passed;
        for (const auto m : midi)
        {
            if (m.samplePosition < 0 || m.samplePosition >= 64)
                return "a message passes outside its block";
            passed.emplace_back (m.data, m.data + m.numBytes);
            const auto& b = passed.back();
            if (b[0] >= 0x80 && b[0] < 0xF0)
                for (size_t i = 1; i < b.size(); ++i)
                    if (b[i] >= 0x80)
                        return "a channel message passes with a data byte of 128 or more";
        }
        if (passed != port.queued)
            return "a block does not pass what was queued, in order";
        port.queued.clear();
        return nullptr;
    }
} // namespace

const char* checkRiverBytes (const void* data, size_t size)
{
    const LearnedTable learned;
    RiverIn river ("KEYS", learned);
    river.prepareToPlay (48000.0, 64);
    Port port { river, {}, {}, {}, {}, nullptr };
    juce::MidiDataConcatenator parser (2048);

    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t at = 0; at < size;)
    {
        const auto control = bytes[at++];
        // The low six bits plus one give 1 to 64 bytes, cut to what is left: control 0xC5 sends 6
        // bytes 64 times over, then runs a block.
        const auto count = juce::jmin ((size_t) (control & 0x3F) + 1, size - at);
        for (int repeat = (control & 0x80) != 0 ? 64 : 1; --repeat >= 0;)
            parser.pushMidiData (bytes + at, (int) count, 0.0, (void*) nullptr, port);
        at += count;
        if (port.broken != nullptr)
            return port.broken;
        if ((control & 0x40) != 0)
            if (const auto* broken = block (river, port))
                return broken;
    }
    return block (river, port);
}
} // namespace zuno::brenola
