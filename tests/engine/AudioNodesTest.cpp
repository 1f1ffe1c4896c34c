/*
 * Tests the audio nodes by pushing buffers of constant or seeded random samples through
 * processBlock and checking the results sample by sample. The Compuerta tests check a
 * straight-line gain ramp of 20 ms toward its on and amount setting, an arrival from silence, and
 * a leaving that ends in its gone flag. The Loop tests pair a LoopIn and a LoopOut that share one
 * LoopWater, and they advance the counter given to it after each block, so the out plays what the
 * in took a block earlier. The Master test checks level scaling and peak meters, and a last test
 * checks names and buses.
 */
#include "nodes/Compuerta.h"
#include "nodes/LoopIn.h"
#include "nodes/LoopOut.h"
#include "nodes/Master.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zuno::brenola;

namespace
{
// A new buffer each call, so that a node working in place never changes another block's source.
juce::AudioBuffer<float> filled (int channels, int n, float value)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, n);
    return b;
}

// Runs blocks of a constant input through a node and gives back channel 0, end to end.
std::vector<float> run (juce::AudioProcessor& node, int blocks, int n, float value)
{
    // Grows by n per call, so result index i is sample i % n of block i / n.
    std::vector<float> out;
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        auto b = filled (2, n, value);
        node.processBlock (b, midi);
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + n);
    }
    return out;
}
} // namespace

TEST (Compuerta, ClosingFadesLinearlyOver20msAtAnyRateAndReopeningFadesBack)
{
    for (double rate : { 48000.0, 44100.0, 96000.0, 0.0 })
    {
        SCOPED_TRACE (rate);
        // The fade length in samples: 960 at 48000, 882 at 44100, 1920 at 96000, and 882 for a
        // rate of 0, which is expected to fall back to 44100.
        const auto fade = (int) std::lround ((rate > 0 ? rate : 44100.0) * 0.02);
        Compuerta gate;
        gate.prepareToPlay (rate, 256);

        gate.on = false;
        // fade / 256 + 2 blocks cover the fade and at least one settled block: at 48000 that is 3
        // + 2 = 5 blocks, or 1280 samples for a fade of 960.
        const auto closing = run (gate, fade / 256 + 2, 256, 1.0f);
        // Sample i must be 1 - (i + 1) / fade, so the very first sample is already one step down
        // and sample fade - 1 reaches 0.
        for (int i = 0; i < fade - 1; ++i)
        {
            // 1 down to 0 in a straight line: one step of 1/fade per sample.
            ASSERT_NEAR (closing[(size_t) i], 1.0f - (float) (i + 1) / (float) fade, 2e-5f) << i;
            if (i > 0)
            {
                ASSERT_LT (closing[(size_t) i], closing[(size_t) i - 1]) << i;
            }
        }
        for (auto i = (size_t) fade; i < closing.size(); ++i)
            ASSERT_EQ (closing[i], 0.0f) << i;

        // Reopening at amount 0.5 rises by the same 1/fade per sample and stops at 0.5, after fade
        // / 2 samples, so only those samples are checked against the ramp.
        gate.amount = 0.5f;
        gate.on = true;
        const auto opening = run (gate, fade / 256 + 2, 256, 1.0f);
        for (int i = 0; i < fade / 2 - 1; ++i)
            ASSERT_NEAR (opening[(size_t) i], (float) (i + 1) / (float) fade, 2e-5f) << i;
        EXPECT_EQ (opening.back(), 0.5f); // never beyond its amount
        EXPECT_EQ (*std::max_element (opening.begin(), opening.end()), 0.5f);
    }
}

// A gate that comes into a rig that plays opens from silence to its amount in 20 ms, whatever
// its amount; one that leaves closes to silence, and then says it has gone.
TEST (Compuerta, OneThatComesOpensFromSilenceAndOneThatLeavesClosesBeforeItHasGone)
{
    constexpr int fade = 960; // 20 ms at 48 kHz
    Compuerta gate;
    gate.amount = 0.5f;
    // Set before prepareToPlay, so the gate starts silent instead of at its setting.
    gate.passage.fromSilence = true;
    gate.prepareToPlay (48000.0, 256);

    const auto opening = run (gate, 4, 256, 1.0f);
    for (int i = 0; i < (int) opening.size(); ++i)
        ASSERT_NEAR (opening[(size_t) i], 0.5f * juce::jmin (1.0f, (float) (i + 1) / (float) fade), 2e-5f) << i;

    gate.passage.leaving = true;
    // Closing from 0.5 at 1/960 per sample takes 480 samples: not done after one block of 256, so
    // gone is still false.
    const auto closing = run (gate, 1, 256, 1.0f);
    EXPECT_FALSE (gate.passage.gone.load());
    EXPECT_NEAR (closing.front(), 0.5f - 1.0f / (float) fade, 2e-5f);
    // The second block passes sample 480, so the gate has reached silence and gone must now be
    // true.
    const auto closed = run (gate, 1, 256, 1.0f);
    EXPECT_TRUE (gate.passage.gone.load());
    EXPECT_EQ (closed.back(), 0.0f);
}

TEST (Compuerta, SettledGainsAreExactAndAmountOnePassesBitForBit)
{
    // A fixed seed keeps the input the same on every run.
    juce::Random random (7);
    juce::AudioBuffer<float> in (2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            in.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    struct Row
    {
        bool on;
        float amount;
        float gain;
    };
    for (const auto& row :
         { Row { true, 1.0f, 1.0f }, Row { true, 0.0f, 0.0f }, Row { false, 1.0f, 0.0f }, Row { true, 0.3f, 0.3f } })
    {
        SCOPED_TRACE (row.amount);
        Compuerta gate;
        gate.on = row.on;
        gate.amount = row.amount;
        // Prepared after the setting, so every sample must equal input times gain exactly, with no
        // ramp.
        gate.prepareToPlay (48000.0, 512); // starts at its setting, no fade
        juce::MidiBuffer midi;
        // The gate is expected to empty the MIDI buffer it is given.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0);
        for (int k = 0; k < 3; ++k)
        {
            auto b = in;
            gate.processBlock (b, midi);
            EXPECT_TRUE (midi.isEmpty());
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (b.getSample (c, i), in.getSample (c, i) * row.gain);
        }
    }
}

TEST (Loop, PlaysThePreviousBlockThroughTanhCappedAt095)
{
    std::atomic<int> counter { 0 };
    auto water = std::make_shared<LoopWater> (&counter);
    LoopIn in (water);
    LoopOut out (water);
    // Amount 1 still plays at 0.95: the settled values below use 0.95.
    out.amount = 1.0f; // plays at 0.95, never more
    in.prepareToPlay (48000.0, 256);
    out.prepareToPlay (48000.0, 256);

    juce::MidiBuffer midi;
    std::vector<float> played;
    for (int k = 0; k < 8; ++k)
    {
        // Each block carries its number, so what comes out shows which block it was.
        auto b = filled (2, 256, 0.1f * (float) (k + 1));
        in.processBlock (b, midi);
        EXPECT_EQ (b.getMagnitude (0, 256), 0.0f); // the loop's in is silent
        // Filled with 9.0 so that any sample the out does not write would show.
        auto o = filled (2, 256, 9.0f);
        out.processBlock (o, midi);
        if (k == 0)
        {
            EXPECT_EQ (o.getMagnitude (0, 256), 0.0f) << "nothing was taken in before the first block";
        }
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (o.getSample (0, i), o.getSample (1, i));
        played.insert (played.end(), o.getReadPointer (0), o.getReadPointer (0) + 256);
        ++counter;
    }

    // Fading in from 0: tanh of the previous block's value times the ramp's gain.
    const auto step = (float) (1.0 / (48000.0 * 0.02));
    // First sample of block 1: block 0's value 0.1 at a gain of one step.
    EXPECT_FLOAT_EQ (played[256], std::tanh (0.1f * step));
    // Sample 10 of block 2 is ramp step 256 + 10 + 1 = 267, applied to block 1's value 0.2.
    EXPECT_NEAR (played[512 + 10], std::tanh (0.2f * 267.0f * step), 1e-5f);
    // Settled after 0.95 of the 20 ms fade: exactly 0.95.
    for (size_t i = 256 + 920; i < played.size(); ++i)
    {
        const auto block = (int) (i / 256);
        // Block b plays block b - 1's value 0.1 * b at the settled gain of 0.95.
        ASSERT_EQ (played[i], std::tanh (0.1f * (float) block * 0.95f)) << i;
    }
}

TEST (Loop, ClosedOrNegativeAmountIsSilentAndALongBlockCarriesOnlyTheBufferLength)
{
    for (const auto& [isOn, amount] : { std::pair { false, 0.5f }, std::pair { true, -0.5f } })
    {
        std::atomic<int> counter { 0 };
        auto water = std::make_shared<LoopWater> (&counter);
        LoopIn in (water);
        LoopOut out (water);
        out.on = isOn;
        out.amount = amount;
        in.prepareToPlay (48000.0, 256);
        out.prepareToPlay (48000.0, 256);
        juce::MidiBuffer midi;
        for (int k = 0; k < 4; ++k, ++counter)
        {
            auto b = filled (2, 256, 0.5f);
            in.processBlock (b, midi);
            // The same buffer goes through both: the in has silenced it, and the out must keep it
            // silent when closed or at a negative amount.
            out.processBlock (b, midi);
            EXPECT_EQ (b.getMagnitude (0, 256), 0.0f);
        }
    }

    // Prepared for 256 the buffers hold 4096 samples; a block of 5000 carries the first 4096.
    std::atomic<int> counter { 0 };
    auto water = std::make_shared<LoopWater> (&counter);
    LoopIn in (water);
    LoopOut out (water);
    in.prepareToPlay (48000.0, 256);
    out.prepareToPlay (48000.0, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 2; ++k, ++counter)
    {
        auto b = filled (2, 5000, 0.5f);
        in.processBlock (b, midi);
        auto o = filled (2, 5000, 1.0f);
        out.processBlock (o, midi);
        // Block 1 plays block 0's 5000 samples: the first 4096 come through and the rest stay
        // silent.
        if (k == 1)
        {
            EXPECT_GT (o.getSample (0, 4095), 0.0f);
            EXPECT_GT (o.getSample (1, 4095), 0.0f);
            EXPECT_EQ (o.getMagnitude (4096, 5000 - 4096), 0.0f);
        }
    }
}

TEST (Loop, ABlockThatIsNotANumberCostsOneBlock)
{
    // A closed loop around a product that passes what it gets: a steady source of 0.1 plus what
    // the loop plays, with one bad block from the product at block 3.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() })
        for (const auto amount : { 0.5f, 0.0f })
        {
            SCOPED_TRACE (juce::String (bad) + " at amount " + juce::String (amount));
            std::atomic<int> counter { 0 };
            auto water = std::make_shared<LoopWater> (&counter);
            LoopIn in (water);
            LoopOut out (water);
            out.amount = amount;
            in.prepareToPlay (48000.0, 256);
            out.prepareToPlay (48000.0, 256);
            juce::MidiBuffer midi;
            for (int k = 0; k < 8; ++k, ++counter)
            {
                // Starts at zero, so what comes back from the out is only what the loop plays.
                auto back = filled (2, 256, 0.0f);
                out.processBlock (back, midi);
                auto finite = 0;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        finite += std::isfinite (back.getSample (c, i)) ? 1 : 0;
                // From block 4 on, the loop plays what came after the bad block at 3, and every
                // one of its 512 samples must be finite.
                if (k > 3)
                {
                    EXPECT_EQ (finite, 512) << "block " << k;
                }
                auto product = filled (2, 256, 0.1f);
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::add (product.getWritePointer (c), back.getReadPointer (c), 256);
                if (k == 3)
                    product.setSample (k % 2, 100, bad);
                in.processBlock (product, midi);
            }
        }
}

TEST (Master, ScalesByItsLevelAndMetersEachSideUntilRead)
{
    Master master;
    master.level = 0.5f;
    master.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    b.setSample (0, 10, -0.8f);
    b.setSample (1, 20, 0.6f);
    master.processBlock (b, midi);
    EXPECT_EQ (b.getSample (0, 10), -0.4f);
    // exchange reads a meter and clears it; meters hold the absolute peak: 0.6 * 0.5 = 0.3 on the
    // right.
    EXPECT_EQ (master.peakL.exchange (0.0f), 0.4f);
    EXPECT_EQ (master.peakR.exchange (0.0f), 0.3f);

    // A marked-silent block meters 0; a mono block meters its one channel on both sides.
    b.clear();
    master.processBlock (b, midi);
    EXPECT_EQ (master.peakL.load(), 0.0f);
    EXPECT_EQ (master.peakR.load(), 0.0f);

    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    mono.setSample (0, 3, 0.9f);
    master.processBlock (mono, midi);
    // 0.9 * 0.5 = 0.45 on both sides from the one channel.
    EXPECT_EQ (master.peakL.exchange (0.0f), 0.45f);
    EXPECT_EQ (master.peakR.exchange (0.0f), 0.45f);

    // A meter keeps the highest value since it was last read.
    mono.setSample (0, 3, 0.2f);
    master.processBlock (mono, midi);
    mono.setSample (0, 3, 0.1f);
    master.processBlock (mono, midi);
    // The blocks peak at 0.1 and 0.05; the meter keeps the higher, 0.1.
    EXPECT_EQ (master.peakL.exchange (0.0f), 0.1f);
}

TEST (Plumbing, NodesShowTheirBusesAndNames)
{
    // A LoopWater built here without a counter, which is enough for checking names and buses.
    auto water = std::make_shared<LoopWater>();
    Compuerta gate;
    LoopIn in (water);
    LoopOut out (water);
    Master master;

    EXPECT_EQ (gate.getName(), "COMPUERTA");
    EXPECT_EQ (in.getName(), "LOOP IN");
    EXPECT_EQ (out.getName(), "LOOP OUT");
    EXPECT_EQ (master.getName(), "MASTER");
    for (juce::AudioProcessor* p :
         { (juce::AudioProcessor*) &gate, (juce::AudioProcessor*) &in, (juce::AudioProcessor*) &master })
    {
        EXPECT_EQ (p->getTotalNumInputChannels(), 2);
        EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
        EXPECT_FALSE (p->acceptsMidi() || p->producesMidi() || p->isMidiEffect() || p->hasEditor());
    }
    // The out takes no input bus but still gives two output channels.
    EXPECT_EQ (out.getBusCount (true), 0);
    EXPECT_EQ (out.getTotalNumOutputChannels(), 2);
}
