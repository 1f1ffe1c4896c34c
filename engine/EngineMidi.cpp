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

    if (message.isNoteOn() && nextKey)
        nextKeyNote = message.getNoteNumber();
    else if (message.isProgramChange())
        pendingProgram = message.getProgramChangeNumber();
    else if (message.isController())
    {
        int start1, size1, start2, size2;
        ccFifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 > 0)
        {
            ccRecords[(size_t) start1] = { message.getChannel(), message.getControllerNumber(),
                                           message.getControllerValue() };
            ccFifo.finishedWrite (1);
        }
    }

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

void Engine::awaitNextKey (std::function<void (int)> callback)
{
    // A key caught for the waiter being replaced belongs to it: the new waiter hears only keys
    // played from now on.
    std::function<void (int)> previous;
    {
        const juce::ScopedLock sl (lock);
        previous = std::exchange (nextKey, std::move (callback));
        nextKeyNote = -1;
    }
}

void Engine::timerCallback()
{
    // A control moved in the rig during map learn is mapped here, outside the edit that moved it.
    if (const auto moved = std::exchange (movedControl, {}); moved.isNotEmpty() && mappingMacro > 0)
        mapTarget (moved);

    const auto touched = touchedParam.exchange (-1);
    if (touched >= 0 && mappingMacro > 0)
    {
        juce::String product;
        {
            const juce::ScopedLock sl (paramLock);
            product = touchedProduct;
        }
        mapTarget ("param:" + product + ":" + juce::String (touched));
    }

    // A take ended by the audio thread is finished here, unless a new take has been armed
    // since: arming finished the old one already, and this must not close the new one.
    takes.tick();

    const auto program = pendingProgram.exchange (-1);
    if (program >= 0 && program <= 7 && findScene (rig, program + 1).isValid())
        scenes.call (program + 1);

    scenes.tick (scenes.now());

    const auto key = nextKeyNote.exchange (-1);
    if (key >= 0)
    {
        std::function<void (int)> callback;
        {
            const juce::ScopedLock sl (lock);
            callback = std::exchange (nextKey, nullptr);
        }
        if (callback)
            callback (key);
    }

    int start1, size1, start2, size2;
    const auto waiting = ccFifo.getNumReady();
    ccFifo.prepareToRead (waiting, start1, size1, start2, size2);
    for (int i = 0; i < size1; ++i)
    {
        const auto& r = ccRecords[(size_t) (start1 + i)];
        handleCc (r.channel, r.controller, r.value);
    }
    for (int i = 0; i < size2; ++i)
    {
        const auto& r = ccRecords[(size_t) (start2 + i)];
        handleCc (r.channel, r.controller, r.value);
    }
    ccFifo.finishedRead (size1 + size2);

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
