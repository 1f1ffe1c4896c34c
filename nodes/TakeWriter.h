#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

namespace zuno::brenola
{
// One WAV file of a take (2 channels, 24-bit PCM, no metadata): a threaded writer whose buffer
// the audio thread fills and the take thread empties into the file, bringing its header up to
// date about once a second, so that the file reads up to then whatever ends the program. It keeps count of what it
// accepted and what it had to drop, and notices when the disk refuses a write, so a finished
// take can say exactly what did not reach its file. What it drops it owes as silence of the same
// length, written before anything after it, so that the file keeps its length and every sample
// after a drop stays where it belongs beside the other files of the take.
class TakeWriter;

// The part of one block that goes to a take: at most two stretches of it, each after the silence
// that comes before it in the take (where the sound skipped ahead as the lookahead shrank). A
// stretch skipped between two is sound heard twice as the lookahead grew, which the take holds once.
struct TakeRange
{
    struct Stretch
    {
        int from = 0, to = 0, silenceBefore = 0;
    };
    std::array<Stretch, 2> stretches {};
    int count = 0;

    void clear() { count = 0; }
    // Hands each stretch of a block of n samples to a writer, the silence before it first.
    void writeTo (TakeWriter& writer, const float* left, const float* right, int n) const noexcept;
    int samples() const; // the samples and silence it hands over
};

class TakeWriter
{
public:
    static constexpr int bufferSamples = 0x80000; // per channel, about 11 s at 48000 Hz
    static constexpr int streamBuffer = 0x8000;   // bytes

    // Opens the file (one that exists is deleted first); null when it cannot be opened.
    static std::unique_ptr<TakeWriter> open (const juce::File& file, double sampleRate, juce::TimeSliceThread& thread);

    ~TakeWriter();

    // Audio thread: copies count samples of two channels into the buffer, or, when the take
    // thread has fallen behind and the buffer is full, drops them and counts them. What was
    // dropped goes in first, as silence, as soon as the buffer has room for it.
    void write (const float* const* channels, int count) noexcept;

    // Audio thread: count samples of silence, in their place among the samples written (a take
    // keeps its bars where the sound it holds skipped ahead).
    void pad (int count) noexcept;

    // Message thread: writes the silence still owed and what the buffer still holds (the take
    // thread is given a while to make room), closes the file and reads its header
    // back. Gives an empty text when the file holds every accepted sample, else what went wrong
    // (with what the file kept, when it kept anything).
    juce::String close();

    // After close: the frames the file holds, as its header counts them.
    juce::int64 framesKept() const { return kept; }

    const juce::File file;
    const double sampleRate;

    std::atomic<juce::int64> accepted { 0 }, dropped { 0 };
    std::atomic<juce::int64> silenced { 0 }; // the silence written in place of what was dropped, and padded
    std::atomic<juce::int64> padded { 0 };   // the silence asked for with pad

    // Written by the take thread: frames that reached the file, and whether a write failed.
    struct Tally
    {
        std::atomic<juce::int64> written { 0 };
        std::atomic<bool> failed { false };
    };

private:
    TakeWriter (const juce::File& file, double sampleRate);
    bool payOwed() noexcept; // writes the silence owed while the buffer has room; true once none is owed

    Tally tally; // outlives the threaded writer, which reports into it until it is gone
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threaded;
    juce::AudioBuffer<float> silence;    // zeros, written in pieces in place of what was dropped
    std::atomic<juce::int64> owed { 0 }; // dropped and not yet made up for with silence
    bool closed = false;
    juce::String closedProblem;
    juce::int64 kept = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakeWriter)
};
} // namespace zuno::brenola
