#include "engine/HostedRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
constexpr double rate = Hosted::rate;

// What a stretch of the main out did: its largest step from one sample to the next, its longest
// run of silence, and whether anything in it was not a number.
struct Watch
{
    float jump = 0.0f;
    int silence = 0;
    bool nonNumber = false;
};

// The stand-ins hosted for real, playing one steady sound into the main out: a 220 Hz sine at 0.5
// on the interface input through SIVO, or RUMA holding a chord.
class LiveSound
{
public:
    LiveSound (BundleMaker& maker, bool sine, int block) : hosted (maker, block), sineIn (sine)
    {
        hub.inputList = { "Keys" };
        if (sine)
        {
            const auto reverb = hosted.field ("ZUNO SIVO", effectKind);
            hosted.gate ("in:1", reverb);
            hosted.gate (reverb, mainOut);
        }
        else
        {
            const auto synth = hosted.field ("ZUNO RUMA", instrumentKind);
            hosted.gate (everyMidiIn, synth, false, midiKind);
            hosted.gate (synth, mainOut);
        }
        engine.handleUpdateNowIfNeeded();
        engine.clock.togglePlay();
        buffer.setSize (2, block);
        if (! sine)
            for (const int note : { 48, 55, 60, 64 })
                hub.deliver ("Keys", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    }

    // Plays `seconds`, watching the main out.
    Watch play (double seconds)
    {
        Watch w;
        const auto n = buffer.getNumSamples();
        int quiet = 0;
        for (int blocks = (int) std::ceil (seconds * rate / n); --blocks >= 0;)
        {
            engine.handleUpdateNowIfNeeded();
            for (int i = 0; i < n; ++i)
            {
                const auto value = sineIn ? 0.5f * (float) std::sin (phase) : 0.0f;
                phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 220.0 / rate,
                                   juce::MathConstants<double>::twoPi);
                buffer.setSample (0, i, value);
                buffer.setSample (1, i, value);
            }
            engine.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                auto loud = false;
                for (int c = 0; c < 2; ++c)
                {
                    const auto v = buffer.getSample (c, i);
                    w.nonNumber = w.nonNumber || ! std::isfinite (v);
                    w.jump = juce::jmax (w.jump, std::abs (v - last[c]));
                    last[c] = v;
                    loud = loud || std::abs (v) > 1e-4f;
                }
                quiet = loud ? 0 : quiet + 1;
                w.silence = juce::jmax (w.silence, quiet);
            }
        }
        return w;
    }

private:
    Hosted hosted;

public:
    FakePortHub& hub = hosted.hub;
    Engine& engine = hosted.engine;

private:
    const bool sineIn;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double phase = 0.0;
    float last[2] {};
};
} // namespace

// The lookahead moved while the rig plays, its undo and its redo: every field's delay changes at
// once, and each fades from where the old delay reads to where the new one does. In the 150 ms
// after each change the main out never jumps more than three times the sound's own steps, never
// falls silent, and holds nothing but numbers.
TEST (LiveDelay, TheLookaheadMovedWhilePlayingFadesInItsUndoAndItsRedo)
{
    ASSERT_TRUE (ProductHome::productsWereBuilt());
    BundleMaker maker (ProductHome::builtProducts());
    for (const auto sine : { true, false })
        for (const int block : { 64, 512 })
        {
            SCOPED_TRACE (std::string (sine ? "a sine through SIVO" : "RUMA holding a chord") + ", blocks of "
                          + std::to_string (block));
            LiveSound sound (maker, sine, block);
            sound.play (1.0);
            const auto own = sound.play (0.5);
            ASSERT_GT (own.jump, 0.001f);
            ASSERT_LT (own.silence, 8);

            const std::pair<const char*, std::function<void()>> changes[] {
                { "lookahead 0 -> 30 ms", [&] { sound.engine.setLookahead (30.0); } },
                { "its undo", [&] { sound.engine.undo.undo(); } },
                { "its redo", [&] { sound.engine.undo.redo(); } },
            };
            for (const auto& [name, change] : changes)
            {
                SCOPED_TRACE (name);
                change();
                const auto after = sound.play (0.15);
                EXPECT_FALSE (after.nonNumber);
                EXPECT_LE (after.jump, 3.0f * own.jump);
                EXPECT_LT (after.silence, 48); // not a millisecond of it
                sound.play (0.5);
            }
            EXPECT_EQ (sound.engine.fieldNode (sound.engine.fieldNodes.begin()->first)->lateSamples.load(), 1440);
        }
}
