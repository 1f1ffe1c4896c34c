#include "app/WindowHarness.h"
#include "model/RigFile.h"
#include "model/RigKeys.h"
#include "model/RigModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The header of the running program: keys, tabs, transport and status line, on screen.
class HeaderWindowTest : public WindowHarness
{
protected:
    static inline const juce::Rectangle<float> statusLine { 200.0f, 49.0f, 780.0f, 13.0f };

    static juce::Rectangle<float> tab (int i) { return { 18.0f + 150.0f * (float) i, 68.0f, 142.0f, 22.0f }; }

    // The brightest pixel of an area: text and lit keys are bright, the page and idle keys dark.
    float brightest (juce::Rectangle<float> designArea) const
    {
        const auto image = picture (designArea);
        float most = 0.0f;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                most = juce::jmax (most, pixels.getPixelColour (x, y).getBrightness());
        return most;
    }

    // How many pixels of an area are warm, as gold is and no grey of the header is, also where
    // thin gold text at half size blends into the dark behind it.
    int warmPixels (juce::Rectangle<float> designArea) const
    {
        const auto image = picture (designArea);
        int count = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                count += (int) c.getRed() - (int) c.getBlue() > 40 ? 1 : 0;
            }
        return count;
    }

    // How much of an area is lit like a key that is on (its face is the main text colour).
    float litShare (juce::Rectangle<float> designArea) const
    {
        const auto image = picture (designArea);
        int lit = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += pixels.getPixelColour (x, y).getBrightness() > 0.6f ? 1 : 0;
        return (float) lit / (float) juce::jmax (1, image.getWidth() * image.getHeight());
    }
};

// Big enough for the window at 175 %.
class HeaderAtEverySize : public HeaderWindowTest
{
protected:
    juce::Point<int> displaySize() const override { return { 2200, 1400 }; }
};

TEST_F (HeaderAtEverySize, PicturesToLookAtInBothSkinsAtHalfFullAndSevenQuarters)
{
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        store ("skin", skin);
        store ("scale", 1.0);
        ASSERT_TRUE (start());
        for (const auto percent : { 50, 100, 175 })
        {
            ASSERT_TRUE (showAtPercent (percent));
            ASSERT_TRUE (waitUntil ([&] { return painted (statusLine) && brightest (tab (0)) > 0.6f; }));
            screenshot ("skin" + juce::String (skin) + "-" + juce::String (percent));
        }
        EXPECT_EQ (stop().exitCode, 0);
    }
}

// The tempo's number is gold while the rig follows an outside clock. THE RIG'S OWN CLOCK, clicked
// in the river far from the header, turns it back at once, and undoing that turns it gold again.
// Pictures of both in both skins at half, full and seven-quarter size.
TEST_F (HeaderAtEverySize, TheTempoShowsAtOnceWhetherAClockIsFollowed)
{
    const juce::Point<float> ownClock { 548.0f, 668.0f }; // the river's key
    // Page at the design's far corner: a window grown to a size has painted all of itself.
    const juce::Rectangle<float> lastCorner { 1168.0f, 708.0f, 8.0f, 8.0f };
    for (const auto skin : { 1, 0 })
    {
        SCOPED_TRACE (skin);
        // The tempo's number, right of where the field begins (x 653, or 529 in the narrower logo).
        const juce::Rectangle<float> number { skin == 1 ? 657.0f : 533.0f, 18.0f, 60.0f, 22.0f };
        auto rig = makeRig ("NIGHT SHIFT");
        rig.setProperty (keys::follow, "Launch Control XL 3 MIDI 1", nullptr);
        ASSERT_TRUE (RigFile::write (rig, lastRigFile()));
        store ("skin", skin);
        store ("scale", 1.0);
        ASSERT_TRUE (start());
        key ("ctrl+3");
        for (const auto percent : { 50, 100, 175 })
        {
            const auto name = "skin" + juce::String (skin) + "-" + juce::String (percent) + "-";
            SCOPED_TRACE (name);
            ASSERT_TRUE (showAtPercent (percent));
            ASSERT_TRUE (waitUntil ([&] { return painted (lastCorner) && warmPixels (number) > 3; }))
                << "the followed tempo is not gold";
            screenshot (name + "following");
            click (ownClock);
            EXPECT_TRUE (waitUntil ([&] { return warmPixels (number) == 0; }, 5000))
                << "the rig's own tempo stayed gold";
            screenshot (name + "own-clock");
            key ("ctrl+z");
            EXPECT_TRUE (waitUntil ([&] { return warmPixels (number) > 3; }, 5000)) << "followed again, it is not gold";
        }
        EXPECT_EQ (stop().exitCode, 0);
    }
}

TEST_F (HeaderWindowTest, TheKeyboardShowsTheViews)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return litShare (tab (0)) > 0.5f; }));
    for (const auto& [keys, view] : { std::pair { "ctrl+2", 1 }, std::pair { "ctrl+shift+3", 2 },
                                      std::pair { "ctrl+4", 3 }, std::pair { "ctrl+1", 0 } })
    {
        key (keys);
        EXPECT_TRUE (waitUntil ([&, v = view] { return litShare (tab (v)) > 0.5f; })) << keys;
        for (int other = 0; other < 4; ++other)
        {
            if (other != view)
            {
                EXPECT_LT (litShare (tab (other)), 0.2f) << keys << " lit tab " << other;
            }
        }
    }
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (HeaderWindowTest, SpacePlaysThroughTheSoundServerAndTheBarCounterMoves)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));

    // Where the counter is depends on the logo's width: take the whole band right of the keys.
    const juce::Rectangle<float> counter { 700.0f, 16.0f, 232.0f, 24.0f };
    key ("space");
    const auto first = picture (counter);
    EXPECT_TRUE (waitUntil ([&] { return ! samePicture (picture (counter), first); })) << "the counter stood still";

    key ("space");
    juce::Image stopped;
    EXPECT_TRUE (waitUntil ([&] {
        const auto a = picture (counter);
        juce::Thread::sleep (600);
        stopped = picture (counter);
        return samePicture (a, stopped);
    })) << "the counter kept moving";

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_FALSE (result.err.contains ("NO AUDIO DEVICE")) << result.err;
}

TEST_F (HeaderWindowTest, WithoutSoundItSaysSoAndTheLineGoesAfterSixSeconds)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitForStatus ("AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND"));
    const auto shown = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (waitUntil ([&] { return brightest (statusLine) > 0.6f; }));
    EXPECT_TRUE (waitUntil ([&] { return brightest (statusLine) < 0.5f; }, 20000)) << "the line stayed";
    EXPECT_GE (juce::Time::getMillisecondCounter() - shown, 5500u);
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (HeaderWindowTest, LosingTheDisplaySavesTheSessionAndEndsWithoutACrash)
{
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));
    display.reset(); // the X server ends under the window

    ASSERT_NE (program, nullptr);
    const auto result = awaitEnd();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (lastRig()[keys::name].toString(), "AGUA PRIMERA");
    EXPECT_TRUE (settingsFile().existsAsFile());
}
TEST_F (HeaderWindowTest, LosingTheDisplayFinishesTheTakeThatRecords)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));

    ASSERT_GT (armRec(), 0.0f) << statusLines().joinIntoString ("\n");
    key ("space"); // PLAY: the take starts on bar 1
    juce::Thread::sleep (2500);
    display.reset(); // the X server ends under the window

    ASSERT_NE (program, nullptr);
    const auto result = awaitEnd();
    EXPECT_EQ (result.exitCode, 0) << result.err;

    // The take was finished before the program ended: every file is whole, its header counting
    // every frame it holds.
    const auto takes = home->home().getChildFile ("Music/Hylex/ZUNO BRENOLA/Takes");
    const auto folders = takes.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    const auto files = folders[0].findChildFiles (juce::File::findFiles, false, "*.wav");
    EXPECT_EQ (files.size(), 3); // two stems and the whole mix
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 48000);
        EXPECT_EQ (file.getSize() - reader->lengthInSamples * 6, 104); // the header and nothing unclaimed
    }
}

// REC armed, then the same rig handed over by a later start of the program, then PLAY: the rig
// that came in plays when the take begins, and every stem is as long as the whole mix.
TEST_F (HeaderWindowTest, ARigHandedOverWhileRecIsArmedHasEveryStem)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));
    ASSERT_EQ (stop().exitCode, 0);
    const auto rigFile = work.getChildFile ("Agua.brenola");
    ASSERT_TRUE (lastRigFile().copyFileTo (rigFile));

    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));
    const auto recAt = armRec();
    ASSERT_GT (recAt, 0.0f) << statusLines().joinIntoString ("\n");
    EXPECT_EQ (runToEnd ({ rigFile.getFullPathName() }).exitCode, 0);
    ASSERT_TRUE (waitForStatus ("RIG  |  AGUA  |  OPENED")) << statusLines().joinIntoString ("\n");

    key ("space"); // PLAY: the take starts on bar 1
    juce::Thread::sleep (2500);
    click ({ recAt, 29.0f }); // the take ends on the next bar line
    ASSERT_TRUE (waitForStatus ("TAKE  |  ")) << statusLines().joinIntoString ("\n");
    const auto said = statusLines().joinIntoString ("\n");
    EXPECT_TRUE (said.fromLastOccurrenceOf ("TAKE  |  ", true, false).endsWith ("  |  IN MY TAKES (THE RIG MENU)"))
        << said;
    EXPECT_FALSE (said.contains ("STEMS")) << said;

    const auto takes = home->home().getChildFile ("Music/Hylex/ZUNO BRENOLA/Takes");
    const auto folders = takes.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    const auto files = folders[0].findChildFiles (juce::File::findFiles, false, "*.wav");
    EXPECT_EQ (files.size(), 3); // two stems and the whole mix
    juce::int64 length = -1;
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 48000);
        if (length < 0)
            length = reader->lengthInSamples;
        EXPECT_EQ (reader->lengthInSamples, length);
    }
    EXPECT_EQ (stop().exitCode, 0);
}

TEST_F (HeaderWindowTest, AsAJackClientItCarriesItsOwnNameAndAnOutsideRecorderHearsIt)
{
    ASSERT_TRUE (startSound());
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));

    // A patchbay lists the program by its name.
    auto jack = runSetting (false);
    jack.program = juce::File ("/usr/bin/jack_lsp");
    juce::String ports;
    EXPECT_TRUE (waitUntil ([&] {
        ports = ProgramRun::run (jack, {}).out;
        return ports.contains ("ZUNO BRENOLA:out_1") && ports.contains ("ZUNO BRENOLA:out_2");
    })) << ports;
    EXPECT_FALSE (ports.contains ("JUCEJack")) << ports;

    // A recorder on its two outputs hears the rig while it plays (the counter moves once it does).
    const juce::Rectangle<float> counter { 700.0f, 16.0f, 232.0f, 24.0f };
    const auto still = picture (counter);
    key ("space");
    ASSERT_TRUE (waitUntil ([&] { return ! samePicture (picture (counter), still); })) << "it did not play";
    const auto wav = work.getChildFile ("heard.wav");
    jack.program = juce::File ("/usr/bin/jack_rec");
    const auto recorded =
        ProgramRun::run (jack, { "-f", wav.getFullPathName(), "-d", "3", "ZUNO BRENOLA:out_1", "ZUNO BRENOLA:out_2" });
    ASSERT_TRUE (wav.existsAsFile()) << recorded.err;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GT (reader->lengthInSamples, 48000);
    juce::Range<float> ranges[2];
    reader->readMaxLevels (0, reader->lengthInSamples, ranges, 2);
    for (const auto& r : ranges)
        EXPECT_GT (juce::jmax (-r.getStart(), r.getEnd()), 0.01f) << "silence on the outputs";

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
}
TEST_F (HeaderWindowTest, TheHeaderAfterEachSkinSwitchWithADockOpenAndWhileFollowingAClock)
{
    auto rig = makeRig ("NIGHT SHIFT");
    rig.setProperty (keys::follow, "Launch Control XL 3 MIDI 1", nullptr);
    ASSERT_TRUE (RigFile::write (rig, lastRigFile()));
    store ("skin", 1);
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([&] { return painted (statusLine); }));

    // The gold line under the counter (which begins at x 763 or 887 by the skin) reaches well
    // to the right of where the counter begins in either skin.
    const juce::Rectangle<float> followingRow { 890.0f, 50.0f, 70.0f, 11.0f };
    const juce::Rectangle<float> keys { 0.0f, 0.0f, 900.0f, 44.0f }; // from the logo to REC
    auto shows = [&] (const juce::Rectangle<float>& area) {
        const auto image = picture (area);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += pixels.getPixelColour (x, y).getBrightness() > 0.45f ? 1 : 0;
        return lit > 20;
    };
    EXPECT_TRUE (waitUntil ([&] { return shows (followingRow); })) << "the port is not shown";
    const auto first = restingPicture (keys);
    screenshot ("brenola-following");

    for (const auto& [choice, skin] : { std::pair { "Down Down Return", "0" }, std::pair { "Down Return", "1" } })
    {
        click ({ 1144.0f, 29.0f });
        const auto menu = windowNamed ("menu");
        ASSERT_TRUE (menu.isNotEmpty());
        keyInto (menu, choice);
        ASSERT_TRUE (waitUntil ([&, s = skin] { return stored ("skin") == s; }));
        juce::Thread::sleep (300);
        screenshot (juce::String ("switched-to-skin-") + skin);
        EXPECT_TRUE (shows (followingRow)) << skin;

        click ({ 952.0f, 29.0f }); // RANDOM
        juce::Thread::sleep (500);
        screenshot (juce::String ("dock-in-skin-") + skin);
        key ("Escape");
        juce::Thread::sleep (300);
    }
    // Back in the skin it started in, the keys are where they were at the start.
    EXPECT_TRUE (samePicture (restingPicture (keys), first));
    EXPECT_EQ (stop().exitCode, 0);
}
} // namespace
