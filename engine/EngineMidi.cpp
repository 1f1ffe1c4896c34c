#include "engine/Engine.h"

#include "nodes/RiverIn.h"

namespace zuno::brenola
{
// Runs on the MIDI input threads. It only stores atomics, writes one FIFO record and queues
// messages into river nodes; the rig tree is left to the message thread.
void Engine::handleMidi (const juce::String& port, const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);
    if (! alive)
        return;

    if (port == followPort)
        clock.follow (message);

    const auto* data = message.getRawData();
    if (message.getRawDataSize() < 1)
        return;
    const auto status = data[0];
    if (status == 0xf2 || status == 0xf8 || status == 0xfa || status == 0xfb || status == 0xfc || status == 0xfe)
        return;

    controllers.take (message);

    if (port == "all")
        return;
    const auto own = routes.find (port);
    if (own == routes.end())
        return;

    // While the audio is away (an audio restart) only what takes back a key, a pedal or a bend
    // that the port holds in the rig goes in: it waits in the river for the audio to come back.
    auto* held = heldInputs.find (port);
    if (! running.load() && (held == nullptr || ! held->takesBack (message)))
        return;
    if (held != nullptr)
        held->follow (message);

    own->second->addMessageToQueue (message);
    const auto every = routes.find ("all");
    if (every != routes.end())
        every->second->addMessageToQueue (message);
}

// A controller that has just been learned is held back from the products from now on, its
// release too: what each port holds with it there (a sustain pedal down, with the press that
// completed the learn) is let go of now, through the rivers it went in by.
void Engine::letGoOfController (int channel, int controller)
{
    const juce::ScopedLock sl (lock);
    if (! alive)
        return;
    const auto every = routes.find ("all");
    for (const auto& [port, river] : routes)
        if (auto* held = heldInputs.find (port); held != nullptr && port != "all")
            held->letGoOf (channel, controller, [&, into = river] (const juce::MidiMessage& m) {
                into->addMessageToQueue (m);
                if (every != routes.end())
                    every->second->addMessageToQueue (m);
            });
}
} // namespace zuno::brenola
