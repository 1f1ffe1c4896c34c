#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>

namespace zuno::brenola
{
// The rig's transport: plays and stops, keeps a position in beats in a fixed 4/4 bar and a
// tempo, and follows an outside MIDI clock on request. It is the play head the graph hands
// to every node.
//
// Threads: the message thread and the MIDI input threads touch only the atomics (and the
// follower, one port at a time under the engine's lock); the audio thread runs beginBlock
// before the graph, endBlock after it, and answers getPosition in between.
class Clock : public juce::AudioPlayHead
{
public:
    Clock();
    ~Clock() override;

    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override { return false; }
    void transportPlay (bool) override {}
    void transportRecord (bool) override {}
    void transportRewind() override {}

    // The system's high-resolution counter in milliseconds. The MIDI collectors of the river
    // nodes measure arrival times on the same counter.
    static double hiResMs();

    // The time base of clock following, in milliseconds. Replaced only before the clock is
    // used (tests make it deterministic).
    std::function<double()> now { &Clock::hiResMs };

    // Shared between threads.
    std::atomic<double> tempo { 120.0 };     // beats per minute for the next block
    std::atomic<double> position { 0.0 };    // beats after the last block
    std::atomic<double> startAt { -1.0 };    // beat to jump to at the next block; -1 = none
    std::atomic<double> clockBeats { -1.0 }; // outside clock's beat at its last tick; -1 = none
    std::atomic<double> clockTickMs { 0.0 }; // now() at the outside clock's last tick
    std::atomic<int> command { -1 };         // 1 play, 0 stop, -1 nothing pending
    std::atomic<bool> playing { false };
    std::atomic<double> followedTempo { 0.0 }; // the tempo the followed clock gives; 0 = none
    std::atomic<bool> audio { false };         // blocks come: the engine is prepared

    // Message thread: a running transport is asked to stop, a stopped one to play (from bar 1,
    // unless fromBarOne is false: then it carries on where it stands). While no audio runs, a
    // PLAY asked for waits for it, and a press while it waits takes it back: when the audio
    // comes, the rig plays only if the last press asked it to.
    void togglePlay (bool fromBarOne = true);

    // A PLAY waits for the audio: asked for while no block comes, and not taken back.
    bool playWaits() const;

    // Message thread, while no audio block runs nor can start: a stop asked for is carried out
    // here, as the next block would have; a play waits for the audio.
    void stopWithoutAudio();

    // Message thread: the rig's tempo was written. While a followed clock gives the tempo, that
    // one stays: what plays is the outside clock's tempo, whatever the rig had stored.
    void setRigTempo (double bpm);

    // Under the lock the follower runs under: the followed clock is no longer followed (another
    // port, the rig's own clock, the port gone). Nothing of it is known any more, so the next
    // clock is measured afresh and PLAY runs on the rig's own time from bar 1.
    void forgetFollowed();

    // Message thread, while the audio thread is stopped: a rate of 0 or less counts as 44100.
    // The position keeps its time in seconds.
    void setSampleRate (double rate);

    // A followed clock that sends no tick for this long (its cable pulled: no Stop comes) counts
    // as stopped: its position is not kept and nothing pulls towards it. Its ticks back count on
    // from where the rig is then.
    static constexpr double silentAfterMs = 1000.0;

    // A shorter gap in the ticks of a playing device (a loose cable, a busy port) lost ticks that
    // the device played on: an interval of this many of its usual ones or more counts the ticks
    // that fit in it, so that the count goes on from where the device, and the rig that played on
    // with it, have got to. One lost tick alone is within the pull.
    static constexpr double gapIntervals = 2.5;

    // Audio thread, before the graph renders a block of n samples: takes the tempo and the
    // pending requests, pulls towards a followed clock and fixes the block's beat range.
    void beginBlock (int n);

    // Audio thread, after the graph has rendered the block: moves on and publishes position.
    void endBlock();

    // The first bar line at or after beat p (a position within 1e-9 beat past one counts as on it).
    static double nextBarLine (double p);

    // Where the next bar line falls in the current block: its sample offset (0..blockLength),
    // or -1 when the block ends before it.
    int barLineOffset() const;

    // MIDI input thread of the followed port, one message at a time: song position, clock,
    // start, continue and stop drive the transport; every other message is ignored. Ticks move
    // the rig only while the device plays (from a Start or Continue to its Stop); they give the
    // tempo whatever it does.
    void follow (const juce::MidiMessage& message);

    // Audio thread only. Read by the nodes during the block beginBlock set up.
    double sampleRate = 44100.0;
    double beats = 0.0;
    juce::int64 samples = 0;
    double blockStart = 0.0, blockEnd = 0.0;
    double blockTempo = 120.0;
    double blockRate = 44100.0;
    juce::int64 blockSamplePos = 0;
    int blockLength = 0;
    bool blockPlaying = false, started = false, stopped = false, jumped = false;

    // Follower only.
    static constexpr int measuredTicks = 24;
    std::array<double, measuredTicks> intervals {};
    juce::int64 intervalCount = 0;
    juce::int64 ticks = 0;        // counted since the count began
    double countFrom = 0.0;       // the beat the count began on
    double lastTickMs = -1.0;     // the last tick, for the tempo
    double lastCountedMs = -1.0;  // the last tick that counted
    double lastIntervalMs = -1.0; // between the last two ticks; -1 = none
    bool lastWasGap = false;      // ticks were lost in that interval
    juce::int64 aheadTicks = 0;   // ticks of the last gap or silence that may yet come late
    juce::int64 lostTicks = 0;    // the ticks the last tick counted as lost in a gap
    double publishedTempo = 0.0;
    bool devicePlays = false; // between a Start or Continue and a Stop

    // Audio thread only: what the rig has counted on past a followed count that fell more than a
    // beat behind it, since that count began.
    double countShift = 0.0;

private:
    void followTick (double t);
    double usualIntervalMs() const;

    JUCE_DECLARE_NON_COPYABLE (Clock)
};
} // namespace zuno::brenola
