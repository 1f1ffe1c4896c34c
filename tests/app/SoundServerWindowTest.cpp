#include "app/WindowHarness.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace zuno::brenola;
using namespace zuno::brenola::test;

namespace
{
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
