#include "engine/Engine.h"

#include <cmath>

// The engine's timer on the message thread, every 33 ms: map learn, takes, scenes, controllers,
// port lists, the transport as the window shows it, the followed tempo and the graph's changes.
namespace zuno::brenola
{
void Engine::timerCallback()
{
    JUCE_ASSERT_MESSAGE_THREAD
    macros.tick();

    // Without audio no block comes to carry out what waits for one: a stop is carried out here
    // (a take that records then ends below).
    if (! running.load())
        clock.stopWithoutAudio();

    // A take ended by the audio thread is finished here, unless a new take has been armed
    // since: arming finished the old one already, and this must not close the new one.
    takes.tick();

    // A program change calls its scene first, so that the call moves on in this same tick.
    controllers.takeProgramChange();
    scenes.tick (scenes.now());

    controllers.tick();

    // A port that appeared, went or came back: the graph follows at once (its river node, its
    // output, a box's port opened again), with no step in the history and the rig untouched.
    if (portLists.tick (juce::Time::getMillisecondCounter()))
        triggerAsyncUpdate();

    // A stopped transport moves only by a jump (a followed clock's song position): said like a
    // start or a stop. While it plays, what shows the position follows it on a clock of its own.
    const auto playing = clock.playing.load();
    const auto waits = clock.playWaits();
    const auto beats = clock.position.load();
    const auto moved = ! playing && beats != toldBeats;
    toldBeats = beats;
    if (playing != toldPlaying || waits != toldWaits || moved)
    {
        toldPlaying = playing;
        toldWaits = waits;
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
