/*
 * Turns held MIDI keys into a falling arpeggio of short notes that replaces the incoming notes.
 * render walks each block sample by sample: it ends bells whose time is up, passes that sample's
 * events to press, release or silenceChannel, then calls ring when the StepClock reports a step
 * and a key is held. Every message it emits collects in out, which becomes the host's buffer at
 * the end of the block.
 */
#include "Feva.h"

namespace zuno::products
{
namespace
{
    // Indexed by the rate choice in its listed order: one step per beat for 1/4, two for 1/8,
    // three for the triplet, four for 1/16.
    constexpr double stepsPerBeatOfChoice[] = { 1.0, 2.0, 3.0, 4.0 };
    constexpr int allNotesOff = 123;
} // namespace

Feva::Feva()
    : Product ({ "ZUNO FEVA", true, true, true, 0.0 }, BusesProperties(),
               { ParameterSpec::stepped ("rate", "Rate", { "1/4", "1/8", "1/8 TRIPLET", "1/16" }, 1),
                 ParameterSpec::continuous ("gate", "Gate", 5.0f, 100.0f, 50.0f, "%"),
                 ParameterSpec::stepped ("octaves", "Octaves", { "1", "2", "3" }, 1) })
{
}

void Feva::prepare (double, int)
{
    out.ensureSize (8192);
    keys = 0;
    // Bells still ringing from before end at the start of the next block: the host may have
    // sent their note-ons on, and nothing else would end them.
    for (int b = 0; b < bells; ++b)
        ringing[(size_t) b].samplesLeft = 0;
    freeBeat = 0.0;
    clock.reset();
    wasPlaying = false;
}

void Feva::render (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    const auto time = musicalTime();
    const auto stepsPerBeat = stepsPerBeatOfChoice[choice (0)];
    const auto beatsPerSample = time.bpm / 60.0 / rate();
    const auto stepsPerSample = beatsPerSample * stepsPerBeat;
    // Gate as a share of one step, in samples: at 120 bpm with rate() at 48000 and 1/8 chosen, a
    // step is 12000 samples, so 50% gives 6000; never less than one.
    const auto gateSamples = juce::jmax (1, (int) (knob (1) / 100.0 / stepsPerSample));

    // Switching between host beats and freeBeat restarts the clock instead of carrying it from one
    // timeline to the other.
    if (time.playing != wasPlaying)
        clock.reset();
    clock.beginBlock ((time.playing ? time.beat : freeBeat) * stepsPerBeat, stepsPerSample);

    out.clear();
    auto event = midi.cbegin();
    for (int i = 0; i < n; ++i)
    {
        endBellsDueAt (i);

        // Events at or before this sample are handled before the step check, so a key pressed on a
        // step's sample sounds on that step.
        for (; event != midi.cend() && (*event).samplePosition <= i; ++event)
        {
            const auto message = (*event).getMessage();
            if (message.isNoteOn())
            {
                if (keys == 0 && ! time.playing)
                {
                    // Makes the free beat read zero at sample i, so the first key lands on a step.
                    freeBeat = -(double) i * beatsPerSample; // the first key starts the clock here
                    clock.reset();
                    clock.beginBlock (freeBeat * stepsPerBeat, stepsPerSample);
                }
                press (message.getChannel(), message.getNoteNumber(), message.getFloatVelocity());
            }
            else if (message.isNoteOff())
            {
                release (message.getChannel(), message.getNoteNumber());
            }
            else
            {
                if (message.isControllerOfType (allNotesOff))
                    silenceChannel (message.getChannel(), i);
                // Only non-note messages pass through; incoming notes are replaced by the bells.
                out.addEvent ((*event).data, (*event).numBytes, i);
            }
        }

        juce::int64 step = 0;
        if (clock.stepAt (i, step) && keys > 0)
            ring (step, i, gateSamples);
    }

    clock.endBlock (n);
    if (! time.playing)
        freeBeat += (double) n * beatsPerSample;
    wasPlaying = time.playing;
    midi.swapWith (out);
}

void Feva::press (int channel, int note, float velocity)
{
    // Releasing first keeps a channel and note from being held twice; when all 32 slots are full
    // the new key is dropped.
    release (channel, note);
    if (keys == (int) held.size())
        return;
    auto at = keys;
    while (at > 0 && held[(size_t) at - 1].note > note) // keep the keys in pitch order
    {
        held[(size_t) at] = held[(size_t) at - 1];
        --at;
    }
    held[(size_t) at] = { channel, note, velocity };
    ++keys;
}

void Feva::release (int channel, int note)
{
    for (int k = 0; k < keys; ++k)
        if (held[(size_t) k].channel == channel && held[(size_t) k].note == note)
        {
            for (int j = k + 1; j < keys; ++j)
                held[(size_t) j - 1] = held[(size_t) j];
            --keys;
            return;
        }
}

void Feva::ring (juce::int64 step, int position, int gateSamples)
{
    const auto octaves = choice (2) + 1;
    const auto count = keys * octaves;
    // Counts the round down from the top: with C60, E64 and G67 held over two octaves, count is 6
    // and steps 0 to 5 give G79, E76, C72, G67, E64, C60; the double modulo keeps negative steps
    // in range.
    const auto place = (int) (((step % count) + count) % count);
    const auto fromTop = count - 1 - place;
    const auto& key = held[(size_t) (fromTop % keys)];
    const auto note = key.note + 12 * (fromTop / keys);
    // A note pushed past 127 by the octaves leaves that step silent.
    if (note > 127)
        return;

    endBell (key.channel, note, position); // a bell still ringing on this note is struck anew
    // With all 64 slots in use, the oldest bell is ended to make room.
    if (bells == (int) ringing.size())
        endBellAt (0, position);

    const auto velocity = place == 0 ? key.velocity : key.velocity * 0.8f; // the round starts strong
    out.addEvent (juce::MidiMessage::noteOn (key.channel, note, juce::jlimit (0.0f, 1.0f, velocity)), position);
    ringing[(size_t) bells++] = { key.channel, note, gateSamples };
}

void Feva::endBellsDueAt (int position)
{
    // Runs once per sample, so a bell given g samples ends exactly g samples after it started; b
    // stays put after a removal because endBellAt shifts the next bell into its slot.
    for (int b = 0; b < bells;)
        if (--ringing[(size_t) b].samplesLeft <= 0)
            endBellAt (b, position);
        else
            ++b;
}

void Feva::endBell (int channel, int note, int position)
{
    for (int b = 0; b < bells; ++b)
        if (ringing[(size_t) b].channel == channel && ringing[(size_t) b].note == note)
            return endBellAt (b, position);
}

void Feva::silenceChannel (int channel, int position)
{
    for (int b = 0; b < bells;)
        if (ringing[(size_t) b].channel == channel)
            endBellAt (b, position);
        else
            ++b;
    for (int k = keys - 1; k >= 0; --k)
        if (held[(size_t) k].channel == channel)
            release (channel, held[(size_t) k].note);
}

void Feva::endBellAt (int index, int position)
{
    const auto bell = ringing[(size_t) index];
    out.addEvent (juce::MidiMessage::noteOff (bell.channel, bell.note), position);
    for (int b = index + 1; b < bells; ++b)
        ringing[(size_t) b - 1] = ringing[(size_t) b];
    --bells;
}
} // namespace zuno::products
