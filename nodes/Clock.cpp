#include "nodes/Clock.h"

#include <cmath>

namespace zuno::brenola
{
namespace
{
    constexpr double beatsPerBar = 4.0;
    constexpr double fallbackRate = 44100.0;
} // namespace

Clock::Clock() = default;
Clock::~Clock() = default;

double Clock::hiResMs() { return juce::Time::getMillisecondCounterHiRes(); }

juce::Optional<juce::AudioPlayHead::PositionInfo> Clock::getPosition() const
{
    const auto bar = std::floor (blockStart / beatsPerBar);

    PositionInfo info;
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (blockSamplePos);
    info.setTimeInSeconds ((double) blockSamplePos / blockRate);
    info.setPpqPosition (blockStart);
    info.setBpm (blockTempo);
    info.setBarCount ((juce::int64) bar);
    info.setPpqPositionOfLastBarStart (bar * beatsPerBar);
    info.setIsPlaying (blockPlaying);
    return info;
}

void Clock::togglePlay (bool fromBarOne)
{
    if (playing.load())
    {
        command.store (0);
        return;
    }
    // No block comes to carry out a PLAY: it waits, and a press while it waits takes it back
    // (and the start on bar 1 that came with it), so that the last press says what happens when
    // the audio comes.
    if (! audio.load())
    {
        auto play = 1;
        if (command.compare_exchange_strong (play, -1))
        {
            auto barOne = 0.0;
            startAt.compare_exchange_strong (barOne, -1.0);
            return;
        }
    }
    if (fromBarOne)
        startAt.store (0.0);
    command.store (1);
}

bool Clock::playWaits() const { return ! audio.load() && ! playing.load() && command.load() == 1; }

void Clock::stopWithoutAudio()
{
    auto stop = 0;
    if (command.compare_exchange_strong (stop, -1))
        playing.store (false);
}

void Clock::setRigTempo (double bpm)
{
    // The follower stores followedTempo before tempo; reading it again after the store makes sure
    // a tempo it publishes meanwhile is not overwritten.
    const auto followed = followedTempo.load();
    tempo.store (followed > 0.0 ? followed : bpm);
    if (followed <= 0.0)
        if (const auto latest = followedTempo.load(); latest > 0.0)
            tempo.store (latest);
}

void Clock::forgetFollowed()
{
    intervalCount = 0;
    ticks = 0;
    countFrom = 0.0;
    lastTickMs = lastCountedMs = lastIntervalMs = -1.0;
    aheadTicks = lostTicks = 0;
    publishedTempo = 0.0;
    devicePlays = false;
    clockBeats.store (-1.0);
    followedTempo.store (0.0);
}

// The running position in samples is counted again at the new rate, so that the time the play
// head gives keeps to its beats.
void Clock::setSampleRate (double rate)
{
    const auto next = rate > 0.0 ? rate : fallbackRate;
    samples = std::llround ((double) samples * next / sampleRate);
    sampleRate = next;
}

void Clock::beginBlock (int n)
{
    started = stopped = jumped = false;
    blockStart = blockEnd = 0.0;
    blockSamplePos = 0;
    blockRate = sampleRate;
    blockLength = n;
    blockTempo = tempo.load();

    const auto jumpTo = startAt.exchange (-1.0);
    if (jumpTo >= 0.0)
    {
        beats = jumpTo;
        samples = std::llround (jumpTo * 60.0 / juce::jmax (blockTempo, 1.0) * sampleRate);
        jumped = true;
    }

    const auto request = command.exchange (-1);
    const auto wasPlaying = playing.load();
    if (request == 1 && ! wasPlaying)
    {
        playing.store (true);
        started = true;
    }
    else if (request == 0 && wasPlaying)
    {
        playing.store (false);
        stopped = true;
    }

    blockPlaying = playing.load();
    auto advance = blockPlaying ? (double) n / sampleRate * blockTempo / 60.0 : 0.0;

    // A followed clock that has been silent for a while counts as stopped: no position is known.
    auto outsideBeats = clockBeats.load();
    const auto sinceTickMs = outsideBeats >= 0.0 ? now() - clockTickMs.load() : 0.0;
    if (sinceTickMs > silentAfterMs)
        outsideBeats = -1.0;

    if (outsideBeats < 0.0 || started || jumped)
        countShift = 0.0;

    if (outsideBeats >= 0.0 && blockPlaying && ! started && ! jumped)
    {
        auto target = outsideBeats + countShift + sinceTickMs / 60000.0 * blockTempo;
        // A count more than a beat behind the rig lost ticks that no gap showed (a device that
        // slowed down at once, blocks far longer than its ticks): the rig does not go back for
        // it, but counts on from where it is.
        if (target < beats - 1.0)
        {
            countShift += beats - target;
            target = beats;
        }
        if (target - beats > 1.0)
            beats = target;
        else
            beats += 0.1 * (target - beats);
    }
    else if (outsideBeats >= 0.0 && ! blockPlaying)
    {
        advance = 0.0;
    }

    blockStart = beats;
    blockEnd = blockStart + advance;
    blockSamplePos = samples;
}

void Clock::endBlock()
{
    if (blockPlaying)
    {
        beats = blockEnd;
        samples += blockLength;
    }
    position.store (beats);
}

double Clock::nextBarLine (double p) { return std::ceil (p / beatsPerBar - 1e-9) * beatsPerBar; }

int Clock::barLineOffset() const
{
    const auto bar = nextBarLine (blockStart);
    if (! (bar < blockEnd))
        return -1;
    const auto offset = std::llround ((bar - blockStart) * blockRate * 60.0 / juce::jmax (blockTempo, 1.0));
    return (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockLength, offset);
}

void Clock::follow (const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();
    if (size < 1)
        return;
    const auto* data = message.getRawData();

    switch (data[0])
    {
        case 0xF2:
        {
            if (size < 3)
                return;
            const auto sixteenths = (data[1] & 0x7F) | ((data[2] & 0x7F) << 7);
            // The count starts afresh: until the next tick, no position of the old count pulls
            // the transport back from where the song position put it. A Continue goes on from it.
            ticks = (juce::int64) sixteenths * 6;
            aheadTicks = lostTicks = 0;
            countFrom = 0.0;
            lastCountedMs = -1.0;
            clockBeats.store (-1.0);
            startAt.store (juce::jmax (sixteenths / 4.0, 0.0));
            break;
        }
        case 0xF8: followTick (now()); break;
        case 0xFA:
            intervalCount = 0;
            lastTickMs = lastCountedMs = lastIntervalMs = -1.0;
            publishedTempo = 0.0;
            ticks = aheadTicks = lostTicks = 0;
            countFrom = 0.0;
            devicePlays = true;
            startAt.store (0.0);
            command.store (1);
            clockBeats.store (-1.0);
            break;
        case 0xFB:
        {
            // The count goes on from where the Stop left it, or from a song position since. A
            // device that stood ticking at its pace right up to the Continue plays on from its
            // last tick: ticks of it lost after the Continue count as in any gap (or silence).
            devicePlays = true;
            const auto usual = usualIntervalMs();
            const auto tickedUpToIt = lastTickMs >= 0.0 && usual > 0.0 && now() - lastTickMs < gapIntervals * usual;
            lastCountedMs = tickedUpToIt ? lastTickMs : -1.0;
            aheadTicks = lostTicks = 0;
            command.store (1);
            break;
        }
        case 0xFC:
            devicePlays = false;
            command.store (0);
            clockBeats.store (-1.0);
            lastTickMs = lastIntervalMs = -1.0;
            break;
        default: break;
    }
}

double Clock::usualIntervalMs() const
{
    const auto count = (size_t) juce::jmin (intervalCount, (juce::int64) measuredTicks);
    if (count == 0)
        return 0.0;
    auto sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += intervals[i];
    return sum / (double) count;
}

void Clock::followTick (double t)
{
    const auto interval = lastTickMs >= 0.0 ? t - lastTickMs : -1.0;
    const auto usual = usualIntervalMs();
    // A long interval just like the one before is the device's new pace, not a gap, and so was
    // the one before.
    const auto likeTheLast = lastIntervalMs > 0.0 && std::abs (interval - lastIntervalMs) <= 0.25 * lastIntervalMs;
    const auto gap = usual > 0.0 && interval >= gapIntervals * usual && ! likeTheLast;
    const auto slowedDown = lastWasGap && likeTheLast;
    auto late = false;

    // A stopped device that ticks on gives its tempo, not a position.
    if (devicePlays)
    {
        // Ticks back after a silence (a cable pulled and plugged in again) count on from where
        // the rig played on meanwhile: what the device did in between is not known.
        const auto since = lastCountedMs >= 0.0 ? t - lastCountedMs : -1.0;
        const auto inGap = usual > 0.0 ? (juce::int64) std::llround (since / usual) - 1 : (juce::int64) 0;
        if (since > silentAfterMs)
        {
            countFrom = position.load();
            ticks = lostTicks = 0;
            aheadTicks = juce::jmax ((juce::int64) 0, inGap);
        }
        else if (since >= 0.0 && gap)
        {
            // The device played on at its pace while its ticks were lost.
            lostTicks = aheadTicks = juce::jmax ((juce::int64) 0, inGap);
            ticks += lostTicks;
        }
        else if (aheadTicks > 0 && interval >= 0.0 && interval < 0.5 * usual)
        {
            // A tick held up in the gap comes after all (a port that stalled and then let them
            // all through): the rig has played on through it.
            late = true;
            --aheadTicks;
            lostTicks = 0;
        }
        else
        {
            // The device slowed down: the ticks counted as lost were not.
            if (slowedDown)
                ticks -= lostTicks;
            aheadTicks = lostTicks = 0;
        }

        lastCountedMs = t;
        if (! late)
        {
            clockTickMs.store (t);
            clockBeats.store (countFrom + (double) ticks / 24.0);
            ++ticks;
        }
    }

    // An interval with ticks lost in it is not the device's pace.
    const auto measure = [this] (double ms) {
        if (ms > 0.5 && ms < 250.0)
            intervals[(size_t) (intervalCount++ % measuredTicks)] = ms;
    };
    if (slowedDown)
        measure (lastIntervalMs);
    if (! gap && ! late)
        measure (interval);
    lastIntervalMs = interval;
    lastWasGap = gap;
    lastTickMs = t;
    if (intervalCount < measuredTicks)
        return;

    auto sum = 0.0;
    for (auto i : intervals)
        sum += i;
    const auto measured = 60000.0 / (sum / measuredTicks * 24.0);

    // Both values sit on the 0.1 grid: compare whole tenths, so that a move of exactly one
    // tenth is not lost to binary rounding (120.1 - 120.0 falls just below 0.1).
    const auto tenths = std::round (measured * 10.0);
    if (std::abs (tenths - std::round (publishedTempo * 10.0)) >= 1.0)
    {
        publishedTempo = tenths / 10.0;
        const auto bpm = juce::jlimit (30.0, 300.0, publishedTempo);
        followedTempo.store (bpm);
        tempo.store (bpm);
    }
}
} // namespace zuno::brenola
