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

    if (! running.load())
        return;
    if (port != "all")
    {
        const auto own = routes.find (port);
        if (own != routes.end())
        {
            own->second->addMessageToQueue (message);
            const auto every = routes.find ("all");
            if (every != routes.end())
                every->second->addMessageToQueue (message);
        }
    }
}

void Engine::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    macros.tick();

    // A take ended by the audio thread is finished here, unless a new take has been armed
    // since: arming finished the old one already, and this must not close the new one.
    takes.tick();

    scenes.tick (scenes.now());

    controllers.tick();

    portLists.tick (juce::Time::getMillisecondCounter());

    // A stopped transport moves only by a jump (a followed clock's song position): said like a
    // start or a stop. While it plays, what shows the position follows it on a clock of its own.
    const auto playing = clock.playing.load();
    const auto beats = clock.position.load();
    const auto moved = ! playing && beats != toldBeats;
    toldBeats = beats;
    if (playing != toldPlaying || moved)
    {
        toldPlaying = playing;
        transport.announce();
    }

    if (rig[keys::follow].toString().isNotEmpty())
    {
        const auto followed = clock.tempo.load();
        if (std::abs (followed - (double) rig[keys::tempo]) >= 0.1)
            rig.setProperty (keys::tempo, followed, nullptr);
    }

    dropRetiredGates();
    commitGraph();
}
} // namespace zuno::brenola
