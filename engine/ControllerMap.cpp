#include "engine/ControllerMemory.h"
#include "engine/Engine.h"
#include "model/EditHelpers.h"

// The Launch Control XL 3 on MIDI channel 13: faders, send and pan knobs, solo and mute
// buttons for eight strips, scene steps, PLAY / STOP and REC, without any learning.
namespace zuno::brenola
{
namespace
{
    // The fields the faders play, in rig order: the sounding fields first, then the returns.
    // MIDI products take no strip.
    juce::StringArray stripsOf (const juce::ValueTree& rig)
    {
        juce::StringArray strips, returns;
        for (const auto& field : rig.getChildWithName (keys::FIELDS))
            if (field[keys::kind].toString() != midiProductKind)
                (props::fieldReturn.readFlag (field) ? returns : strips).add (field[keys::uid].toString());
        strips.addArray (returns);
        return strips;
    }
} // namespace

void Engine::handleMapCc (int cc, int value, int previous)
{
    const auto strips = stripsOf (rig);
    const auto returns = returnFields (rig);
    const auto now = ControllerMemory::now();
    if (! mapRun.isOn() || now - lastMapCcMs > 1000.0)
        mapRun.begin();
    lastMapCcMs = now;
    const auto run = mapRun.hold();
    const auto rising = previous < 64 && value >= 64;
    const auto v = (float) value / 127.0f;

    auto strip = [&] (int first) { return strips[cc - first]; }; // empty when there is no such strip

    if (cc >= 5 && cc <= 12)
    {
        if (strip (5).isNotEmpty())
            setFieldLevel (strip (5), props::fieldLevel.valueAt (v));
    }
    else if (cc >= 13 && cc <= 28)
    {
        const auto first = cc <= 20 ? 13 : 21;
        const auto s = strip (first);
        const auto r = returns[first == 13 ? 0 : 1];
        if (s.isNotEmpty() && r.isNotEmpty() && r != s && ! wouldRunUphill (endpoints::field (s), endpoints::field (r)))
            setSend (s, r, v);
    }
    else if (cc >= 29 && cc <= 36)
    {
        if (strip (29).isNotEmpty())
            setFieldPan (strip (29), props::fieldPan.valueAt (v));
    }
    else if (cc >= 37 && cc <= 44)
    {
        if (rising && strip (37).isNotEmpty())
            setFieldSolo (strip (37), ! props::fieldSolo.readFlag (findField (rig, strip (37))));
    }
    else if (cc >= 45 && cc <= 52)
    {
        if (rising && strip (45).isNotEmpty())
            setFieldMute (strip (45), ! props::fieldMute.readFlag (findField (rig, strip (45))));
    }
    else if (rising && (cc == 53 || cc == 56))
    {
        scenes.step (cc == 56);
    }
    else if (rising && cc == 54)
    {
        clock.togglePlay();
    }
    else if (rising && cc == 55)
    {
        takes.press();
    }
}
} // namespace zuno::brenola
