#include "nodes/TakeWriter.h"

namespace zuno::brenola
{
namespace
{
    // Sits between the threaded writer and the WAV writer and keeps the tally: the threaded
    // writer ignores what its writer answers, so a full disk would otherwise go unnoticed.
    class TallyingWriter : public juce::AudioFormatWriter
    {
    public:
        TallyingWriter (std::unique_ptr<juce::AudioFormatWriter> wavWriter, juce::FileOutputStream& fileStream,
                        TakeWriter::Tally& t)
            : juce::AudioFormatWriter (nullptr, wavWriter->getFormatName(), wavWriter->getSampleRate(),
                                       (unsigned int) wavWriter->getNumChannels(),
                                       (unsigned int) wavWriter->getBitsPerSample()),
              wav (std::move (wavWriter)), stream (fileStream), tally (t)
        {
        }

        ~TallyingWriter() override
        {
            // The header and the stream's own buffer go to the disk here, where a failure can
            // still be seen; the WAV writer then closes the file.
            if (! wav->flush())
                tally.failed = true;
            stream.flush();
            if (stream.getStatus().failed())
                tally.failed = true;
            wav.reset();
        }

        bool write (const int** samples, int count) override
        {
            if (wav->write (samples, count))
            {
                tally.written += count;
                return true;
            }
            tally.failed = true;
            return false;
        }

        bool flush() override { return wav->flush(); }

    private:
        std::unique_ptr<juce::AudioFormatWriter> wav;
        juce::FileOutputStream& stream; // owned by the WAV writer
        TakeWriter::Tally& tally;
    };
} // namespace

TakeWriter::TakeWriter (const juce::File& f, double rate) : file (f), sampleRate (rate) {}

TakeWriter::~TakeWriter() { close(); }

std::unique_ptr<TakeWriter> TakeWriter::open (const juce::File& file, double sampleRate, juce::TimeSliceThread& thread)
{
    // A file output stream appends to what it finds: start from no file at all.
    if (file.exists() && ! file.deleteFile())
        return nullptr;

    auto stream = std::make_unique<juce::FileOutputStream> (file, (size_t) streamBuffer);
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

    std::unique_ptr<TakeWriter> take (new TakeWriter (file, sampleRate));
    auto* tallying = new TallyingWriter (std::move (wavWriter), fileStream, take->tally);
    take->threaded = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (tallying, thread, bufferSamples);
    return take;
}

void TakeWriter::write (const float* const* channels, int count) noexcept
{
    if (count <= 0 || threaded == nullptr)
        return;
    if (threaded->write (channels, count))
        accepted += count;
    else
        dropped += count;
}

juce::String TakeWriter::close()
{
    if (closed)
        return closedProblem;
    closed = true;
    threaded.reset(); // writes what is left in the buffer and closes the file

    const auto frames = accepted.load();
    auto whole = ! tally.failed.load() && tally.written.load() == frames;
    if (whole)
    {
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        whole = reader != nullptr && reader->lengthInSamples == frames && reader->numChannels == 2
                && file.getSize() >= frames * 6;
    }

    juce::StringArray problems;
    if (! whole)
        problems.add ("THE DISK REFUSED PART OF IT");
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
