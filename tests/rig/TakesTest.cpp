#include "engine/EngineFixture.h"
#include "model/Folders.h"
#include "support/AllocationCounter.h"
#include "support/ProductHome.h"

#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
constexpr float positionScale = 8388608.0f; // the position products write sample positions / 2^23

// What a take's WAV file holds.
struct Wav
{
    bool read = false;
    int channels = 0, bits = 0;
    bool floating = true;
    double rate = 0.0;
    juce::AudioBuffer<float> audio;

    int frames() const { return audio.getNumSamples(); }
    int positionAt (int channel, int i) const
    {
        return juce::roundToInt (audio.getSample (channel, i) * positionScale);
    }
};

Wav readWav (const juce::File& file)
{
    Wav w;
    juce::WavAudioFormat format;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return w;
    w.read = true;
    w.channels = (int) reader->numChannels;
    w.bits = (int) reader->bitsPerSample;
    w.floating = reader->usesFloatingPointData;
    w.rate = reader->sampleRate;
    w.audio.setSize (w.channels, (int) reader->lengthInSamples);
    reader->read (&w.audio, 0, w.frames(), 0, true, true);
    return w;
}

// Holds the take thread while it is in place, as a disk that has stopped answering would.
struct StalledDisk : public juce::TimeSliceClient
{
    int useTimeSlice() override
    {
        entered.signal();
        release.wait();
        return 1000;
    }

    juce::WaitableEvent entered, release { true };
};

// An engine on fakes in a throw-away home, whose takes land in home/Music/Hylex/ZUNO BRENOLA/Takes.
class Takes : public EngineFixture
{
protected:
    Takes()
    {
        auto counter = instrument ("ZUNO POS");
        counter.sound = FakeSpec::Sound::position;
        maker.add (counter);
        counter.name = "ZUNO MONO";
        counter.outs = 1;
        maker.add (counter);
        maker.add (instrument ("ZUNO AC/DC"));
        engine->onStatus = [this] (const juce::String& line) { lines.add (line); };
    }

    ~Takes() override { engine.reset(); } // the take's files are closed before the home goes

    juce::File takeFolder (const juce::String& name) const { return takesFolder().getChildFile (name); }

    // A field playing its own sample positions, straight to the main out.
    juce::String counterToMain (const juce::String& product = "ZUNO POS")
    {
        const auto uid = addField (product, instrumentKind);
        addGate (audioKind, "field:" + uid, mainOut);
        settle();
        return uid;
    }

    void renderUntilBeat (double beat, int length)
    {
        while (engine->clock.position.load() < beat)
            render (1, length);
    }

    void renderUntilIdle (int length)
    {
        for (int i = 0; i < 100000 && engine->takeState.load() != 0; ++i)
            render (1, length);
    }

    juce::StringArray filesIn (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    // Every file of the folder is 2-channel 24-bit PCM at the rate, frames long, and holds the
    // positions from `first` on, on both channels.
    void expectPositions (const juce::File& folder, int frames, int first, double rate = 48000.0)
    {
        for (const auto& name : filesIn (folder))
        {
            SCOPED_TRACE (name);
            const auto wav = readWav (folder.getChildFile (name));
            ASSERT_TRUE (wav.read);
            EXPECT_EQ (wav.channels, 2);
            EXPECT_EQ (wav.bits, 24);
            EXPECT_FALSE (wav.floating);
            EXPECT_EQ (wav.rate, rate);
            ASSERT_EQ (wav.frames(), frames);
            for (int i = 0; i < frames; ++i)
            {
                ASSERT_EQ (wav.positionAt (0, i), first + i) << i;
                ASSERT_EQ (wav.positionAt (1, i), first + i) << i;
            }
        }
    }

    ProductHome home { ProductHome::Start::empty };
    juce::StringArray lines;
};
} // namespace

TEST_F (Takes, ArmedWhileStoppedStartsOnBarOneAndEndsOnABarLine)
{
    prepare (48000.0, 441);
    counterToMain();
    const auto folder = takeFolder ("NEW RIG 2024-05-01 20.00.00");

    engine->startTake (folder);
    EXPECT_EQ (lines.joinIntoString ("\n"), "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1");
    render (5, 441);
    EXPECT_EQ (engine->takeState.load(), 1); // stopped: it waits

    engine->clock.togglePlay();
    render (1, 441);
    EXPECT_EQ (engine->takeState.load(), 2);
    EXPECT_EQ (engine->takeFrom, 0);

    renderUntilBeat (4.5, 441);
    engine->stopTake();
    EXPECT_EQ (engine->takeState.load(), 3);
    renderUntilIdle (441);
    EXPECT_TRUE (engine->takeDone.load());
    engine->timerCallback();

    EXPECT_EQ (lines[1], "TAKE  |  2.0 BARS  |  NEW RIG 2024-05-01 20.00.00  |  IN MY TAKES (THE RIG MENU)");
    EXPECT_EQ (engine->lastTake, folder.getFullPathName());
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "01 POS.wav", "MAIN OUT (THE WHOLE MIX).wav" }));
    expectPositions (folder, 192000, 0); // bars 1 and 2, from the first sample on
}

TEST_F (Takes, ArmedWhilePlayingStartsExactlyOnTheNextBarLine)
{
    prepare (48000.0, 441);
    counterToMain();
    engine->clock.togglePlay();
    renderUntilBeat (5.5, 441);

    const auto folder = takeFolder ("T");
    engine->startTake (folder);
    EXPECT_EQ (lines[0], "REC  |  ARMED  |  THE TAKE STARTS ON THE NEXT BAR");

    // The audio thread only copies into the writers' buffers.
    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    {
        AllocationCounter allocations;
        while (engine->clock.position.load() < 21.0)
        {
            buffer.clear();
            engine->processBlock (buffer, midi);
        }
        EXPECT_EQ (allocations.count(), 0);
    }

    engine->stopTake(); // at beat 21: it ends at beat 24, 16 beats after it began
    renderUntilIdle (441);
    engine->timerCallback();
    EXPECT_EQ (lines[1], "TAKE  |  4.0 BARS  |  T  |  IN MY TAKES (THE RIG MENU)");
    EXPECT_EQ (engine->takeSamples.load(), 384000);
    expectPositions (folder, 384000, 192000); // beat 8 is sample 192000
}

TEST_F (Takes, StoppingTheTransportEndsTheTakeAtOnce)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("T");
    engine->startTake (folder);
    engine->clock.togglePlay();
    render (432); // 2.3 bars and a little
    engine->clock.togglePlay();
    render();
    EXPECT_EQ (engine->takeState.load(), 0);

    engine->timerCallback();
    EXPECT_EQ (lines[1], "TAKE  |  2.3 BARS  |  T  |  IN MY TAKES (THE RIG MENU)");
    expectPositions (folder, 432 * 512, 0); // nothing of the block that stopped
}

TEST_F (Takes, EveryFieldThatSoundsGetsANumberedStemOfEqualLength)
{
    prepare();
    const auto mono = counterToMain ("ZUNO MONO");
    const auto ret = addField ("ZUNO SIVO", effectKind);
    field (ret).setProperty (keys::ret, true, nullptr);
    addField ("ZUNO FEVA", midiProductKind);
    addField ("ZUNO AC/DC", instrumentKind);
    settle();

    const auto folder = takeFolder ("T");
    engine->startTake (folder);
    engine->clock.togglePlay();
    render (300);
    engine->stopTake();
    renderUntilIdle (512);
    engine->timerCallback();

    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "01 MONO.wav", "02 SIVO (RETURN).wav", "03 ACDC.wav",
                                                      "MAIN OUT (THE WHOLE MIX).wav" }));
    const auto frames = (int) engine->takeSamples.load();
    EXPECT_EQ (frames, 192000); // ended on the bar line after 300 blocks
    for (const auto& name : filesIn (folder))
    {
        SCOPED_TRACE (name);
        const auto wav = readWav (folder.getChildFile (name));
        ASSERT_EQ (wav.channels, 2);
        EXPECT_EQ (wav.bits, 24);
        EXPECT_EQ (wav.frames(), frames);
    }
    // The mono product is on both sides.
    const auto stem = readWav (folder.getChildFile ("01 MONO.wav"));
    for (int i = 0; i < frames; i += 997)
    {
        ASSERT_EQ (stem.positionAt (0, i), i);
        ASSERT_EQ (stem.positionAt (1, i), i);
    }
    EXPECT_NEAR (readWav (folder.getChildFile ("03 ACDC.wav")).audio.getSample (1, 100), 0.25f, 1e-6f);
    juce::ignoreUnused (mono);
}

TEST_F (Takes, RecTwiceCancelsAndRemovesOnlyWhatTheTakeMade)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("T");

    engine->startTake (folder);
    ASSERT_TRUE (folder.getChildFile ("01 POS.wav").existsAsFile());
    engine->stopTake(); // armed: the same as cancelling
    EXPECT_EQ (lines[1], "REC  |  CANCELLED");
    EXPECT_EQ (engine->takeState.load(), 0);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (takesFolder().isDirectory());

    // Something else put into the folder while it was armed stays, and so does the folder.
    engine->startTake (folder);
    folder.getChildFile ("notes.txt").replaceWithText ("verse twice");
    engine->cancelTake();
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "notes.txt" }));
    EXPECT_TRUE (engine->lastTake.isEmpty());

    // A take that has begun is not cancelled.
    engine->startTake (takeFolder ("U"));
    engine->clock.togglePlay();
    render();
    engine->cancelTake();
    EXPECT_EQ (engine->takeState.load(), 2);
    EXPECT_EQ (lines.size(), 5);
}

TEST_F (Takes, ATakeArmedInTheSameSecondGetsItsOwnFolder)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("NEW RIG 2024-05-01 20.00.00");
    engine->startTake (folder);
    engine->clock.togglePlay();
    render (100);
    engine->clock.togglePlay();
    render();
    engine->timerCallback();

    engine->startTake (folder);
    const auto second = takeFolder ("NEW RIG 2024-05-01 20.00.00 (2)");
    EXPECT_EQ (engine->takeFolder, second.getFullPathName());
    EXPECT_TRUE (second.getChildFile ("01 POS.wav").existsAsFile());
    engine->cancelTake();
    EXPECT_FALSE (second.exists());
    expectPositions (folder, 100 * 512, 0); // the first take is untouched
}

TEST_F (Takes, ATakeThatCannotBeWrittenSaysSo)
{
    // "Takes" is a plain file: no folder can be made in it.
    ASSERT_TRUE (takesFolder().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (takesFolder().create().wasOk());
    prepare();
    counterToMain();

    engine->startTake (takeFolder ("T"));
    EXPECT_EQ (
        lines[0],
        "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1  |  NOTHING CAN BE WRITTEN: THE FOLDER COULD NOT BE MADE");
    engine->clock.togglePlay();
    render (188); // a bar and a little
    engine->clock.togglePlay();
    render();
    engine->timerCallback();
    EXPECT_EQ (lines[1], "TAKE  |  1.0 BARS  |  T  |  NOT WRITTEN: EVERY FILE (THE FOLDER COULD NOT BE MADE)");
    EXPECT_TRUE (engine->lastTake.isEmpty());

    engine->startTake (takeFolder ("T"));
    engine->cancelTake();
    EXPECT_TRUE (takesFolder().existsAsFile());
}

TEST_F (Takes, SamplesDroppedWhileTheDiskFellBehindAreReported)
{
    prepare();
    counterToMain();
    StalledDisk disk;
    engine->takeThread.addTimeSliceClient (&disk);

    const auto folder = takeFolder ("T");
    engine->startTake (folder);
    ASSERT_TRUE (disk.entered.wait (5000));
    engine->clock.togglePlay();
    render (1200); // more than the writers' buffers hold
    engine->clock.togglePlay();
    render();
    disk.release.signal();
    engine->timerCallback();
    engine->takeThread.removeTimeSliceClient (&disk);

    // 1023 blocks of 512 fit into a buffer of 524288 samples; the other 177 were dropped.
    const auto dropped = juce::String ("(1.9 S DROPPED: THE DISK FELL BEHIND)");
    EXPECT_EQ (lines[1],
               "TAKE  |  6.4 BARS  |  T  |  NOT WRITTEN: 01 POS " + dropped + ", MAIN OUT (THE WHOLE MIX) " + dropped);
    EXPECT_EQ (engine->lastTake, folder.getFullPathName());
    expectPositions (folder, 1023 * 512, 0);
}

TEST_F (Takes, TheEndOfOneTakeNeverClosesTheNext)
{
    prepare();
    counterToMain();
    engine->startTake (takeFolder ("A"));
    engine->clock.togglePlay();
    render (100);
    engine->clock.togglePlay();
    render();
    ASSERT_TRUE (engine->takeDone.load());

    // REC again before the timer has seen the end: arming finishes the first take itself.
    engine->startTake (takeFolder ("B"));
    EXPECT_TRUE (lines[1].startsWith ("TAKE  |  0.5 BARS  |  A  |"));
    engine->timerCallback();
    EXPECT_EQ (engine->takeState.load(), 1);

    // The audio thread raises its flag just after the state: it may land after the new arming.
    engine->takeDone = true;
    engine->timerCallback();
    EXPECT_EQ (engine->takeState.load(), 1);
    EXPECT_NE (engine->mainTakeWriter.load(), nullptr);
    EXPECT_EQ (engine->stems.size(), 1u);

    engine->clock.togglePlay();
    render (50);
    engine->clock.togglePlay();
    render();
    engine->timerCallback();
    expectPositions (takeFolder ("A"), 100 * 512, 0);
    expectPositions (takeFolder ("B"), 50 * 512, 0);
}

TEST_F (Takes, ARateChangeReopensAnArmedTakeAndEndsARunningOne)
{
    counterToMain();
    engine->startTake (takeFolder ("A")); // not yet prepared: 44100
    EXPECT_EQ (engine->takeRate, 44100.0);
    prepare (48000.0, 512);
    EXPECT_EQ (engine->takeRate, 48000.0);
    EXPECT_EQ (engine->takeState.load(), 1);
    EXPECT_EQ (engine->takeFolder, takeFolder ("A").getFullPathName());

    engine->clock.togglePlay();
    render (100);
    prepare (44100.0, 512);
    EXPECT_EQ (engine->takeState.load(), 0);
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("TAKE  |  0.5 BARS  |  A  |  IN MY TAKES"));
    expectPositions (takeFolder ("A"), 100 * 512, 0, 48000.0);

    engine->timerCallback(); // nothing left to finish
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("TAKE  |  0.5 BARS  |  A  |"));
}

TEST_F (Takes, WritersOutliveTheBlockThatEndsTheTake)
{
    prepare (48000.0, 441);
    const auto uid = counterToMain();
    auto* product = productOf (uid);
    ASSERT_NE (product, nullptr);

    const auto folder = takeFolder ("T");
    engine->startTake (folder);
    engine->clock.togglePlay();
    renderUntilBeat (2.0, 441);
    engine->stopTake(); // ends at beat 4, inside a block

    // The audio thread holds still inside the block that ends the take, after the take step.
    juce::WaitableEvent inside, release;
    std::atomic<bool> held { false }, released { false };
    product->duringBlock = [this, &inside, &release, &held] {
        if (engine->takeState.load() == 0 && engine->takeFrom >= 0 && engine->takeTo > engine->takeFrom)
        {
            held = true;
            inside.signal();
            release.wait();
        }
    };
    std::thread audio ([this, &held] {
        juce::AudioBuffer<float> buffer (2, 441);
        juce::MidiBuffer midi;
        for (int i = 0; i < 10000 && ! held.load(); ++i)
            engine->processBlock (buffer, midi);
    });
    ASSERT_TRUE (inside.wait (5000));

    std::thread disk ([&released, &release] {
        juce::Thread::sleep (200);
        released = true;
        release.signal();
    });
    engine->timerCallback(); // finishes the take: it must wait for that block
    EXPECT_TRUE (released.load());
    disk.join();
    audio.join();
    product->duringBlock = nullptr;

    EXPECT_EQ (engine->takeSamples.load(), 96000);
    expectPositions (folder, 96000, 0); // the last part of the last block is in every file
}
