#include "app/AudioWatch.h"
#include "app/BusyProcessor.h"
#include "app/WindowHarness.h"
#include "engine/Engine.h"
#include "fakes/FakeMaker.h"
#include "fakes/FakePortHub.h"
#include "ui/look/LookAndFeel.h"
#include "ui/views/RiverView.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <sched.h>
#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A machine busy where the program runs: all of the program's threads (and those it starts later)
// on one processor, with a busy loop of the test's on it beside them, until this goes.
std::unique_ptr<BusyProcessor> busyWhere (int pid)
{
    auto busy = std::make_unique<BusyProcessor> (pid % juce::jmax (1, juce::SystemStats::getNumCpus()));
    busy->share (pid);
    return busy;
}

// The program on a JACK server that changes under it while the rig plays.
class SoundServerWindowTest : public WindowHarness
{
protected:
    // What a JACK tool of the test's server prints.
    juce::String jack (const juce::String& tool, const juce::StringArray& arguments = {}) const
    {
        auto setting = runSetting (false);
        setting.program = juce::File ("/usr/bin/" + tool);
        return ProgramRun::run (setting, arguments).out;
    }

    static inline const juce::Rectangle<float> counter { 700.0f, 16.0f, 232.0f, 24.0f };
    static inline const juce::Point<float> riverAt { 26.0f, 104.0f }; // where the river view lies

    // Whether the program's JACK client is on the server.
    bool onServer() const { return jack ("jack_lsp").contains ("ZUNO BRENOLA:out_1"); }

    // Whether the program's outputs feed the server's playback ports, and its inputs are fed by
    // exactly the capture ports of a mask (as the settings write it, first channel last).
    bool connected (const juce::String& inputs) const
    {
        const auto ports = jack ("jack_lsp", { "-c" });
        auto as = ports.contains ("ZUNO BRENOLA:out_1\n   system:playback_1")
                  && ports.contains ("ZUNO BRENOLA:out_2\n   system:playback_2");
        for (int i = 0; i < 4; ++i)
        {
            const auto feeds = ports.contains ("system:capture_" + juce::String (i + 1) + "\n   ZUNO BRENOLA:in_"
                                               + juce::String (i + 1));
            const auto chosen = i < inputs.length() && inputs[inputs.length() - 1 - i] == '1';
            as = as && feeds == chosen;
        }
        return as;
    }

    int timesSaid (const juce::String& line) const
    {
        int times = 0;
        for (const auto& shown : statusLines())
            times += shown == line ? 1 : 0;
        return times;
    }

    // Where the river's device selector has its output and input boxes: under the device type's
    // box, top first, as the river view lays them out for JACK (with its device open, or none).
    static std::vector<juce::Rectangle<float>> deviceBoxes()
    {
        LookAndFeel look;
        look.makeDefault();
        std::vector<juce::Rectangle<float>> boxes;
        {
            juce::AudioDeviceManager devices;
            devices.initialise (2, 2, nullptr, true);
            devices.setCurrentAudioDeviceType ("JACK", false);
            FakeMaker maker;
            FakePortHub hub;
            Engine engine (maker, hub);
            ui::RiverView view (engine, &devices, {}, {});
            view.setBounds (0, 0, 1128, 592);
            std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
                if (auto* box = dynamic_cast<juce::ComboBox*> (&c); box != nullptr && box->isVisible())
                    boxes.push_back (view.getLocalArea (box, box->getLocalBounds()).toFloat() + riverAt);
                for (auto* child : c.getChildren())
                    find (*child);
            };
            find (*view.selector);
            devices.closeAudioDevice();
        }
        std::sort (boxes.begin(), boxes.end(), [] (auto a, auto b) { return a.getY() < b.getY(); });
        if (boxes.size() < 3)
            return {};
        return { boxes[1], boxes[2] };
    }

    // Chooses the item under the one on show in a box (as a user does with the keys in its menu).
    // A click that opens no menu (the box was being laid out again) is tried again.
    void chooseNext (juce::Rectangle<float> box)
    {
        juce::String menu;
        for (int attempt = 0; attempt < 3 && menu.isEmpty(); ++attempt)
        {
            click (box.getCentre());
            menu = windowNamed ("menu", 5000);
        }
        ASSERT_TRUE (menu.isNotEmpty()) << "no menu";
        juce::Thread::sleep (300); // a menu takes clicks and keys a moment after it opens
        keyInto (menu, "Down Return");
        juce::Thread::sleep (300);
    }

    // The mixer page's master meters, which move only while sound flows through the rig.
    static inline const juce::Rectangle<float> masterMeters { 1116.0f, 222.0f, 26.0f, 444.0f };

    // Whether the rig sounds: PLAY on the mixer page, and the master's meters move (two pictures
    // taken a little apart differ).
    bool sounds()
    {
        key ("ctrl+4");
        if (! waitUntil ([&] { return painted (masterMeters.expanded (20.0f)); }))
            return false;
        key ("space");
        return waitUntil (
            [&] {
                const auto first = picture (masterMeters);
                juce::Thread::sleep (150);
                return ! samePicture (first, picture (masterMeters));
            },
            20000);
    }

    // The lines libjack has printed so far about a server it could not reach.
    int serverNotReached() const
    {
        int lines = 0;
        for (const auto& line : juce::StringArray::fromLines (program->errorSoFar()))
            lines += line.contains ("Cannot connect to server") ? 1 : 0;
        return lines;
    }

    // The program started before its sound server, on a busy core, with the audio settings given
    // (none stored when empty): it says that it has no device, and says it no more than that while
    // it looks for the server. Gives once the server runs.
    void startBeforeTheServer (const juce::String& audio)
    {
        ASSERT_TRUE (startSound()); // the server's name, for the program to look for...
        sound->end();               // ...but none runs as the program starts
        if (audio.isNotEmpty())
            store ("audio", audio);
        ASSERT_TRUE (start());
        loaded = busyWhere (program->processId());
        ASSERT_TRUE (waitForStatus (AudioWatch::noDeviceLine)) << statusLines().joinIntoString ("\n");
        const auto notReached = serverNotReached();
        juce::Thread::sleep (2000); // four looks of the program's
        EXPECT_EQ (serverNotReached(), notReached) << program->errorSoFar();
        EXPECT_FALSE (onServer());
        ASSERT_TRUE (sound->startAgain()) << sound->problem();
    }

    std::unique_ptr<BusyProcessor> loaded; // the program's core, busy from its window on

    void TearDown() override
    {
        loaded.reset();
        WindowHarness::TearDown();
    }

    // The framework's JACK device asserts that the server's notice of its end carries no reason
    // code; a server that ends gives one.
    juce::StringArray allowedAssertions() const override { return { "juce_linux_JackAudio.cpp:549" }; }
};
} // namespace

// A rig that plays and records a take through four inputs and two outputs: the server's block
// size is raised (the framework's player had room for inputs past the outputs for the old size
// only), then the server ends (said on the status line; STOP ends the take, readable), and it
// comes back (the program is on it again and plays).
TEST_F (SoundServerWindowTest, ResizedEndedAndBackUnderATake)
{
    ASSERT_TRUE (startSound (4));
    store ("audio", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                    "audioInputDeviceName=\"system\" audioDeviceInChans=\"1111\"/>");
    ASSERT_TRUE (start());
    const auto onIt = [this] {
        const auto ports = jack ("jack_lsp");
        return ports.contains ("ZUNO BRENOLA:in_4") && ports.contains ("ZUNO BRENOLA:out_2");
    };
    ASSERT_TRUE (waitUntil (onIt)) << jack ("jack_lsp");
    ASSERT_TRUE (waitUntil ([&] { return painted (counter); }));

    ASSERT_GT (armRec(), 0.0f) << statusLines().joinIntoString ("\n");
    key ("space"); // PLAY: the take starts on bar 1
    juce::Thread::sleep (1000);
    jack ("jack_bufsize", { "1024" });
    juce::Thread::sleep (1500);

    sound->end();
    ASSERT_TRUE (waitForStatus ("AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND"))
        << statusLines().joinIntoString ("\n");
    key ("space"); // STOP, with no audio to carry it out
    ASSERT_TRUE (waitForStatus ("TAKE  |  ")) << statusLines().joinIntoString ("\n");
    const auto takes = home->home().getChildFile ("Music/Hylex/ZUNO BRENOLA/Takes");
    const auto folders = takes.findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (folders.size(), 1);
    for (const auto& file : folders[0].findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        SCOPED_TRACE (file.getFileName());
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (file), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 48000);
        EXPECT_EQ (file.getSize() - reader->lengthInSamples * 6, 104); // whole: the header counts every frame
    }

    ASSERT_TRUE (sound->startAgain()) << sound->problem();
    ASSERT_TRUE (waitUntil (onIt)) << jack ("jack_lsp");
    const auto still = picture (counter);
    key ("space");
    EXPECT_TRUE (waitUntil ([&] { return ! samePicture (picture (counter), still); })) << "it did not play";

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_FALSE (result.err.contains ("Sanitizer")) << result.err;
}

// The server ends while the rig plays: THE RIVER keeps showing the device, and "<< none >>" chosen
// there for the output and the input holds: the server back, the program stays off it, and its
// settings keep the choice.
TEST_F (SoundServerWindowTest, NoneChosenInTheRiverWhileTheServerIsAwayHolds)
{
    ASSERT_TRUE (startSound());
    store ("audio", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                    "audioInputDeviceName=\"system\"/>");
    const auto boxes = deviceBoxes();
    ASSERT_EQ (boxes.size(), 2u);
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([this] { return onServer(); })) << jack ("jack_lsp");
    key ("ctrl+3");

    sound->end();
    ASSERT_TRUE (waitForStatus ("AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND"))
        << statusLines().joinIntoString ("\n");
    juce::Thread::sleep (3000); // the device that ended let go of, its place held in THE RIVER
    screenshot ("away");
    chooseNext (boxes[0]);
    chooseNext (boxes[1]);
    screenshot ("none chosen");

    ASSERT_TRUE (sound->startAgain()) << sound->problem();
    juce::Thread::sleep (3000); // six looks of the program's
    EXPECT_FALSE (onServer()) << jack ("jack_lsp");
    EXPECT_FALSE (statusLines().contains ("AUDIO  |  THE DEVICE IS BACK  |  THE RIG SOUNDS AGAIN"));

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    const auto audio = juce::parseXML (stored ("audio"));
    ASSERT_NE (audio, nullptr) << stored ("audio");
    EXPECT_EQ (audio->getStringAttribute ("audioOutputDeviceName"), "");
    EXPECT_EQ (audio->getStringAttribute ("audioInputDeviceName"), "");
}

// A start before the sound server, on a busy core, with each kind of audio settings. With none
// (the program's own default applies) or with the device named, the program is on the server
// within seconds once it runs, says that it is back, and sounds; what it opened by itself is not
// written as a choice. With "<< none >>" or no channels chosen it stays off, and says nothing of
// a return.
TEST_F (SoundServerWindowTest, AStartBeforeTheServerGoesOnWhatTheSettingsChooseOnceItRuns)
{
    const struct
    {
        const char* name;
        juce::String audio;
        juce::String inputs; // those the program is on once the server runs; empty: it stays off
    } cases[] = {
        { "no settings", {}, "11" }, // first: the home is fresh
        { "the device named",
          "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" "
          "audioDeviceInChans=\"10\"/>",
          "10" },
        { "none", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"\" audioInputDeviceName=\"\"/>", {} },
        { "no channels",
          "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" "
          "audioDeviceOutChans=\"0\" audioDeviceInChans=\"0\"/>",
          {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startBeforeTheServer (c.audio);
        ASSERT_FALSE (HasFatalFailure());
        if (c.inputs.isNotEmpty())
        {
            EXPECT_TRUE (waitUntil ([&] { return connected (c.inputs); }, 10000)) << jack ("jack_lsp", { "-c" });
            EXPECT_TRUE (waitUntil ([&] { return timesSaid (AudioWatch::backLine) == 1; }, 5000))
                << statusLines().joinIntoString ("\n");
            EXPECT_TRUE (sounds()) << "the master's meters stood still";
        }
        else
        {
            juce::Thread::sleep (3000); // six looks of the program's
            EXPECT_FALSE (onServer()) << jack ("jack_lsp");
            EXPECT_EQ (timesSaid (AudioWatch::backLine), 0) << statusLines().joinIntoString ("\n");
        }
        loaded.reset();
        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        // The settings keep what they chose, and no more.
        const auto kept = juce::parseXML (stored ("audio"));
        if (c.audio.isEmpty())
            EXPECT_EQ (kept, nullptr) << stored ("audio");
        else
            EXPECT_TRUE (kept != nullptr && kept->isEquivalentTo (juce::parseXML (c.audio).get(), true))
                << stored ("audio");
        sound->end();
    }
}

// The server comes back without the inputs the settings name: the outputs open, as at a start,
// coming back on the outputs alone is said with the inputs that are missing (the line that there
// is no device does not stay), and the rig plays; the settings still name the inputs. Back with
// its inputs, the program is on them again, and says it is back in full.
TEST_F (SoundServerWindowTest, AServerBackWithoutInputsOpensTheOutputsAndSaysSo)
{
    ASSERT_TRUE (startSound());
    store ("audio", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                    "audioInputDeviceName=\"system\"/>");
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([this] { return onServer(); })) << jack ("jack_lsp");
    ASSERT_TRUE (waitUntil ([&] { return painted (counter); }));

    sound->end();
    ASSERT_TRUE (waitForStatus ("AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND"))
        << statusLines().joinIntoString ("\n");
    ASSERT_TRUE (sound->startAgain (0)) << sound->problem();
    EXPECT_TRUE (waitUntil (
        [this] { return jack ("jack_lsp", { "-c" }).contains ("ZUNO BRENOLA:out_1\n   system:playback_1"); }, 10000))
        << jack ("jack_lsp", { "-c" });
    EXPECT_TRUE (
        waitForStatus ("AUDIO  |  THE DEVICE IS BACK ON ITS OUTPUTS ALONE  |  ITS INPUTS ARE MISSING: SYSTEM", 5000))
        << statusLines().joinIntoString ("\n");
    EXPECT_EQ (timesSaid (AudioWatch::backLine), 0) << statusLines().joinIntoString ("\n");

    const auto still = picture (counter);
    key ("space");
    EXPECT_TRUE (waitUntil ([&] { return ! samePicture (picture (counter), still); })) << "it did not play";

    sound->end();
    ASSERT_TRUE (sound->startAgain (2)) << sound->problem();
    EXPECT_TRUE (waitUntil ([this] { return connected ("11"); }, 15000)) << jack ("jack_lsp", { "-c" });
    EXPECT_TRUE (waitUntil ([&] { return timesSaid (AudioWatch::backLine) == 1; }, 5000))
        << statusLines().joinIntoString ("\n");

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (stored ("audio").contains ("audioInputDeviceName=\"system\"")) << stored ("audio");
}

// The server ended again and again, each way it can end (asked to, killed, crashed), while the
// program shares its core with a busy loop: each time the line that there is no device comes, and
// once the server is back the program is on it again, sounding, and says so.
TEST_F (SoundServerWindowTest, TheServerEndedAnyWayOnABusyCoreIsSaidToBeBackEachTime)
{
    // A measurement may ask for more rounds of each signal than the suite runs.
    const auto rounds =
        juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("ZUNO_SERVER_END_ROUNDS", "3").getIntValue());
    ASSERT_TRUE (startSound());
    store ("audio", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                    "audioInputDeviceName=\"system\"/>");
    ASSERT_TRUE (start());
    ASSERT_TRUE (waitUntil ([this] { return connected ("11"); })) << jack ("jack_lsp", { "-c" });
    ASSERT_TRUE (waitUntil ([&] { return painted (counter); }));
    const auto busy = busyWhere (program->processId());

    int ends = 0;
    for (const auto signal : { SIGTERM, SIGKILL, SIGSEGV })
        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE ("signal " + juce::String (signal) + ", round " + juce::String (round + 1));
            sound->end (signal);
            ++ends;
            ASSERT_TRUE (waitUntil ([&] { return timesSaid (AudioWatch::noDeviceLine) == ends; }, 15000))
                << statusLines().joinIntoString ("\n");
            ASSERT_TRUE (sound->startAgain()) << sound->problem();
            EXPECT_TRUE (waitUntil ([this] { return connected ("11"); }, 15000)) << jack ("jack_lsp", { "-c" });
            EXPECT_TRUE (waitUntil ([&] { return timesSaid (AudioWatch::backLine) == ends; }, 5000))
                << statusLines().joinIntoString ("\n");
        }
    std::cout << "[ SERVER   ] ended " << ends << " times, said back " << timesSaid (AudioWatch::backLine)
              << " times\n";
    const auto still = picture (counter);
    key ("space");
    EXPECT_TRUE (waitUntil ([&] { return ! samePicture (picture (counter), still); })) << "it did not play";

    const auto result = stop();
    EXPECT_EQ (result.exitCode, 0) << result.err;
}

// The settings name inputs 3-4 (and 1-4) of four: the server comes back without capture ports
// (the outputs open alone), then with its four: the inputs chosen feed the river again, and the
// settings still name them.
TEST_F (SoundServerWindowTest, TheInputsChosenFeedTheRiverAgainAfterAReturnWithoutThem)
{
    ASSERT_TRUE (startSound (4));
    for (const juce::String inputs : { "1100", "1111" })
    {
        SCOPED_TRACE ("inputs " + inputs);
        store ("audio", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                        "audioInputDeviceName=\"system\" audioDeviceInChans=\""
                            + inputs + "\"/>");
        ASSERT_TRUE (start());
        ASSERT_TRUE (waitUntil ([&] { return connected (inputs); })) << jack ("jack_lsp", { "-c" });

        sound->end();
        ASSERT_TRUE (waitForStatus (AudioWatch::noDeviceLine)) << statusLines().joinIntoString ("\n");
        ASSERT_TRUE (sound->startAgain (0)) << sound->problem();
        EXPECT_TRUE (waitUntil ([this] { return connected ("0"); }, 15000)) << jack ("jack_lsp", { "-c" });

        sound->end();
        ASSERT_TRUE (sound->startAgain (4)) << sound->problem();
        EXPECT_TRUE (waitUntil ([&] { return connected (inputs); }, 15000)) << jack ("jack_lsp", { "-c" });

        const auto result = stop();
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (stored ("audio").contains ("audioDeviceInChans=\"" + inputs + "\"")) << stored ("audio");
    }
}
