#include "app/AudioWatch.h"
#include "app/RigPlayer.h"
#include "engine/Engine.h"
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeMaker.h"
#include "fakes/FakePortHub.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <thread>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
// The program's audio as it starts: a device manager with the fake type's devices open, the
// player playing the engine, and the watch saying its lines here.
class AudioWatchTest : public ::testing::Test
{
protected:
    AudioWatchTest()
    {
        auto owned = std::make_unique<FakeAudioDeviceType>();
        type = owned.get();
        devices.addAudioDeviceType (std::move (owned));
        devices.setCurrentAudioDeviceType ("FAKE", true);
        auto setup = devices.getAudioDeviceSetup();
        setup.outputDeviceName = "OUT";
        setup.inputDeviceName = "IN";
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

    // The device's server ends: the device hears it on a thread of the server's.
    void serverEnds()
    {
        auto* device = dynamic_cast<FakeAudioDevice*> (devices.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        std::thread ([device] { device->endOfItself(); }).join();
        pumpMessages(); // the manager tells its listeners on the message thread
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

    FakeMaker maker;
    FakePortHub hub;
    Engine engine { maker, hub };
    RigPlayer player;
    juce::AudioDeviceManager devices;
    FakeAudioDeviceType* type = nullptr;
    std::unique_ptr<AudioWatch> watch;
    juce::StringArray said;
};
} // namespace

// The device ends of itself: the status line says so in the start's words, the device is let go
// of, and once it is listed again it opens as it was, the engine prepared again.
TEST_F (AudioWatchTest, ADeviceThatEndsIsSaidAndOpenedAgainWhenItIsBack)
{
    ASSERT_TRUE (playing());
    const auto before = devices.getAudioDeviceSetup();

    type->listed = false;
    serverEnds();
    EXPECT_EQ (said, juce::StringArray ("AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND"));
    EXPECT_FALSE (engine.audioRuns());

    lookAgain();
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    lookAgain(); // not listed: nothing opens
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

    type->listed = true;
    lookAgain();
    ASSERT_TRUE (playing());
    const auto after = devices.getAudioDeviceSetup();
    EXPECT_EQ (after.outputDeviceName, before.outputDeviceName);
    EXPECT_EQ (after.inputDeviceName, before.inputDeviceName);
    EXPECT_EQ (after.outputChannels, before.outputChannels);
    EXPECT_EQ (after.inputChannels, before.inputChannels);
    EXPECT_EQ (said.size(), 1); // coming back says nothing more
}

// The device selector shows no device once it has ended (the framework takes a choice of the
// device it holds for no change), and choosing the device there opens it. A device set to none
// while away is not opened again behind the user's back.
TEST_F (AudioWatchTest, TheSelectorShowsNoneAndOpensTheDeviceChosenThere)
{
    juce::AudioDeviceSelectorComponent selector (devices, 0, 32, 1, 32, false, false, false, false);
    selector.setBounds (0, 0, 500, 400);
    juce::ComboBox* output = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& within) {
        for (auto* child : within.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child);
                box != nullptr && output == nullptr && box->getItemText (0) == "OUT")
                output = box;
            find (*child);
        }
    };
    find (selector);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getText(), "OUT");

    type->listed = false;
    serverEnds();
    lookAgain();
    EXPECT_EQ (output->getText(), "<< none >>");

    auto none = devices.getAudioDeviceSetup();
    none.outputDeviceName = none.inputDeviceName = {};
    ASSERT_EQ (devices.setAudioDeviceSetup (none, true), "");
    type->listed = true;
    devices.sendChangeMessage(); // the selector lists the device again
    lookAgain();
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

    output->setSelectedId (1, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_TRUE (playing());
}
