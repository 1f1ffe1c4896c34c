/*
 * Adapts JUCE's MIDI ports to MidiSystem: JuceMidi lists the devices and opens them by identifier,
 * wrapping an opened input in JuceInput and an output in JuceOutput. JuceInput registers itself as
 * the device's callback and passes each message, with the name the device reports, to its receiver
 * on JUCE's MIDI thread.
 */
#include "catalog/MidiSystem.h"

namespace zuno::brenola
{
namespace
{
    class JuceInput : public MidiSystem::Input, private juce::MidiInputCallback
    {
    public:
        // The receiver is declared, and so set, before the device opens with this as its callback,
        // so it exists before any message can arrive.
        JuceInput (const juce::MidiDeviceInfo& device, MidiSystem::Receiver r)
            : receiver (std::move (r)), input (juce::MidiInput::openDevice (device.identifier, this))
        {
        }

        ~JuceInput() override { input = nullptr; } // closed before the receiver goes

        bool opened() const { return input != nullptr; }
        // These assume an open device; openInput hands out only inputs that opened.
        void start() override { input->start(); }
        void stop() override { input->stop(); }

    private:
        // Partial SysEx messages keep the callback's default: they are ignored.
        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            // The name comes from the source's device info, not from the info the input was opened
            // with.
            receiver (source->getDeviceInfo().name, message);
        }

        MidiSystem::Receiver receiver;
        std::unique_ptr<juce::MidiInput> input;
    };

    class JuceOutput : public MidiSystem::Output
    {
    public:
        explicit JuceOutput (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}
        void sendNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

    private:
        std::unique_ptr<juce::MidiOutput> output;
    };

    class JuceMidi : public MidiSystem
    {
    public:
        juce::Array<juce::MidiDeviceInfo> inputDevices() override { return juce::MidiInput::getAvailableDevices(); }
        juce::Array<juce::MidiDeviceInfo> outputDevices() override { return juce::MidiOutput::getAvailableDevices(); }

        std::unique_ptr<Input> openInput (const juce::MidiDeviceInfo& device, Receiver receiver) override
        {
            auto input = std::make_unique<JuceInput> (device, std::move (receiver));
            // An input whose device did not open is destroyed here, so callers get null instead.
            if (! input->opened())
                return nullptr;
            return input;
        }

        std::unique_ptr<Output> openOutput (const juce::MidiDeviceInfo& device) override
        {
            // A device that does not open yields null rather than a wrapper.
            if (auto output = juce::MidiOutput::openDevice (device.identifier))
                return std::make_unique<JuceOutput> (std::move (output));
            return nullptr;
        }
    };
} // namespace

std::unique_ptr<MidiSystem> MidiSystem::ofThisComputer() { return std::make_unique<JuceMidi>(); }
} // namespace zuno::brenola
