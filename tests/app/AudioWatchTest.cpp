#include "app/AudioWatch.h"
#include "app/RigPlayer.h"
#include "engine/Engine.h"
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeMaker.h"
#include "fakes/FakePortHub.h"
#include "support/MessagePump.h"
#include "ui/views/RiverView.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// A fake device whose end, like a JACK server's thread, goes on a while after it has told its
// callback that it stopped and closed: whether the device was deleted meanwhile is counted.
class LingeringDevice : public FakeAudioDevice
{
public:
    using FakeAudioDevice::FakeAudioDevice;
    ~LingeringDevice() override
    {
        if (*lingering)
            ++deletedWhileLingering;
    }

    // Ends of itself, then stays in its end for lingerMs.
    void endAndLinger (int lingerMs)
    {
        auto flag = lingering; // its own, so that a device deleted meanwhile is never touched
        *flag = true;
        endOfItself();
        juce::Thread::sleep (lingerMs);
        *flag = false;
    }

    static inline std::atomic<int> deletedWhileLingering { 0 };

private:
    std::shared_ptr<std::atomic<bool>> lingering = std::make_shared<std::atomic<bool>> (false);
};

struct LingeringType : FakeAudioDeviceType
{
    using FakeAudioDeviceType::FakeAudioDeviceType;
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto ins = inputName.isNotEmpty() ? 2 : 0;
        const auto outs = outputName.isNotEmpty() ? 2 : 0;
        if (ins == 0 && outs == 0)
            return nullptr;
        return new LingeringDevice (outputName + (ins > 0 && outs > 0 ? " + " : "") + inputName, ins, outs);
    }
};

// The program's audio as it starts: a device manager with the fake type's devices open, the
// player playing the engine, and the watch saying its lines here. The system's list of devices
// is the listing, which every fake type the manager makes reads.
class AudioWatchTest : public ::testing::Test
{
protected:
    struct Devices : juce::AudioDeviceManager
    {
        std::shared_ptr<FakeAudioDeviceType::Listing> listing = std::make_shared<FakeAudioDeviceType::Listing>();
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            types.add (new LingeringType (listing));
        }
    };

    AudioWatchTest()
    {
        devices.addAudioDeviceType (std::make_unique<LingeringType> (devices.listing));
        devices.setCurrentAudioDeviceType ("FAKE", true);
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "OUT";
        setup.inputDeviceName = "IN";
        // Two channels each way by default, as the program asks at its start.
        setup.inputChannels.setRange (0, 2, true);
        setup.outputChannels.setRange (0, 2, true);
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        EXPECT_EQ (devices.setAudioDeviceSetup (setup, false), "");
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        EXPECT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        player.setProcessor (&engine);
        devices.addAudioCallback (&player);
        watch = std::make_unique<AudioWatch> (devices, [this] (const juce::String& line) { said.add (line); });
    }

    ~AudioWatchTest() override
    {
        watch.reset();
        devices.removeAudioCallback (&player);
        player.setProcessor (nullptr);
        devices.closeAudioDevice();
    }

    // The device's server ends: the device hears it on a thread of the server's, which takes
    // slowMs to close it.
    void serverEnds (int slowMs = 0)
    {
        auto* device = dynamic_cast<FakeAudioDevice*> (devices.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        devices.listing->outputs = devices.listing->inputs = false;
        std::thread ending ([device, slowMs] { device->endOfItself (slowMs); });
        if (slowMs == 0)
            ending.join();
        pumpMessages(); // the manager tells its listeners on the message thread
        if (slowMs > 0)
        {
            // The watch looks on while the thread is in the device, and for a while after.
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) (2 * slowMs + 600);
            while (juce::Time::getMillisecondCounter() < until)
            {
                pumpMessages();
                juce::Thread::sleep (10);
            }
            ending.join();
        }
    }

    // The watch's looks while the message thread does other things for longer than a look's
    // period: the look that fell due meanwhile comes first, before anything queued after it.
    static void busyPastALook() { juce::Thread::sleep (AudioWatch::lookEveryMs + 200); }

    // The device's channels chosen in the settings (masks as the settings write them, first
    // channel last).
    void choose (const char* outputs, const char* inputs)
    {
        auto setup = devices.getAudioDeviceSetup();
        setup.outputChannels.parseString (outputs, 2);
        setup.inputChannels.parseString (inputs, 2);
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
        ASSERT_EQ (chosen ("audioDeviceInChans"), inputs);
        ASSERT_TRUE (playing());
    }

    static juce::String mask (const juce::BigInteger& bits) { return bits.toString (2); }

    // The server back, with its outputs and (or not) its inputs.
    void serverBack (bool inputs = true)
    {
        devices.listing->outputs = true;
        devices.listing->inputs = inputs;
    }

    // The watch's next looks, every half second while the device is away.
    void lookAgain()
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) AudioWatch::lookEveryMs + 300;
        while (juce::Time::getMillisecondCounter() < until)
        {
            pumpMessages();
            juce::Thread::sleep (10);
        }
    }

    bool playing() const
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr && device->isPlaying() && engine.audioRuns();
    }

    juce::String chosen (const char* name) const
    {
        const auto xml = devices.createStateXml();
        return xml != nullptr ? xml->getStringAttribute (name) : "(none)";
    }

    FakeMaker maker;
    FakePortHub hub;
    Engine engine { maker, hub };
    RigPlayer player;
    Devices devices;
    std::unique_ptr<AudioWatch> watch;
    juce::StringArray said;
};
} // namespace

// The device ends of itself: the status line says so in the start's words, the device is let go
// of, and once it is listed again it opens as it was, the engine prepared again, and that is said.
TEST_F (AudioWatchTest, ADeviceThatEndsIsSaidAndOpenedAgainWhenItIsBack)
{
    ASSERT_TRUE (playing());
    const auto before = devices.getAudioDeviceSetup();

    serverEnds();
    EXPECT_EQ (said, juce::StringArray ("AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND"));
    EXPECT_FALSE (engine.audioRuns());

    lookAgain();
    lookAgain(); // not listed: nothing opens
    EXPECT_FALSE (playing());

    serverBack();
    lookAgain();
    ASSERT_TRUE (playing());
    const auto after = devices.getAudioDeviceSetup();
    EXPECT_EQ (after.outputDeviceName, before.outputDeviceName);
    EXPECT_EQ (after.inputDeviceName, before.inputDeviceName);
    EXPECT_EQ (after.outputChannels, before.outputChannels);
    EXPECT_EQ (after.inputChannels, before.inputChannels);
    EXPECT_EQ (said, juce::StringArray ({ "AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND",
                                          "AUDIO  |  THE DEVICE IS BACK  |  THE RIG SOUNDS AGAIN" }));
}

// While the device is away the selector keeps showing it, so that whatever is chosen there is a
// choice: "<< none >>" in both boxes holds when the device is back (no error, nothing opened behind
// the user's back), and the device chosen there again opens.
TEST_F (AudioWatchTest, WhatIsChosenInTheSelectorWhileTheDeviceIsAwayHolds)
{
    juce::AudioDeviceSelectorComponent selector (devices, 0, 32, 1, 32, false, false, false, false);
    selector.setBounds (0, 0, 500, 400);
    const auto box = [&selector] (const juce::String& device) {
        juce::ComboBox* found = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& within) {
            for (auto* child : within.getChildren())
            {
                if (auto* b = dynamic_cast<juce::ComboBox*> (child); b != nullptr && b->getItemText (0) == device)
                    found = b;
                find (*child);
            }
        };
        find (selector);
        return found;
    };
    auto* output = box ("OUT");
    auto* input = box ("IN");
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);

    ui::RiverView river (engine, &devices, {}, {});
    serverEnds();
    lookAgain();
    lookAgain();
    EXPECT_FALSE (playing());
    EXPECT_EQ (output->getText(), "OUT");
    EXPECT_EQ (input->getText(), "IN");
    EXPECT_FALSE (river.unheard) << "the device is away, not without outputs";

    output->setSelectedId (-1, juce::sendNotificationSync);
    input->setSelectedId (-1, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_TRUE (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0) << "an error shown";
    EXPECT_EQ (chosen ("audioOutputDeviceName"), "");
    EXPECT_EQ (chosen ("audioInputDeviceName"), "");

    serverBack();
    lookAgain();
    lookAgain();
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (said.size(), 1);

    output->setSelectedId (1, juce::sendNotificationSync);
    lookAgain();
    EXPECT_TRUE (playing());
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "OUT");
}

// A server back with its outputs but without the inputs the settings name: the outputs open, as
// at a start, that the inputs are missing is said, and the settings still name the inputs. Back
// with its inputs, the device is said to be back in full.
TEST_F (AudioWatchTest, ADeviceBackWithoutItsInputsOpensItsOutputsAndSaysTheInputsAreMissing)
{
    serverEnds();
    lookAgain();
    lookAgain();
    serverBack (false);
    lookAgain();
    ASSERT_TRUE (playing());
    EXPECT_EQ (devices.getAudioDeviceSetup().outputDeviceName, "OUT");
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "");
    EXPECT_FALSE (devices.getAudioDeviceSetup().outputChannels.isZero());
    EXPECT_EQ (chosen ("audioInputDeviceName"), "IN");
    EXPECT_EQ (said,
               juce::StringArray (AudioWatch::noDeviceLine, "AUDIO  |  THE DEVICE IS BACK ON ITS OUTPUTS ALONE  |  "
                                                            "ITS INPUTS ARE MISSING: IN  |  NOTHING COMES IN"));

    serverEnds();
    serverBack();
    lookAgain();
    ASSERT_TRUE (playing());
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "IN");
    EXPECT_EQ (said.size(), 4);
    EXPECT_EQ (said[3], AudioWatch::backLine);
}

// A start on a system that lists no device yet (a sound server started after the program): the
// framework opens nothing, and that is said. What the settings choose is looked for from then on,
// as after an end: the device they name, or the program's own default (two channels each way)
// when they name none; once it is listed it opens, the engine plays, and coming back is said.
// "<< none >>" and no channels chosen keep the program without sound.
TEST_F (AudioWatchTest, WhatTheSettingsChooseIsLookedForAfterAStartThatOpenedNothing)
{
    const struct
    {
        const char* name;
        const char* settings;
        bool opens;
    } cases[] = {
        { "no settings", nullptr, true },
        { "the device named",
          R"(<DEVICESETUP deviceType="FAKE" audioOutputDeviceName="OUT" audioInputDeviceName="IN"/>)", true },
        { "the outputs named alone", R"(<DEVICESETUP deviceType="FAKE" audioOutputDeviceName="OUT"/>)", true },
        { "none", R"(<DEVICESETUP deviceType="FAKE" audioOutputDeviceName="" audioInputDeviceName=""/>)", false },
        { "no channels",
          R"(<DEVICESETUP deviceType="FAKE" audioOutputDeviceName="OUT" audioInputDeviceName="IN" )"
          R"(audioDeviceOutChans="0" audioDeviceInChans="0"/>)",
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Devices atStart;
        atStart.listing->outputs = atStart.listing->inputs = false;
        const auto settings = c.settings != nullptr ? juce::parseXML (c.settings) : nullptr;
        atStart.initialise (2, 2, settings.get(), true);
        ASSERT_EQ (atStart.getCurrentAudioDevice(), nullptr);

        Engine started (maker, hub);
        RigPlayer starter;
        starter.setProcessor (&started);
        atStart.addAudioCallback (&starter);
        juce::StringArray saidNow;
        auto watching =
            std::make_unique<AudioWatch> (atStart, [&saidNow] (const juce::String& line) { saidNow.add (line); });
        EXPECT_EQ (saidNow, juce::StringArray (AudioWatch::noDeviceLine));
        lookAgain();

        atStart.listing->outputs = atStart.listing->inputs = true; // the server starts
        lookAgain();
        lookAgain();
        auto* device = atStart.getCurrentAudioDevice();
        if (c.opens)
        {
            ASSERT_NE (device, nullptr);
            EXPECT_TRUE (device->isPlaying());
            EXPECT_TRUE (started.audioRuns());
            EXPECT_EQ (atStart.getAudioDeviceSetup().outputDeviceName, "OUT");
            EXPECT_EQ (mask (atStart.getAudioDeviceSetup().outputChannels), "11");
            EXPECT_EQ (saidNow, juce::StringArray ({ AudioWatch::noDeviceLine, AudioWatch::backLine }));

            // Watched from then on: an end, and a return.
            atStart.listing->outputs = atStart.listing->inputs = false;
            std::thread ending ([device] { dynamic_cast<FakeAudioDevice*> (device)->endOfItself(); });
            ending.join();
            pumpMessages();
            atStart.listing->outputs = atStart.listing->inputs = true;
            lookAgain();
            lookAgain();
            ASSERT_NE (atStart.getCurrentAudioDevice(), nullptr);
            EXPECT_TRUE (atStart.getCurrentAudioDevice()->isPlaying());
            EXPECT_EQ (atStart.getAudioDeviceSetup().outputDeviceName, "OUT");
            EXPECT_EQ (saidNow.size(), 4);
        }
        else
        {
            EXPECT_TRUE (device == nullptr || ! device->isPlaying());
            EXPECT_FALSE (started.audioRuns());
            EXPECT_EQ (saidNow.size(), 1);
        }
        EXPECT_EQ (atStart.createStateXml() == nullptr, c.settings == nullptr) << "the settings were written";

        watching.reset();
        atStart.removeAudioCallback (&starter);
        starter.setProcessor (nullptr);
        atStart.closeAudioDevice();
    }
}

// A server's thread that is slow to close the device: the watch neither takes that for a device
// the user stopped (it opens the device once back) nor lets go of it while the thread is in it.
// A system whose list of devices takes long to read (a sound server's library waiting on the
// system, as one whose shared files are broken does for many seconds): while the device is away,
// the looks hold the program up for a small part of its time, not for most of it.
TEST_F (AudioWatchTest, ASlowLookAtTheDevicesHoldsTheProgramUpForASmallPartOfItsTime)
{
    ASSERT_TRUE (playing());
    serverEnds();
    devices.listing->scanMs = 300;
    lookAgain(); // a first slow look
    const auto scans = devices.listing->scans.load();
    ASSERT_GE (scans, 1);
    // Looking every half second, 300 ms a look, would make four or five looks in these 4 s (1.2 s
    // and more of them held up); after a 300 ms look the next waits 6 s.
    const auto until = juce::Time::getMillisecondCounter() + 4000;
    while (juce::Time::getMillisecondCounter() < until)
    {
        pumpMessages();
        juce::Thread::sleep (10);
    }
    EXPECT_LE (devices.listing->scans.load() - scans, 1);

    // Listed again, the device is found by the next look, and the program sounds again.
    devices.listing->scanMs = 0;
    serverBack();
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! playing() && juce::Time::getMillisecondCounter() < deadline)
    {
        pumpMessages();
        juce::Thread::sleep (10);
    }
    EXPECT_TRUE (playing());
}

TEST_F (AudioWatchTest, ASlowEndIsWaitedFor)
{
    FakeAudioDevice::deletedWhileEnding = 0;
    serverEnds (800);
    EXPECT_EQ (FakeAudioDevice::deletedWhileEnding.load(), 0);
    serverBack();
    lookAgain();
    lookAgain();
    EXPECT_TRUE (playing());
    EXPECT_EQ (FakeAudioDevice::deletedWhileEnding.load(), 0);
}

// The device opened again while a look of the watch's is due (a busy machine, or the framework
// opening it): the look meets a device that runs before the manager's change reaches the watch.
// Coming back is said all the same.
TEST_F (AudioWatchTest, ADeviceBackBeforeTheManagersChangeIsSaidToBeBack)
{
    serverEnds();
    lookAgain();
    serverBack();
    busyPastALook();
    // Opened as the framework or the selector opens it, while the look is queued.
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = "OUT";
    setup.inputDeviceName = "IN";
    setup.outputChannels.setRange (0, 2, true);
    setup.inputChannels.setRange (0, 2, true);
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, false), "");
    lookAgain();
    ASSERT_TRUE (playing());
    EXPECT_EQ (said, juce::StringArray ({ AudioWatch::noDeviceLine, AudioWatch::backLine }));

    // Ends again: it is still watched.
    serverEnds();
    serverBack();
    lookAgain();
    EXPECT_TRUE (playing());
    EXPECT_EQ (said.size(), 4);
}

// The channels chosen in the settings come back with the device, also after a return that found
// its inputs missing and opened its outputs alone.
TEST_F (AudioWatchTest, TheChannelsChosenComeBackAfterAReturnWithoutInputs)
{
    const struct
    {
        const char *outputs, *inputs;
    } cases[] = { { "11", "10" }, { "10", "1" }, { "1", "11" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.outputs) + " / " + c.inputs);
        choose (c.outputs, c.inputs);

        serverEnds();
        serverBack (false);
        lookAgain();
        ASSERT_TRUE (playing());
        EXPECT_EQ (mask (devices.getAudioDeviceSetup().outputChannels), c.outputs);
        EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "");

        serverEnds();
        serverBack();
        lookAgain();
        ASSERT_TRUE (playing());
        EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "IN");
        EXPECT_EQ (mask (devices.getAudioDeviceSetup().outputChannels), c.outputs);
        EXPECT_EQ (mask (devices.getAudioDeviceSetup().inputChannels), c.inputs);
        EXPECT_EQ (chosen ("audioDeviceInChans"), c.inputs);
    }
}

// The device's end goes on after it closed (a JACK server's thread does): the device is not let go
// of while the server is away, however long its end takes, and opens once the server is back.
TEST_F (AudioWatchTest, TheDeviceThatEndedIsKeptUntilTheNextOneOpens)
{
    LingeringDevice::deletedWhileLingering = 0;
    auto* device = dynamic_cast<LingeringDevice*> (devices.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    devices.listing->outputs = devices.listing->inputs = false;
    std::thread ending ([device] { device->endAndLinger (1200); });
    lookAgain();
    lookAgain();
    ending.join();
    EXPECT_EQ (LingeringDevice::deletedWhileLingering.load(), 0);
    EXPECT_EQ (devices.getCurrentAudioDevice(), device) << "its place is held by it";

    serverBack();
    lookAgain();
    EXPECT_TRUE (playing());
}
