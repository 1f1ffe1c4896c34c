/*
 * Fakes a MIDI system over a State that the test shares: device lists come from the State's ports,
 * every open attempt is logged in openedIds, and a port opens only if it is listed with opens set.
 * Open inputs register in liveInputs by identifier, so State::play can call their receiver
 * directly. Open outputs append each sent message and its time under the lock and are counted in
 * outputsAlive while they exist.
 */
#include "fakes/FakeMidiSystem.h"

namespace zuno::brenola::test
{
namespace
{
    juce::Array<juce::MidiDeviceInfo> listOf (const std::vector<FakeMidiSystem::Port>& ports)
    {
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& p : ports)
            list.add ({ p.name, p.identifier });
        return list;
    }

    // An unknown identifier gives false, the same as a port whose opens is false; with duplicate
    // identifiers the first port decides.
    bool opens (const std::vector<FakeMidiSystem::Port>& ports, const juce::String& identifier)
    {
        for (const auto& p : ports)
            if (p.identifier == identifier)
                return p.opens;
        return false;
    }

    class RecordingOutput : public MidiSystem::Output
    {
    public:
        explicit RecordingOutput (std::shared_ptr<FakeMidiSystem::State> s) : state (std::move (s))
        {
            // Counts outputs from construction to destruction, so a test can check that every
            // opened output was released.
            ++state->outputsAlive;
        }
        ~RecordingOutput() override { --state->outputsAlive; }

        void sendNow (const juce::MidiMessage& message) override
        {
            std::lock_guard<std::mutex> g (state->lock);
            state->sent.push_back (message);
            // sentAt grows in step with sent, so index i of each belongs to the same message.
            state->sentAt.push_back (juce::Time::getMillisecondCounterHiRes());
        }

    private:
        std::shared_ptr<FakeMidiSystem::State> state;
    };
} // namespace

bool FakeMidiSystem::State::play (const juce::String& identifier, const juce::MidiMessage& message)
{
    const auto it = liveInputs.find (identifier);
    // False for an input never opened, already destroyed, or stopped; otherwise the receiver runs
    // synchronously on the caller's thread, given the device name.
    if (it == liveInputs.end() || ! it->second->started)
        return false;
    it->second->receiver (it->second->device.name, message);
    return true;
}

size_t FakeMidiSystem::State::sentCount()
{
    std::lock_guard<std::mutex> g (lock);
    return sent.size();
}

FakeMidiSystem::Input::Input (std::shared_ptr<State> s, juce::MidiDeviceInfo d, Receiver r)
    : state (std::move (s)), device (std::move (d)), receiver (std::move (r))
{
    // Keyed by identifier, so a later input with the same identifier takes the earlier one's place
    // in the map.
    state->liveInputs[device.identifier] = this;
}

FakeMidiSystem::Input::~Input() { state->liveInputs.erase (device.identifier); }

juce::Array<juce::MidiDeviceInfo> FakeMidiSystem::inputDevices() { return listOf (state->ins); }
juce::Array<juce::MidiDeviceInfo> FakeMidiSystem::outputDevices() { return listOf (state->outs); }

std::unique_ptr<MidiSystem::Input> FakeMidiSystem::openInput (const juce::MidiDeviceInfo& device, Receiver receiver)
{
    // Logged before the opens check, so refused attempts appear as well.
    state->openedIds.add (device.identifier);
    if (! opens (state->ins, device.identifier))
        return nullptr;
    return std::make_unique<Input> (state, device, std::move (receiver));
}

std::unique_ptr<MidiSystem::Output> FakeMidiSystem::openOutput (const juce::MidiDeviceInfo& device)
{
    state->openedIds.add (device.identifier);
    if (! opens (state->outs, device.identifier))
        return nullptr;
    // The output holds the State through its shared pointer, so the State lives as long as the
    // output does.
    return std::make_unique<RecordingOutput> (state);
}
} // namespace zuno::brenola::test
