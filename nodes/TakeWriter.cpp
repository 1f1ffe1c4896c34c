#include "nodes/TakeWriter.h"

#include "model/WholeFile.h"

namespace zuno::brenola
{
namespace
{
    // Sits between the threaded writer and the WAV writer and keeps the tally: the threaded
    // writer ignores what its writer answers, so a full disk would otherwise go unnoticed. It
    // runs on the take thread: every flush the threaded writer asks for (about once a second)
    // syncs the data written so far and brings the header up to date, so that a take the
    // program never got to close (a kill, a power cut) reads up to its last second.
    class TallyingWriter : public juce::AudioFormatWriter
    {
    public:
        TallyingWriter (std::unique_ptr<juce::AudioFormatWriter> wavWriter, DiskStream& fileStream,
                        TakeWriter::Tally& t)
            : juce::AudioFormatWriter (nullptr, wavWriter->getFormatName(), wavWriter->getSampleRate(),
                                       (unsigned int) wavWriter->getNumChannels(),
                                       (unsigned int) wavWriter->getBitsPerSample()),
              wav (std::move (wavWriter)), stream (fileStream), tally (t)
        {
        }

        ~TallyingWriter() override
        {
            // The data and the header go to the disk here, where a failure can still be seen;
            // the WAV writer then closes the file.
            flush();
            if (stream.failed())
                tally.failed = true;
            wav.reset();
        }

        bool write (const int** samples, int count) override
        {
            // Every byte is handed to the system as it comes, so the WAV writer counts (and its
            // header claims) only what the disk took. The threaded writer hands over as much as
            // it has gathered; in short pieces, a disk that fills part way through costs the
            // take no more than one piece beyond what the disk refused.
            constexpr int piece = 512;
            const int* channels[maxChannels + 1] = {};
            const auto channelCount = juce::jmin ((int) getNumChannels(), maxChannels);
            for (int done = 0; done < count; done += piece)
            {
                for (int c = 0; c < channelCount; ++c)
                    channels[c] = samples[c] != nullptr ? samples[c] + done : nullptr;
                const auto n = juce::jmin (piece, count - done);
                if (! wav->write (channels, n))
                {
                    tally.failed = true;
                    return false;
                }
                tally.written += n;
            }
            return true;
        }

        bool flush() override
        {
            // The data first, then the header that counts it: a header never claims more than
            // what is on the disk.
            const auto synced = stream.sync();
            const auto headed = wav->flush();
            return synced && headed;
        }

    private:
        static constexpr int maxChannels = 8;
        std::unique_ptr<juce::AudioFormatWriter> wav;
        DiskStream& stream; // owned by the WAV writer
        TakeWriter::Tally& tally;
    };
} // namespace

TakeWriter::TakeWriter (const juce::File& f, double rate) : file (f), sampleRate (rate), silence (2, 2048)
{
    silence.clear();
}

TakeWriter::~TakeWriter() { close(); }

std::unique_ptr<TakeWriter> TakeWriter::open (const juce::File& file, double sampleRate, juce::TimeSliceThread& thread)
{
    // Start from no file at all.
    if (file.exists() && ! file.deleteFile())
        return nullptr;

    auto stream = std::make_unique<DiskStream> (file, DiskStream::Open::fresh);
    if (! stream->openedOk())
        return nullptr;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> wavWriter (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (wavWriter == nullptr)
    {
        stream.reset();
        file.deleteFile();
        return nullptr;
    }
    auto& fileStream = *stream.release(); // the WAV writer owns it now
    if (fileStream.failed())              // not even the header went
    {
        wavWriter.reset();
        file.deleteFile();
        return nullptr;
    }

    std::unique_ptr<TakeWriter> take (new TakeWriter (file, sampleRate));
    auto* tallying = new TallyingWriter (std::move (wavWriter), fileStream, take->tally);
    take->threaded = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (tallying, thread, bufferSamples);
    take->threaded->setFlushInterval (juce::jmax (1, (int) sampleRate));
    return take;
}

void TakeWriter::write (const float* const* channels, int count) noexcept
{
    if (count <= 0 || threaded == nullptr)
        return;
    if (payOwed() && threaded->write (channels, count))
    {
        accepted += count;
        return;
    }
    dropped += count;
    owed += count;
}

void TakeWriter::pad (int count) noexcept
{
    if (count <= 0 || threaded == nullptr)
        return;
    padded += count;
    owed += count;
    payOwed();
}

void TakeRange::writeTo (TakeWriter& writer, const float* left, const float* right, int n) const noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto& stretch = stretches[(size_t) i];
        writer.pad (stretch.silenceBefore);
        const float* channels[] { left + stretch.from, right + stretch.from };
        writer.write (channels, juce::jmin (stretch.to, n) - stretch.from);
    }
}

int TakeRange::samples() const
{
    auto total = 0;
    for (int i = 0; i < count; ++i)
        total += stretches[(size_t) i].silenceBefore + stretches[(size_t) i].to - stretches[(size_t) i].from;
    return total;
}

bool TakeWriter::payOwed() noexcept
{
    for (auto left = owed.load(); left > 0; left = owed.load())
    {
        const auto piece = (int) juce::jmin (left, (juce::int64) silence.getNumSamples());
        if (! threaded->write (silence.getArrayOfReadPointers(), piece))
            return false;
        owed -= piece;
        silenced += piece;
    }
    return true;
}

juce::String TakeWriter::close()
{
    if (closed)
        return closedProblem;
    closed = true;

    // The silence still owed goes in as the take thread makes room, for as long as it keeps
    // making some.
    for (auto idle = 0; threaded != nullptr && idle < 2000;)
    {
        const auto before = owed.load();
        if (payOwed())
            break;
        idle = owed.load() < before ? 0 : idle + 1;
        juce::Thread::sleep (1);
    }
    threaded.reset(); // writes what is left in the buffer and closes the file

    const auto frames = accepted.load() + silenced.load();
    juce::int64 inFile = 0;
    {
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        if (reader != nullptr && reader->numChannels == 2 && file.getSize() >= reader->lengthInSamples * 6)
            inFile = reader->lengthInSamples;
    }
    kept = inFile;
    const auto whole = ! tally.failed.load() && tally.written.load() == frames && inFile == frames;

    juce::StringArray problems;
    if (! whole)
    {
        const auto seconds = (double) inFile / juce::jmax (sampleRate, 1.0);
        problems.add (inFile > 0 ? juce::String (seconds, 1) + " S KEPT: THE DISK REFUSED THE REST"
                                 : juce::String ("THE DISK REFUSED IT"));
    }
    if (const auto lost = dropped.load(); lost > 0)
    {
        const auto seconds = (double) lost / juce::jmax (sampleRate, 1.0);
        problems.add ((seconds < 0.1 ? juce::String (lost) + " SAMPLES" : juce::String (seconds, 1) + " S")
                      + " DROPPED: THE DISK FELL BEHIND");
    }
    closedProblem = problems.joinIntoString (", ");
    return closedProblem;
}
} // namespace zuno::brenola
