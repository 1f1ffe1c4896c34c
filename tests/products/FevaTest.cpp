#include "products/Feva.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace zuno::brenola::test
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 480;
    constexpr int eighth = 12000; // samples per eighth at the 120 beats per minute of a stopped transport

    struct Event
    {
        int position; // from the start of the take
        juce::MidiMessage message;
    };

    using Events = std::vector<Event>;

    juce::String describe (const Events& events)
    {
        juce::String text;
        for (const auto& e : events)
            text << "\n  " << e.position << "  " << e.message.getDescription();
        return text;
    }

    bool same (const Events& a, const Events& b)
    {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Event& x, const Event& y) {
            return x.position == y.position && x.message.getDescription() == y.message.getDescription();
        });
    }

    Events where (const Events& events, const std::function<bool (const Event&)>& keep)
    {
        Events kept;
        std::copy_if (events.begin(), events.end(), std::back_inserter (kept), keep);
        return kept;
    }

    // FEVA's processor made directly, as its plug-in makes it, prepared and played block by block
    // without a host and without a play head: the transport stands still, so FEVA keeps its own
    // time from the first key.
    Events play (const Events& in, int length)
    {
        products::Feva feva;
        feva.prepareToPlay (rate, block);
        juce::AudioBuffer<float> audio (0, block); // it has no audio at all
        juce::MidiBuffer midi;
        Events out;
        for (int start = 0; start < length; start += block)
        {
            midi.clear();
            for (const auto& e : in)
                if (e.position >= start && e.position < start + block)
                    midi.addEvent (e.message, e.position - start);
            feva.processBlock (audio, midi);
            for (const auto m : midi)
                out.push_back ({ start + m.samplePosition, m.getMessage() });
        }
        feva.releaseResources();
        return out;
    }

    TEST (FevaProcessor, AllNotesOffEndsTheBellsAndForgetsTheKeysOfItsChannelOnly)
    {
        // One key on each of two channels from the start; both channels press a key again later.
        const auto again = 6 * eighth + 50;
        const Events keys { { 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                            { 0, juce::MidiMessage::noteOn (2, 67, (juce::uint8) 100) },
                            { again, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) },
                            { again, juce::MidiMessage::noteOn (2, 69, (juce::uint8) 100) } };
        const auto length = 12 * eighth;
        const auto unanswered = play (keys, length);
        ASSERT_FALSE (unanswered.empty());

        struct Case
        {
            const char* what;
            juce::MidiMessage controller;
            int silenced; // the channel it ends; 0: none
        };
        const Case cases[] = {
            { "all notes off on channel 1", juce::MidiMessage::allNotesOff (1), 1 },
            { "all notes off on channel 2", juce::MidiMessage::allNotesOff (2), 2 },
            { "all notes off on a channel without keys", juce::MidiMessage::allNotesOff (3), 0 },
            { "all sound off", juce::MidiMessage::allSoundOff (1), 0 },
            { "a volume controller", juce::MidiMessage::controllerEvent (1, 7, 90), 0 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto channel = c.silenced;
            const auto onChannel = [&] (const Event& e) { return e.message.getChannel() == channel; };

            // It comes while a bell of the channel rings (without a channel: on the second step).
            auto at = eighth + 100;
            if (channel != 0)
            {
                const auto first = std::find_if (unanswered.begin(), unanswered.end(), [&] (const Event& e) {
                    return onChannel (e) && e.message.isNoteOn();
                });
                ASSERT_NE (first, unanswered.end()) << "no bell on channel " << channel << describe (unanswered);
                at = first->position + 100;
                ASSERT_LT (at, again);
            }
            auto in = keys;
            in.push_back ({ at, c.controller });
            const auto take = play (in, length);

            // The controller passes through where it came in.
            const auto isController = [] (const Event& e) { return e.message.isController(); };
            const auto controllers = where (take, isController);
            ASSERT_EQ (controllers.size(), 1u) << describe (take);
            EXPECT_EQ (controllers[0].position, at);
            EXPECT_EQ (controllers[0].message.getDescription(), c.controller.getDescription());

            const auto notes = where (take, [&] (const Event& e) { return ! isController (e); });
            if (channel == 0)
            {
                EXPECT_TRUE (same (notes, unanswered)) << "the bells changed:" << describe (notes);
                continue;
            }

            // Up to it nothing changed; there the channel's ringing bell ends.
            const auto before = [&] (const Event& e) { return e.position < at; };
            EXPECT_TRUE (same (where (notes, before), where (unanswered, before))) << describe (notes);
            const auto ended = where (
                notes, [&] (const Event& e) { return e.position == at && onChannel (e) && e.message.isNoteOff(); });
            EXPECT_EQ (ended.size(), 1u) << describe (notes);

            // Every bell of the channel has ended by then.
            const auto upToIt = where (notes, [&] (const Event& e) { return e.position <= at && onChannel (e); });
            const auto started = where (upToIt, [] (const Event& e) { return e.message.isNoteOn(); });
            EXPECT_EQ (started.size() * 2, upToIt.size()) << describe (upToIt);

            // Its keys are forgotten until pressed again; the other channel rings on all the while.
            const auto rings = [&] (int from, int to, bool onIt) {
                return ! where (notes, [&] (const Event& e) {
                             return e.message.isNoteOn() && e.position > from && e.position < to
                                    && onChannel (e) == onIt;
                         }).empty();
            };
            EXPECT_FALSE (rings (at, again, true)) << describe (notes);
            EXPECT_TRUE (rings (at, again, false)) << describe (notes);
            EXPECT_TRUE (rings (again - 1, length, true)) << describe (notes);
        }
    }

    // Prepared again while a bell rings (an audio restart), it ends the bell at the start of its
    // next block, and rings no more for the key it held before.
    TEST (FevaProcessor, PreparedAgainItEndsItsRingingBellsAtOnce)
    {
        products::Feva feva;
        feva.prepareToPlay (rate, block);
        juce::AudioBuffer<float> audio (0, block);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        feva.processBlock (audio, midi);
        ASSERT_EQ (midi.getNumEvents(), 1);
        const auto bell = (*midi.cbegin()).getMessage();
        ASSERT_TRUE (bell.isNoteOn());

        feva.releaseResources();
        feva.prepareToPlay (44100.0, 256);
        audio.setSize (0, 256);
        Events next;
        for (int k = 0; k < 100; ++k) // over a second
        {
            midi.clear();
            feva.processBlock (audio, midi);
            for (const auto m : midi)
                next.push_back ({ k * 256 + m.samplePosition, m.getMessage() });
        }
        ASSERT_EQ (next.size(), 1u) << describe (next);
        EXPECT_EQ (next[0].position, 0);
        EXPECT_EQ (next[0].message.getDescription(),
                   juce::MidiMessage::noteOff (1, bell.getNoteNumber()).getDescription());
    }
} // namespace
} // namespace zuno::brenola::test
