#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace zuno::brenola
{
// Keeps the program on its audio device. A device that stops without being asked to (its sound
// server ended) is said on the status line, in the words of a start without sound. Once the
// framework's own end of it has surely run its course, it is let go of, and the device chosen
// stays on show in the device selector, held by a device of the same names that opens nothing:
// whatever is chosen there while the device is away ("<< none >>" included) is a choice the
// framework records in the settings. The device the settings name is opened again as soon as its
// type lists it (its outputs alone when only its inputs are missing, as a start would), much as a
// MIDI port that comes back is opened again; coming back is said too.
//
// Message thread only.
class AudioWatch : private juce::ChangeListener, private juce::Timer
{
public:
    static constexpr const char* noDeviceLine = "AUDIO  |  NO AUDIO DEVICE  |  THE RIG RUNS WITHOUT SOUND";
    static constexpr const char* backLine = "AUDIO  |  THE DEVICE IS BACK  |  THE RIG SOUNDS AGAIN";

    // How often the device's list is read again while the device is away, and how often a device
    // that ended is looked at until it is let go of.
    static constexpr int lookEveryMs = 500;
    static constexpr int endLookMs = 100;

    AudioWatch (juce::AudioDeviceManager& devices, std::function<void (const juce::String&)> say);
    ~AudioWatch() override;

    // Looks at the device now, as at each change of the device manager: notes the device that
    // runs, or says that it stopped of itself.
    void look();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { look(); }

    // Every half second while the device is away: lets go of it once its end is over, then opens
    // what the user last chose once it is listed.
    void timerCallback() override;

    // What the user last chose: the device the settings name, else (no choice was ever written)
    // the device that ran.
    struct Choice
    {
        juce::String type, output, input;
        bool any() const { return output.isNotEmpty() || input.isNotEmpty(); }
    };
    Choice chosen() const;

    // The choice on show in the selector while its device is away: a device of its names with no
    // channels, which the framework makes without opening it.
    void holdPlace (const Choice& choice);

    // Opens the choice, without its input when that is not listed.
    void open (const Choice& choice, bool withInput);

    juce::AudioDeviceManager& devices;
    std::function<void (const juce::String&)> say;

    enum class State
    {
        idle,    // nothing to watch: no device ran, or the user stopped it
        running, // a device plays
        away     // the device stopped of itself: what the user chose opens once it is back
    };
    State state = State::idle;
    juce::AudioIODevice* ended = nullptr;              // the device that stopped of itself, until let go of
    int stillLooks = 0;                                // looks in a row that found it stopped and closed
    juce::String wantedType;                           // the type of the device that ran last
    juce::AudioDeviceManager::AudioDeviceSetup wanted; // and its setup (no names before one ran)

    // A device type of the chosen kind of its own, which reads what the system lists while the
    // device is away: the manager's own list, which the selector shows, keeps the device chosen.
    std::unique_ptr<juce::AudioIODeviceType> scout;

    JUCE_DECLARE_NON_COPYABLE (AudioWatch)
};
} // namespace zuno::brenola
