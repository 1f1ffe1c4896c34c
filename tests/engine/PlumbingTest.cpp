/*
 * Checks two audio helpers. A Ramp must step its current value toward a new target over about 20
 * ms of samples, rising strictly and never passing the target, at several rates including 0.
 * Plumbing::applyRamp, given a ramp already settled at 1, must leave every sample exactly as it
 * was.
 */
#include "nodes/Plumbing.h"

#include <gtest/gtest.h>

using namespace zuno::brenola;

TEST (Ramp, MovesLinearlyOver20msAndNeverOvershoots)
{
    for (double rate : { 48000.0, 44100.0, 96000.0, 0.0 })
    {
        SCOPED_TRACE (rate);
        Ramp r;
        r.prepare (rate, 0.0f);
        r.target = 1.0f;
        // The expected count uses Ramp::usableRate, so a rate of 0 is measured against whatever
        // rate that function returns for it. At 48000 this is ceil(960) = 960 steps, and one step
        // either way is allowed.
        const auto samples = (int) std::ceil (Ramp::usableRate (rate) * 0.02);
        int i = 0;
        while (r.moving())
        {
            const auto before = r.current;
            r.advance();
            EXPECT_LE (r.current, 1.0f);
            EXPECT_GT (r.current, before);
            ++i;
        }
        EXPECT_NEAR (i, samples, 1);
        r.target = 0.25f;
        while (r.moving())
            EXPECT_GE (r.advance(), 0.25f);
        EXPECT_EQ (r.current, 0.25f);
    }
}

TEST (Plumbing, SettledUnityGainLeavesSamplesUntouched)
{
    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, 0.1f * (float) i), b.setSample (1, i, -0.3f);
    const juce::AudioBuffer<float> copy (b);
    Ramp r;
    // Prepared at 1 and given no other target, so the ramp is not moving when it is applied.
    r.prepare (48000.0, 1.0f);
    Plumbing::applyRamp (r, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (b.getSample (ch, i), copy.getSample (ch, i));
}
