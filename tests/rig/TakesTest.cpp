#include "engine/EngineFixture.h"
#include "model/Folders.h"
#include "support/AllocationCounter.h"
#include "support/FileSizeLimit.h"
#include "support/ProductHome.h"

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace zuno::brenola
{
// What the tests look at inside the takes: the audio thread's flag, the writers' thread and the stems.
struct TakesInside
{
    static std::atomic<bool>& done (Engine& e) { return e.takes.done; }
    static juce::TimeSliceThread& thread (Engine& e) { return e.takes.thread; }
    static size_t stems (Engine& e) { return e.takes.stems.size(); }
};
} // namespace zuno::brenola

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
class TakeFiles : public EngineFixture
{
protected:
    TakeFiles()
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

    ~TakeFiles() override { engine.reset(); } // the take's files are closed before the home goes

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
        for (int i = 0; i < 100000 && engine->takes.state() != Takes::State::idle; ++i)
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

    // A rig of instruments, each straight to the main out, as a rig file would hold it.
    static juce::ValueTree rigOf (const juce::String& name, const juce::StringArray& products)
    {
        auto rig = makeRig (name);
        for (const auto& product : products)
        {
            const auto uid = newUid();
            juce::ValueTree f (keys::FIELD);
            f.setProperty (keys::uid, uid, nullptr);
            f.setProperty (keys::product, product, nullptr);
            f.setProperty (keys::format, "VST3", nullptr);
            f.setProperty (keys::kind, instrumentKind, nullptr);
            f.setProperty (keys::on, true, nullptr);
            f.setProperty (keys::level, 1.0, nullptr);
            rig.getOrCreateChildWithName (keys::FIELDS, nullptr).appendChild (f, nullptr);
            juce::ValueTree g (keys::GATE);
            g.setProperty (keys::uid, newUid(), nullptr);
            g.setProperty (keys::kind, audioKind, nullptr);
            g.setProperty (keys::src, "field:" + uid, nullptr);
            g.setProperty (keys::dst, mainOut, nullptr);
            g.setProperty (keys::on, true, nullptr);
            g.setProperty (keys::amount, 1.0, nullptr);
            rig.getOrCreateChildWithName (keys::GATES, nullptr).appendChild (g, nullptr);
        }
        return rig;
    }

    // Ends the take that records at the next bar line, and finishes it as the timer would.
    void endTake (int length = 512)
    {
        engine->takes.stop();
        renderUntilIdle (length);
        engine->timerCallback();
    }

    // Every file of the folder holds as many frames as the take handed to its main out.
    void expectEqualLengths (const juce::File& folder)
    {
        for (const auto& name : filesIn (folder))
        {
            SCOPED_TRACE (name);
            const auto wav = readWav (folder.getChildFile (name));
            ASSERT_TRUE (wav.read);
            EXPECT_EQ (wav.frames(), engine->takes.samples());
        }
    }

    ProductHome home { ProductHome::Start::empty };
    juce::StringArray lines;
};
} // namespace

TEST_F (TakeFiles, ArmedWhileStoppedStartsOnBarOneAndEndsOnABarLine)
{
    prepare (48000.0, 441);
    counterToMain();
    const auto folder = takeFolder ("NEW RIG 2024-05-01 20.00.00");

    engine->takes.start (folder);
    EXPECT_EQ (lines.joinIntoString ("\n"), "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1");
    render (5, 441);
    EXPECT_EQ (engine->takes.state(), Takes::State::armed); // stopped: it waits

    engine->clock.togglePlay();
    render (1, 441);
    EXPECT_EQ (engine->takes.state(), Takes::State::recording);
    ASSERT_EQ (engine->takes.range().count, 1);
    EXPECT_EQ (engine->takes.range().stretches[0].from, 0);

    renderUntilBeat (4.5, 441);
    engine->takes.stop();
    EXPECT_EQ (engine->takes.state(), Takes::State::ending);
    renderUntilIdle (441);
    EXPECT_TRUE (TakesInside::done (*engine).load());
    engine->timerCallback();

    EXPECT_EQ (lines[1], "TAKE  |  2.0 BARS  |  NEW RIG 2024-05-01 20.00.00  |  IN MY TAKES (THE RIG MENU)");
    EXPECT_EQ (engine->takes.lastFolder(), folder.getFullPathName());
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "01 POS.wav", "MAIN OUT (THE WHOLE MIX).wav" }));
    expectPositions (folder, 192000, 0); // bars 1 and 2, from the first sample on
}

TEST_F (TakeFiles, ArmedWhilePlayingStartsExactlyOnTheNextBarLine)
{
    prepare (48000.0, 441);
    counterToMain();
    engine->clock.togglePlay();
    renderUntilBeat (5.5, 441);

    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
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

    engine->takes.stop(); // at beat 21: it ends at beat 24, 16 beats after it began
    renderUntilIdle (441);
    engine->timerCallback();
    EXPECT_EQ (lines[1], "TAKE  |  4.0 BARS  |  T  |  IN MY TAKES (THE RIG MENU)");
    EXPECT_EQ (engine->takes.samples(), 384000);
    expectPositions (folder, 384000, 192000); // beat 8 is sample 192000
}

TEST_F (TakeFiles, StoppingTheTransportEndsTheTakeAtOnce)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
    engine->clock.togglePlay();
    render (432); // 2.3 bars and a little
    engine->clock.togglePlay();
    render();
    EXPECT_EQ (engine->takes.state(), Takes::State::idle);

    engine->timerCallback();
    EXPECT_EQ (lines[1], "TAKE  |  2.3 BARS  |  T  |  IN MY TAKES (THE RIG MENU)");
    expectPositions (folder, 432 * 512, 0); // nothing of the block that stopped
}

// Without audio no bar line comes and no block stops the transport: REC, STOP, or REC pressed
// just before the audio went, ends a take that records at once, readable with what it holds,
// and says so.
TEST_F (TakeFiles, WithoutAudioRecAndStopEndTheTakeThatRecordsAtOnce)
{
    struct Way
    {
        const char* name;
        std::function<void()> before, after; // what the player does before and after the audio goes
    };
    const std::vector<Way> ways {
        { "REC", [] {}, [this] { EXPECT_FALSE (engine->takes.pressKey()); } },
        { "STOP", [] {},
          [this] {
              engine->clock.togglePlay();
              engine->timerCallback();
              EXPECT_FALSE (engine->clock.playing.load());
          } },
        { "REC BEFORE", [this] { EXPECT_TRUE (engine->takes.pressKey()); }, [this] { engine->timerCallback(); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        engine = std::make_unique<Engine> (maker, hub);
        engine->onStatus = [this] (const juce::String& line) { lines.add (line); };
        lines.clear();
        prepare();
        counterToMain();
        const auto folder = takeFolder (way.name);
        engine->takes.start (folder);
        engine->clock.togglePlay();
        render (100);
        way.before();

        engine->releaseResources(); // the device went
        way.after();
        EXPECT_EQ (engine->takes.state(), Takes::State::idle);
        EXPECT_EQ (lines.joinIntoString ("\n"),
                   "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1\nTAKE  |  0.5 BARS  |  "
                       + juce::String (way.name) + "  |  IN MY TAKES (THE RIG MENU)");
        expectPositions (folder, 100 * 512, 0);
    }
}

TEST_F (TakeFiles, EveryFieldThatSoundsGetsANumberedStemOfEqualLength)
{
    prepare();
    const auto mono = counterToMain ("ZUNO MONO");
    const auto ret = addField ("ZUNO SIVO", effectKind);
    field (ret).setProperty (keys::ret, true, nullptr);
    addField ("ZUNO FEVA", midiProductKind);
    addField ("ZUNO AC/DC", instrumentKind);
    settle();

    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
    engine->clock.togglePlay();
    render (300);
    engine->takes.stop();
    renderUntilIdle (512);
    engine->timerCallback();

    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "01 MONO.wav", "02 SIVO (RETURN).wav", "03 ACDC.wav",
                                                      "MAIN OUT (THE WHOLE MIX).wav" }));
    const auto frames = (int) engine->takes.samples();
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

TEST_F (TakeFiles, RecTwiceCancelsAndRemovesOnlyWhatTheTakeMade)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("T");

    engine->takes.start (folder);
    ASSERT_TRUE (folder.getChildFile ("01 POS.wav").existsAsFile());
    engine->takes.stop(); // armed: the same as cancelling
    EXPECT_EQ (lines[1], "REC  |  CANCELLED");
    EXPECT_EQ (engine->takes.state(), Takes::State::idle);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (takesFolder().isDirectory());

    // Something else put into the folder while it was armed stays, and so does the folder.
    engine->takes.start (folder);
    folder.getChildFile ("notes.txt").replaceWithText ("verse twice");
    engine->takes.cancel();
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "notes.txt" }));
    EXPECT_TRUE (engine->takes.lastFolder().isEmpty());

    // A take that has begun is not cancelled.
    engine->takes.start (takeFolder ("U"));
    engine->clock.togglePlay();
    render();
    engine->takes.cancel();
    EXPECT_EQ (engine->takes.state(), Takes::State::recording);
    EXPECT_EQ (lines.size(), 5);
}

TEST_F (TakeFiles, AnArmedTakeLeavesNothingWhenTheProgramEnds)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
    ASSERT_TRUE (folder.getChildFile ("01 POS.wav").existsAsFile());

    engine->takes.end();
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (lines.size(), 1); // nothing said: the program is ending
}

TEST_F (TakeFiles, ADiskThatFillsMidTakeKeepsWhatItTookAndSaysHowMuch)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("T");
    {
        const FileSizeLimit limit (64 * 1024); // about 0.2 s of each file fits
        engine->takes.start (folder);
        engine->clock.togglePlay();
        render (100);
        engine->clock.togglePlay();
        render();
        engine->timerCallback();
    }

    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].startsWith ("TAKE  |  0.5 BARS  |  T  |  CUT SHORT: 01 POS (0.2 S KEPT: THE DISK REFUSED THE "
                                      "REST), MAIN OUT (THE WHOLE MIX) (0.2 S KEPT"))
        << lines[1];
    EXPECT_TRUE (lines[1].endsWith ("  |  THE REST IS IN MY TAKES (THE RIG MENU)")) << lines[1];

    // Each header counts only what is in its file, and what it counts is the take's beginning.
    for (const auto& name : filesIn (folder))
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        const auto wav = readWav (file);
        ASSERT_TRUE (wav.read);
        EXPECT_GT (wav.frames(), 10000);
        EXPECT_LE (wav.frames() * 6 + 44, file.getSize());
        for (int i = 0; i < wav.frames(); i += 997)
            ASSERT_EQ (wav.positionAt (0, i), i) << i;
    }
}

// A take the program never got to close (killed, or ended at once as when its display went) in
// a child process: its files read up to about its last second.
TEST (TakeWriterEnd, ATakeEndedAbruptlyReadsUpToItsLastSecond)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("brenola-take-end-" + juce::Uuid().toString());
    folder.createDirectory();

    for (const auto killed : { false, true })
    {
        SCOPED_TRACE (killed ? "SIGKILL" : "_exit");
        const auto file = folder.getChildFile (killed ? "killed.wav" : "exited.wav");
        constexpr int frames = 120000; // 2.5 s

        const auto child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            juce::TimeSliceThread thread ("take");
            thread.startThread();
            auto writer = TakeWriter::open (file, 48000.0, thread);
            if (writer == nullptr)
                _exit (3);
            float left[512], right[512];
            const float* channels[] = { left, right };
            for (int done = 0; done < frames; done += 512)
            {
                for (int i = 0; i < 512; ++i)
                    left[i] = right[i] = (float) ((done + i) % 1000) / 2000.0f;
                writer->write (channels, juce::jmin (512, frames - done));
                juce::Thread::sleep (1);
            }
            // Wait until the take thread has handed everything to the system.
            for (int i = 0; i < 500 && file.getSize() < 44 + frames * 6; ++i)
                juce::Thread::sleep (10);
            if (killed)
                raise (SIGKILL);
            _exit (0);
        }

        int status = 0;
        ASSERT_EQ (waitpid (child, &status, 0), child);
        if (killed)
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
        else
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

        const auto wav = readWav (file);
        ASSERT_TRUE (wav.read);
        EXPECT_EQ (wav.channels, 2);
        EXPECT_GE (wav.frames(), frames - 48000 - 512);
        EXPECT_LE (wav.frames(), frames);
        EXPECT_LE (wav.frames() * 6 + 44, file.getSize());
    }
    folder.deleteRecursively();
}

TEST_F (TakeFiles, ATakeArmedInTheSameSecondGetsItsOwnFolder)
{
    prepare();
    counterToMain();
    const auto folder = takeFolder ("NEW RIG 2024-05-01 20.00.00");
    engine->takes.start (folder);
    engine->clock.togglePlay();
    render (100);
    engine->clock.togglePlay();
    render();
    engine->timerCallback();

    engine->takes.start (folder);
    const auto second = takeFolder ("NEW RIG 2024-05-01 20.00.00 (2)");
    EXPECT_EQ (engine->takes.currentFolder(), second.getFullPathName());
    EXPECT_TRUE (second.getChildFile ("01 POS.wav").existsAsFile());
    engine->takes.cancel();
    EXPECT_FALSE (second.exists());
    expectPositions (folder, 100 * 512, 0); // the first take is untouched
}

TEST_F (TakeFiles, ATakeThatCannotBeWrittenSaysSo)
{
    // "Takes" is a plain file: no folder can be made in it.
    ASSERT_TRUE (takesFolder().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (takesFolder().create().wasOk());
    prepare();
    counterToMain();

    engine->takes.start (takeFolder ("T"));
    EXPECT_EQ (
        lines[0],
        "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1  |  NOTHING CAN BE WRITTEN: THE FOLDER COULD NOT BE MADE");
    engine->clock.togglePlay();
    render (188); // a bar and a little
    engine->clock.togglePlay();
    render();
    engine->timerCallback();
    EXPECT_EQ (lines[1], "TAKE  |  1.0 BARS  |  T  |  NOT WRITTEN: EVERY FILE (THE FOLDER COULD NOT BE MADE)");
    EXPECT_TRUE (engine->takes.lastFolder().isEmpty());

    engine->takes.start (takeFolder ("T"));
    engine->takes.cancel();
    EXPECT_TRUE (takesFolder().existsAsFile());
}

TEST_F (TakeFiles, ARigNamedInManyBytesTakesInAFolderCutBetweenCharacters)
{
    // 60 four-byte characters and the time are more than a folder's name may hold in bytes.
    prepare();
    counterToMain();
    const juce::String wave (juce::CharPointer_UTF8 ("\xf0\x9f\x8c\x8a"));
    engine->rig.setProperty (keys::name, juce::String::repeatedString (wave, 60), nullptr);

    engine->takes.press();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0], "REC  |  ARMED  |  PRESS PLAY: THE TAKE STARTS ON BAR 1");
    const juce::File folder (engine->takes.currentFolder());
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "01 POS.wav", "MAIN OUT (THE WHOLE MIX).wav" }));

    const auto rigPart = folder.getFileName().upToFirstOccurrenceOf (" ", false, false);
    EXPECT_LE (folder.getFileName().getNumBytesAsUTF8(), 255u);
    EXPECT_GT (rigPart.length(), 40);
    EXPECT_TRUE (rigPart.removeCharacters (wave).isEmpty()) << "whole characters only";
    engine->takes.cancel();
}

// A take's folder is named for the user to see in the takes folder: whatever the rig is called,
// the name never begins with a dot (a hidden folder) or a blank, and a rig whose name leaves
// nothing to show so takes the new rig's name. REC on the header trims the rig's name at both
// ends, a controller's REC takes it as it stands.
TEST_F (TakeFiles, ATakesFolderIsNamedToBeSeen)
{
    prepare();
    counterToMain();
    struct Case
    {
        const char* rig;
        bool key;           // the header's REC key, else a controller's
        const char* folder; // the folder's name before the time
    };
    const Case cases[] {
        { "night water", true, "NIGHT WATER" },
        { "  night water  ", true, "NIGHT WATER" },
        { "  night water  ", false, "NIGHT WATER  " },
        { "a.b", false, "A.B" },
        { ".HIDDEN", false, "HIDDEN" },
        { " . .x", false, "X" },
        { "../../../etc", false, "ETC" },
        { "..", true, "NEW RIG" },
        { ".", false, "NEW RIG" },
        { "", true, "NEW RIG" },
        { "", false, "NEW RIG" },
        { "   ", false, "NEW RIG" },
        { "//", false, "NEW RIG" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "\"" << c.rig << "\"" << (c.key ? " (the key)" : ""));
        engine->rig.setProperty (keys::name, c.rig, nullptr);
        if (c.key)
            engine->takes.pressKey();
        else
            engine->takes.press();
        const juce::File folder (engine->takes.currentFolder());
        EXPECT_EQ (folder.getParentDirectory(), takesFolder());
        const auto name = folder.getFileName();
        const auto time = name.getLastCharacters (19);
        EXPECT_EQ (time.replaceCharacters ("123456789", "000000000"), "0000-00-00 00.00.00") << name;
        EXPECT_EQ (name, c.folder + (" " + time));
        engine->takes.cancel();
    }
}

TEST_F (TakeFiles, SamplesDroppedWhileTheDiskFellBehindAreReported)
{
    prepare();
    counterToMain();
    StalledDisk disk;
    TakesInside::thread (*engine).addTimeSliceClient (&disk);

    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
    ASSERT_TRUE (disk.entered.wait (5000));
    engine->clock.togglePlay();
    render (1200); // more than the writers' buffers hold
    engine->clock.togglePlay();
    render();
    disk.release.signal();
    engine->timerCallback();
    TakesInside::thread (*engine).removeTimeSliceClient (&disk);

    // 1023 blocks of 512 fit into a buffer of 524288 samples; the other 177 were dropped.
    const auto dropped = juce::String ("(1.9 S DROPPED: THE DISK FELL BEHIND)");
    EXPECT_EQ (lines[1],
               "TAKE  |  6.4 BARS  |  T  |  NOT WRITTEN: 01 POS " + dropped + ", MAIN OUT (THE WHOLE MIX) " + dropped);
    EXPECT_EQ (engine->takes.lastFolder(), folder.getFullPathName());

    // What was dropped is silence of the same length: every file keeps the take's length.
    for (const auto& name : filesIn (folder))
    {
        SCOPED_TRACE (name);
        const auto wav = readWav (folder.getChildFile (name));
        ASSERT_EQ (wav.frames(), 1200 * 512);
        for (int i = 0; i < wav.frames(); ++i)
            ASSERT_EQ (wav.positionAt (1, i), i < 1023 * 512 ? i : 0) << i;
    }
}

// A disk that falls behind and catches up again: what came after the drop is where it belongs,
// after silence as long as what was dropped, in every file alike.
TEST_F (TakeFiles, SoundAfterADropKeepsItsPlace)
{
    prepare();
    counterToMain();
    StalledDisk disk;
    TakesInside::thread (*engine).addTimeSliceClient (&disk);

    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
    ASSERT_TRUE (disk.entered.wait (5000));
    engine->clock.togglePlay();
    render (1200);
    disk.release.signal();
    for (int i = 0; i < 300; ++i)
    {
        render();
        juce::Thread::sleep (1);
    }
    engine->clock.togglePlay();
    render();
    engine->timerCallback();
    TakesInside::thread (*engine).removeTimeSliceClient (&disk);

    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[1].contains ("DROPPED: THE DISK FELL BEHIND")) << lines[1];
    for (const auto& name : filesIn (folder))
    {
        SCOPED_TRACE (name);
        const auto wav = readWav (folder.getChildFile (name));
        ASSERT_EQ (wav.frames(), 1500 * 512);
        int silent = 0;
        for (int i = 0; i < wav.frames(); ++i)
            for (int c = 0; c < 2; ++c)
            {
                const auto at = wav.positionAt (c, i);
                ASSERT_TRUE (at == i || (at == 0 && i >= 1023 * 512)) << i << ": " << at;
                silent += at == 0 && c == 0 ? 1 : 0;
            }
        EXPECT_GE (silent, 177 * 512);
        EXPECT_EQ (wav.positionAt (0, wav.frames() - 1), wav.frames() - 1) << "caught up";
    }
}

TEST_F (TakeFiles, TheEndOfOneTakeNeverClosesTheNext)
{
    prepare();
    counterToMain();
    engine->takes.start (takeFolder ("A"));
    engine->clock.togglePlay();
    render (100);
    engine->clock.togglePlay();
    render();
    ASSERT_TRUE (TakesInside::done (*engine).load());

    // REC again before the timer has seen the end: arming finishes the first take itself.
    engine->takes.start (takeFolder ("B"));
    EXPECT_TRUE (lines[1].startsWith ("TAKE  |  0.5 BARS  |  A  |"));
    engine->timerCallback();
    EXPECT_EQ (engine->takes.state(), Takes::State::armed);

    // The audio thread raises its flag just after the state: it may land after the new arming.
    TakesInside::done (*engine) = true;
    engine->timerCallback();
    EXPECT_EQ (engine->takes.state(), Takes::State::armed);
    EXPECT_TRUE (engine->takes.writesMainOut());
    EXPECT_EQ (TakesInside::stems (*engine), 1u);

    engine->clock.togglePlay();
    render (50);
    engine->clock.togglePlay();
    render();
    engine->timerCallback();
    expectPositions (takeFolder ("A"), 100 * 512, 0);
    expectPositions (takeFolder ("B"), 50 * 512, 0);
}

TEST_F (TakeFiles, ARateChangeReopensAnArmedTakeAndEndsARunningOne)
{
    counterToMain();
    engine->takes.start (takeFolder ("A")); // not yet prepared: 44100
    EXPECT_EQ (engine->takes.rateOfTake(), 44100.0);
    prepare (48000.0, 512);
    EXPECT_EQ (engine->takes.rateOfTake(), 48000.0);
    EXPECT_EQ (engine->takes.state(), Takes::State::armed);
    EXPECT_EQ (engine->takes.currentFolder(), takeFolder ("A").getFullPathName());

    engine->clock.togglePlay();
    render (100);
    prepare (44100.0, 512);
    EXPECT_EQ (engine->takes.state(), Takes::State::idle);
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("TAKE  |  0.5 BARS  |  A  |  IN MY TAKES"));
    expectPositions (takeFolder ("A"), 100 * 512, 0, 48000.0);

    engine->timerCallback(); // nothing left to finish
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("TAKE  |  0.5 BARS  |  A  |"));
}

TEST_F (TakeFiles, WritersOutliveTheBlockThatEndsTheTake)
{
    prepare (48000.0, 441);
    const auto uid = counterToMain();
    auto* product = productOf (uid);
    ASSERT_NE (product, nullptr);

    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
    engine->clock.togglePlay();
    renderUntilBeat (2.0, 441);
    engine->takes.stop(); // ends at beat 4, inside a block

    // The audio thread holds still inside the block that ends the take, after the take step.
    juce::WaitableEvent inside, release;
    std::atomic<bool> held { false }, released { false };
    product->duringBlock = [this, &inside, &release, &held] {
        if (engine->takes.state() == Takes::State::idle && engine->takes.range().samples() > 0)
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

    EXPECT_EQ (engine->takes.samples(), 96000);
    expectPositions (folder, 96000, 0); // the last part of the last block is in every file
}

// A rig that comes in while a take is armed (opened, handed over by a later start, or a load
// undone or redone) plays when the take begins: its fields get the stems, named as usual, and
// the stems the rig that went had are gone with it.
TEST_F (TakeFiles, ARigThatComesInWhileArmedGetsTheStems)
{
    const auto first = rigOf ("FIRST", { "ZUNO POS" });
    const auto second = rigOf ("SECOND", { "ZUNO MONO", "ZUNO AC/DC" });
    const juce::StringArray firstFiles { "01 POS.wav", "MAIN OUT (THE WHOLE MIX).wav" };
    const juce::StringArray secondFiles { "01 MONO.wav", "02 ACDC.wav", "MAIN OUT (THE WHOLE MIX).wav" };
    const auto rigFile = home.home().getChildFile ("First.brenola");

    struct Way
    {
        const char* name;
        std::function<void()> before, whileArmed;
        juce::StringArray files;
    };
    const std::vector<Way> ways {
        { "ANOTHER RIG", [] {}, [&] { engine->loadRig (second, "RIG SECOND"); }, secondFiles },
        { "THE SAME RIG HANDED OVER", [&] { ASSERT_TRUE (engine->writeRigFile (rigFile)); },
          [&] {
              juce::String error;
              ASSERT_TRUE (engine->readRigFile (rigFile, error)) << error;
          },
          firstFiles },
        { "A LOAD UNDONE", [&] { engine->loadRig (second, "RIG SECOND"); }, [&] { ASSERT_TRUE (engine->undo.undo()); },
          firstFiles },
        { "A LOAD REDONE",
          [&] {
              engine->loadRig (second, "RIG SECOND");
              ASSERT_TRUE (engine->undo.undo());
          },
          [&] { ASSERT_TRUE (engine->undo.redo()); }, secondFiles },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        engine = std::make_unique<Engine> (maker, hub);
        engine->onStatus = [this] (const juce::String& line) { lines.add (line); };
        lines.clear();
        prepare();
        engine->loadRig (first, "RIG FIRST");
        engine->undo.clearUndoHistory();
        way.before();
        settle();

        const auto folder = takeFolder (way.name);
        engine->takes.start (folder);
        way.whileArmed();
        settle();
        EXPECT_EQ (filesIn (folder).joinIntoString (", "), way.files.joinIntoString (", "));

        engine->clock.togglePlay();
        render (400); // past bar 2
        endTake();

        EXPECT_EQ (lines[lines.size() - 1],
                   "TAKE  |  3.0 BARS  |  " + juce::String (way.name) + "  |  IN MY TAKES (THE RIG MENU)");
        EXPECT_EQ (filesIn (folder).joinIntoString (", "), way.files.joinIntoString (", "));
        EXPECT_EQ (engine->takes.samples(), 288000);
        expectEqualLengths (folder);
        const auto counter = readWav (folder.getChildFile (way.files[0]));
        for (int i = 0; i < counter.frames(); i += 997)
            ASSERT_EQ (counter.positionAt (1, i), i) << i;
    }
}

// A load undone while armed takes effect at the next rebuild; a block that comes before it does
// not begin the take with the rig on its way out.
TEST_F (TakeFiles, AnArmedTakeWaitsForTheRigThatComesIn)
{
    prepare();
    engine->loadRig (rigOf ("FIRST", { "ZUNO POS" }), "RIG FIRST");
    engine->loadRig (rigOf ("SECOND", { "ZUNO MONO", "ZUNO AC/DC" }), "RIG SECOND");
    settle();
    const auto folder = takeFolder ("T");
    engine->takes.start (folder);

    ASSERT_TRUE (engine->undo.undo());
    engine->clock.togglePlay();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    engine->processBlock (buffer, midi); // before the rebuild
    EXPECT_EQ (engine->takes.state(), Takes::State::armed);

    render (400); // the take begins on bar 2
    EXPECT_EQ (engine->takes.state(), Takes::State::recording);
    endTake();
    EXPECT_EQ (filesIn (folder).joinIntoString (", "), "01 POS.wav, MAIN OUT (THE WHOLE MIX).wav");
    EXPECT_EQ (lines[lines.size() - 1], "TAKE  |  2.0 BARS  |  T  |  IN MY TAKES (THE RIG MENU)");
    expectPositions (folder, 192000, 96000);
}

// What changes during a take that records: the stems of the fields that go end there, fields
// that come get none, and the closing line says so whenever the stems hold less than the main out.
TEST_F (TakeFiles, ATakeWhoseStemsHoldLessThanItsMainOutSaysSo)
{
    struct Way
    {
        const char* name;
        std::function<void (const juce::String& uid)> change;
        const char* said;
    };
    const std::vector<Way> ways {
        { "A RIG OPENED",
          [this] (const juce::String&) { engine->loadRig (rigOf ("SECOND", { "ZUNO MONO" }), "RIG SECOND"); },
          "THE STEMS END AT THE RIG CHANGE" },
        { "A LOAD UNDONE", [this] (const juce::String&) { ASSERT_TRUE (engine->undo.undo()); },
          "THE STEMS END AT THE RIG CHANGE" },
        { "A PRODUCT REPLACED",
          [this] (const juce::String& uid) { field (uid).setProperty (keys::product, "ZUNO MONO", nullptr); },
          "STEMS THAT END EARLY: 01 POS" },
        { "A FIELD REMOVED", [this] (const juce::String& uid) { engine->removeField (uid); },
          "STEMS THAT END EARLY: 01 POS" },
        { "A FIELD ADDED",
          [this] (const juce::String&) {
              const auto uid = addField ("ZUNO AC/DC", instrumentKind);
              addGate (audioKind, "field:" + uid, mainOut);
          },
          "NOT IN THE STEMS: AC/DC (ADDED DURING THE TAKE)" },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        engine = std::make_unique<Engine> (maker, hub);
        engine->onStatus = [this] (const juce::String& line) { lines.add (line); };
        lines.clear();
        prepare();
        engine->loadRig (rigOf ("EMPTY", {}), "RIG EMPTY");
        engine->loadRig (rigOf ("FIRST", { "ZUNO POS" }), "RIG FIRST");
        settle();
        const auto uid = engine->rig.getChildWithName (keys::FIELDS).getChild (0)[keys::uid].toString();

        const auto folder = takeFolder (way.name);
        engine->takes.start (folder);
        engine->clock.togglePlay();
        render (200);
        way.change (uid);
        render (200);
        endTake();

        EXPECT_EQ (lines[lines.size() - 1], "TAKE  |  3.0 BARS  |  " + juce::String (way.name) + "  |  "
                                                + juce::String (way.said) + "  |  IN MY TAKES (THE RIG MENU)");
        EXPECT_EQ (filesIn (folder).joinIntoString (", "), "01 POS.wav, MAIN OUT (THE WHOLE MIX).wav");
        const auto stem = readWav (folder.getChildFile ("01 POS.wav"));
        if (juce::String (way.name) == "A FIELD ADDED")
        {
            EXPECT_EQ (stem.frames(), 288000);
        }
        else
        {
            // A field that goes while the rig plays fades out over 20 ms first: its stem ends
            // with that fade.
            EXPECT_GE (stem.frames(), 200 * 512);
            EXPECT_LT (stem.frames(), 200 * 512 + 4800);
        }
    }
}

// The bars a take holds are counted at the tempo each of its parts was played at.
TEST_F (TakeFiles, ATempoChangedDuringTheTakeCountsTheBeatsItHolds)
{
    prepare (48000.0, 500);
    counterToMain();
    const auto folder = takeFolder ("T");
    engine->takes.start (folder);
    engine->clock.togglePlay();
    render (192); // a bar at 120
    ASSERT_NEAR (engine->clock.position.load(), 4.0, 1e-9);
    engine->setTempo (100.0);
    renderUntilBeat (9.0, 500);
    endTake (500); // on beat 12

    EXPECT_EQ (lines[1], "TAKE  |  3.0 BARS  |  T  |  IN MY TAKES (THE RIG MENU)");
    expectPositions (folder, 96000 + 8 * 28800, 0);
}

// REC arms a take on one rig and another rig comes in before it begins: the take is named after
// the rig that plays it and the time it begins, not the rig and time REC found.
TEST_F (TakeFiles, ATakeIsNamedAfterTheRigThatPlaysAndTheTimeItBegins)
{
    prepare();
    engine->loadRig (rigOf ("FIRST", { "ZUNO POS" }), "RIG FIRST");
    settle();
    engine->takes.press();
    const juce::File armed (engine->takes.currentFolder());
    ASSERT_TRUE (armed.getFileName().startsWith ("FIRST ")) << armed.getFileName();
    engine->loadRig (rigOf ("SECOND", { "ZUNO MONO" }), "RIG SECOND");
    settle();

    // The take begins in a later second than REC was pressed in.
    const auto format = "%Y-%m-%d %H.%M.%S";
    const auto pressedIn = armed.getFileName().fromFirstOccurrenceOf (" ", false, false);
    while (juce::Time::getCurrentTime().formatted (format) == pressedIn)
        juce::Thread::sleep (5);
    const auto before = juce::Time::getCurrentTime().formatted (format);
    engine->clock.togglePlay();
    render();
    const auto after = juce::Time::getCurrentTime().formatted (format);
    ASSERT_EQ (engine->takes.state(), Takes::State::recording);
    render (100);
    endTake();

    const juce::File taken (engine->takes.lastFolder());
    EXPECT_TRUE (taken.getFileName() == "SECOND " + before || taken.getFileName() == "SECOND " + after)
        << taken.getFileName();
    EXPECT_TRUE (taken.isDirectory());
    EXPECT_FALSE (armed.exists());
    EXPECT_EQ (filesIn (taken).joinIntoString (", "), "01 MONO.wav, MAIN OUT (THE WHOLE MIX).wav");
    EXPECT_TRUE (lines[lines.size() - 1].contains ("  |  " + taken.getFileName() + "  |  ")) << lines[lines.size() - 1];
}
