#pragma once

#include "catalog/MidiSystem.h"

#include <map>
#include <mutex>
#include <vector>

namespace zuno::brenola::test
{
// MIDI ports the tests make up. The state is shared so that a test keeps its hands on it
// after the system went into a Devices.
class FakeMidiSystem : public MidiSystem
{
public:
    struct Port
    {
        juce::String name;
        juce::String identifier;
        bool opens = true;
    };

    struct Input;

    struct State
    {
        std::vector<Port> ins, outs;
        juce::StringArray openedIds;               // every port opened, inputs and outputs, in order
        std::map<juce::String, Input*> liveInputs; // by identifier
        int outputsAlive = 0;

        std::mutex lock;                     // the sending threads write below
        std::vector<juce::MidiMessage> sent; // with the moment each went out
        std::vector<double> sentAt;

        // Plays a message into the input of that identifier: false when it is not open and
        // started.
        bool play (const juce::String& identifier, const juce::MidiMessage& message);
        size_t sentCount();
    };

    struct Input : public MidiSystem::Input
    {
        Input (std::shared_ptr<State> state, juce::MidiDeviceInfo device, Receiver receiver);
        ~Input() override;
        void start() override { started = true; }
        void stop() override { started = false; }

        std::shared_ptr<State> state;
        const juce::MidiDeviceInfo device;
        const Receiver receiver;
        bool started = false;
    };

    explicit FakeMidiSystem (std::shared_ptr<State> s) : state (std::move (s)) {}

    juce::Array<juce::MidiDeviceInfo> inputDevices() override;
    juce::Array<juce::MidiDeviceInfo> outputDevices() override;
    std::unique_ptr<MidiSystem::Input> openInput (const juce::MidiDeviceInfo&, Receiver) override;
    std::unique_ptr<Output> openOutput (const juce::MidiDeviceInfo&) override;

private:
    std::shared_ptr<State> state;
};
} // namespace zuno::brenola::test
