#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace zuno::brenola
{
// The computer's MIDI ports as the devices see them: lists of ports, and ports opened by
// their identifier. The program uses JUCE's; the tests stand in for them.
class MidiSystem
{
public:
    // Called on the system's MIDI input thread with the port's name and each message.
    using Receiver = std::function<void (const juce::String& port, const juce::MidiMessage& message)>;

    // An opened input port. Deleting it closes the port.
    class Input
    {
    public:
        virtual ~Input() = default;
        virtual void start() = 0;
        virtual void stop() = 0;
    };

    // An opened output port. Deleting it closes the port.
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void sendNow (const juce::MidiMessage& message) = 0;
    };

    virtual ~MidiSystem() = default;

    virtual juce::Array<juce::MidiDeviceInfo> inputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> outputDevices() = 0;

    // Null when the port does not open. An input hands what arrives to the receiver, with
    // the name the device reports for itself, from the moment it is started.
    virtual std::unique_ptr<Input> openInput (const juce::MidiDeviceInfo& device, Receiver receiver) = 0;
    virtual std::unique_ptr<Output> openOutput (const juce::MidiDeviceInfo& device) = 0;

    // JUCE's MIDI ports.
    static std::unique_ptr<MidiSystem> ofThisComputer();
};
} // namespace zuno::brenola
