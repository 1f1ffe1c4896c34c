#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace zuno::brenola
{
// Keeps the program on its audio device. A device that stops without being asked to (its sound
// server ended) is said on the status line, in the words of a start without sound. The device
// that ended stays the manager's device, holding its place in the device selector with no
// channels (so it opens nothing): whatever is chosen there while the device is away ("<< none >>"
// included) is a choice the framework records in the settings. The device the settings name is
// opened again as soon as its type lists it, with the channels, rate and block size they name
// (its outputs alone when only its inputs are missing, as a start would, and that is said), much
// as a MIDI port that comes back is opened again; whenever the device chosen runs again, coming
// back is said too.
//
// A start that opened nothing is away from the start, as after an end: a sound server started
// after the program, or too slow to answer it on a busy machine, is looked for. What is looked
// for is the device the settings name, or, when they name none, the program's own default: the
// default device of the first type that lists one, two channels each way. Only "<< none >>" or no
// channels chosen keeps the program without sound.
//
// A device that ends of itself is closed by a thread of its own (its sound server's), which goes
// on in it after the manager hears that it stopped. The watch never asks that device whether it
// is open and never lets go of it itself before the next device opens: the only time the watch
// frees it is the close just before the next device is made, once the server that ended has
// been replaced by one that lists the device again.
//
// Message thread only.
class AudioWatch : private juce::ChangeListener, private juce::Timer
{
public:
    static constexpr const char* noDeviceLine = "AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND";
    static constexpr const char* backLine = "AUDIO  |  THE DEVICE IS BACK  |  THE RIG SOUNDS AGAIN";

    // Back on its outputs alone: the input device chosen is not there (yet). The full line above
    // is said once the device comes back with it.
    static juce::String backWithoutInputsLine (const juce::String& inputDevice);

    // How often the device's list is read again while the device is away. A look that takes long
    // (over slowLookMs: a sound server's library that waits on the system) is followed by a wait
    // of waitsPerLook times its length, so that looking never holds the program up for more than
    // a small part of its time.
    static constexpr int lookEveryMs = 500;
    static constexpr int slowLookMs = 100;
    static constexpr int waitsPerLook = 20;

    AudioWatch (juce::AudioDeviceManager& devices, std::function<void (const juce::String&)> say);
    ~AudioWatch() override;

    // Looks at the device now, as at each change of the device manager: notes the device that
    // runs (saying that it is back when it was away), or says that it stopped.
    void look();

private:
    // No device plays (any more): said, and away unless the choice opens nothing.
    void lost (juce::AudioIODevice* device);

    void changeListenerCallback (juce::ChangeBroadcaster*) override { look(); }

    // Every half second while the device is away (or longer, after a slow look): a device that
    // runs (however it was opened) is looked at; otherwise what the user last chose is opened once
    // it is listed.
    void timerCallback() override;
    void lookForTheDevice();

    // What the user last chose: the device the settings name with the channels, rate and block
    // size they name, else (no choice was ever written) the device that ran as the program
    // opened it, else (none ever ran) the program's default, whatever device that turns out to be.
    struct Choice
    {
        bool byDefault = false;
        juce::String type, output, input;
        juce::BigInteger outputs, inputs;
        double rate = 0.0;
        int block = 0;
        bool any() const { return byDefault || output.isNotEmpty() || input.isNotEmpty(); }
        bool opensSomething (bool withInput) const
        {
            return byDefault || (output.isNotEmpty() && ! outputs.isZero())
                   || (withInput && input.isNotEmpty() && ! inputs.isZero());
        }
    };
    Choice chosen() const;

    // The input device chosen when the device that runs was opened without it; empty otherwise.
    juce::String missingInput() const;

    // Opens the program's default as its start does, once any type lists a device.
    void openDefault();

    // The choice on show in the selector while its device is away: the current device (the one
    // that ended, kept) or else a device of the choice's names, with no channels, so that nothing
    // opens.
    void holdPlace (const juce::String& output, const juce::String& input);

    // Opens the choice, without its input when that is not listed.
    void open (const Choice& choice, bool withInput);

    juce::AudioDeviceManager& devices;
    std::function<void (const juce::String&)> say;

    enum class State
    {
        idle,    // nothing to watch: the user chose no device or no channels
        running, // a device plays
        away     // the device stopped, or none started: what the user chose opens once it is there
    };
    State state = State::idle;

    // The device as the program first started it (the default one when the settings name none,
    // opened by the watch when none was there at the start), kept as it was: the watch's own
    // openings of a choice (an outputs-only return) are not choices.
    juce::String ranType;
    juce::AudioDeviceManager::AudioDeviceSetup ran;
    bool reopened = false; // the device that runs was opened by the watch

    // A device type of the chosen kind of its own, which reads what the system lists while the
    // device is away: the manager's own list, which the selector shows, keeps the device chosen.
    std::unique_ptr<juce::AudioIODeviceType> scout;

    JUCE_DECLARE_NON_COPYABLE (AudioWatch)
};
} // namespace zuno::brenola
