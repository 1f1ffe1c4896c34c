#include "engine/ControllerInput.h"

#include "engine/ControllerMemory.h"
#include "engine/Engine.h"
#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "model/MacroReads.h"

#include <algorithm>

// Controller input: MIDI learn (binding a controller to a control of the rig and driving the rig
// from the controllers bound), the Launch Control XL 3 on MIDI channel 13 (faders, send and pan
// knobs, solo and mute buttons for eight strips, scene steps, PLAY / STOP and REC, without any
// learning), the next key and program changes.
namespace zuno::brenola
{
namespace
{
    bool linkIs (const juce::ValueTree& link, int channel, int cc)
    {
        return (int) link[keys::channel] == channel && (int) link[keys::cc] == cc;
    }

    void removeLinks (juce::ValueTree learn, const std::function<bool (const juce::ValueTree&)>& which)
    {
        for (int i = learn.getNumChildren(); --i >= 0;)
            if (which (learn.getChild (i)))
                learn.removeChild (i, nullptr);
    }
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

ControllerInput::ControllerInput (Engine& e) : engine (e), learnRun (e.steps), mapRun (e.steps) {}

void ControllerInput::take (const juce::MidiMessage& message)
{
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
}

void ControllerInput::rigReplaced()
{
    JUCE_ASSERT_MESSAGE_THREAD
    cancelLearn();
    awaitNextKey ({}); // a key waited for on the rig that went is no key of this one
}

void ControllerInput::awaitNextKey (std::function<void (int)> callback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A key caught for the waiter being replaced belongs to it: the new waiter hears only keys
    // played from now on.
    std::function<void (int)> previous;
    {
        const juce::ScopedLock sl (engine.lock);
        previous = std::exchange (nextKey, std::move (callback));
        nextKeyNote = -1;
    }
}

void ControllerInput::takeProgramChange()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto program = pendingProgram.exchange (-1);
    if (program >= 0 && program <= 7 && findScene (engine.rig, program + 1).isValid())
        engine.scenes.call (program + 1);
}

void ControllerInput::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A run of moves ends after a second of quiet: it no longer shares the step of a control the
    // player holds meanwhile.
    const auto now = ControllerMemory::now();
    if (learnRun.isOn() && now - ControllerMemory::lastLearnMs > 1000.0)
        learnRun.end();
    if (mapRun.isOn() && now - lastMapCcMs > 1000.0)
        mapRun.end();

    const auto key = nextKeyNote.exchange (-1);
    if (key >= 0)
    {
        std::function<void (int)> callback;
        {
            const juce::ScopedLock sl (engine.lock);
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
        handle (r.channel, r.controller, r.value);
    }
    for (int i = 0; i < size2; ++i)
    {
        const auto& r = ccRecords[(size_t) (start2 + i)];
        handle (r.channel, r.controller, r.value);
    }
    ccFifo.finishedRead (size1 + size2);
}

bool ControllerInput::learn (const juce::String& target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! holds (target))
        return false;
    learnTarget = target;
    tell();
    return true;
}

bool ControllerInput::holds (const juce::String& id) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    using Kind = ControlTarget::Kind;
    const auto target = ControlTarget::parse (id);
    switch (target.kind)
    {
        case Kind::play:
        case Kind::rec:
        case Kind::tempo:
        case Kind::master:
        case Kind::macro:
        case Kind::scene:
        case Kind::none: break;
        case Kind::field:
        case Kind::param: return findField (engine.rig, target.uid).isValid();
        case Kind::gate: return findGate (engine.rig, target.uid).isValid();
    }
    return true;
}

void ControllerInput::somethingLeft (const juce::ValueTree& child)
{
    // Only what names it is kept: a field's product, a gate's ends (not a product's sound).
    if (child.hasType (keys::FIELD) || child.hasType (keys::GATE))
    {
        juce::ValueTree named (child.getType());
        for (const auto& key : { keys::uid, keys::product, keys::src, keys::dst })
            if (child.hasProperty (key))
                named.setProperty (key, child[key], nullptr);
        left[child[keys::uid].toString()] = named;
    }

    // A controller moved now would bind a control that is not there, taking its controller from
    // whatever it drove.
    if (learnTarget.isNotEmpty() && ! holds (learnTarget))
        cancelLearn();
}

void ControllerInput::tell()
{
    if (learnTarget == told)
        return;
    told = learnTarget;
    changes.announce();
}

void ControllerInput::handle (int channel, int cc, int value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (channel < 1 || channel > 16 || cc < 0 || cc > 127 || value < 0 || value > 127)
        return;

    const auto previous = ControllerMemory::exchange (channel, cc, value);
    if (learnTarget.isNotEmpty())
        return completeLearn (channel, cc);

    juce::StringArray targets;
    for (const auto& link : engine.rig.getChildWithName (keys::LEARN))
        if (linkIs (link, channel, cc))
            targets.add (link[keys::target].toString());

    if (targets.isEmpty())
    {
        if (channel == 13)
            playMap (cc, value, previous);
        return;
    }

    const auto rising = previous < 64 && value >= 64;
    for (const auto& target : targets)
        drive (target, rising, value);
}

void ControllerInput::completeLearn (int channel, int cc)
{
    const auto target = learnTarget;
    forget (target);

    auto learn = engine.rig.getChildWithName (keys::LEARN);
    if (! learn.isValid())
    {
        learn = juce::ValueTree (keys::LEARN);
        engine.rig.appendChild (learn, nullptr);
    }
    removeLinks (learn, [&] (const juce::ValueTree& link) { return linkIs (link, channel, cc); });

    juce::ValueTree link (keys::LINK);
    link.setProperty (keys::channel, channel, nullptr);
    link.setProperty (keys::cc, cc, nullptr);
    link.setProperty (keys::target, target, nullptr);
    learn.appendChild (link, nullptr);

    if (engine.onStatus)
        engine.onStatus ("MIDI  |  " + label (target) + "  |  CC " + juce::String (cc) + ", CHANNEL "
                         + juce::String (channel));
    learnTarget = {};
    tell();
    refresh();
}

void ControllerInput::drive (const juce::String& id, bool rising, int value)
{
    using Kind = ControlTarget::Kind;
    using Control = ControlTarget::Control;

    const auto target = ControlTarget::parse (id);
    if (target.isNone() || (target.isToggle() && ! rising))
        return;
    if (target.kind == Kind::play)
        return engine.clock.togglePlay();
    if (target.kind == Kind::rec)
    {
        // The controller's REC says nothing on the status line (the header's REC key does).
        engine.takes.press();
        return;
    }
    if (target.kind == Kind::scene)
        return engine.scenes.call (target.number);

    // A run of learned moves at most 1 s apart is one gesture; the presses of on, mute and solo
    // count for its timing.
    const auto now = ControllerMemory::now();
    if (! learnRun.isOn() || now - ControllerMemory::lastLearnMs > 1000.0)
        learnRun.begin();
    ControllerMemory::lastLearnMs = now;

    // A press is not a run: its edit is a step of its own when it changes something, also while
    // a learned knob runs.
    if (target.isToggle())
    {
        if (target.kind == Kind::field)
        {
            const auto& uid = target.uid;
            const auto field = findField (engine.rig, uid);
            if (target.control == Control::on)
                engine.setFieldOn (uid, ! fieldOn (field));
            else if (target.control == Control::mute)
                engine.setFieldMute (uid, ! props::fieldMute.readFlag (field));
            else if (target.control == Control::solo)
                engine.setFieldSolo (uid, ! props::fieldSolo.readFlag (field));
        }
        else if (target.kind == Kind::gate && target.control == Control::on)
        {
            engine.setGateOpen (target.uid, ! props::gateOn.readFlag (findGate (engine.rig, target.uid)));
        }
        return;
    }

    // While an outside clock is followed the tempo is its own: a learned tempo rests, as the
    // tempo field does.
    if (target.kind == Kind::tempo && engine.rig[keys::follow].toString().isNotEmpty())
        return;

    // The continuous moves go into the run's step.
    const auto run = learnRun.hold();
    const auto v = (float) value / 127.0f;
    if (target.kind == Kind::tempo)
        engine.setTempo (value + 60.0);
    else if (target.kind == Kind::macro)
        engine.macros.apply (target.number, v);
    else if (target.kind == Kind::master)
        engine.setMasterLevel (props::masterLevel.valueAt (v));
    else if (target.kind == Kind::field && target.control == Control::pan)
        engine.setFieldPan (target.uid, props::fieldPan.valueAt (v));
    else if (target.kind == Kind::field && target.control == Control::level)
        engine.setFieldLevel (target.uid, props::fieldLevel.valueAt (v));
    else if (target.kind == Kind::gate)
        engine.setGateAmount (target.uid, props::gateAmount.valueAt (v));
}

void ControllerInput::forget (const juce::String& target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    removeLinks (engine.rig.getChildWithName (keys::LEARN),
                 [&] (const juce::ValueTree& link) { return link[keys::target].toString() == target; });
    refresh();
}

LearnedLink LearnedLink::of (const juce::ValueTree& link)
{
    return { link[keys::target].toString(), (int) link[keys::channel], (int) link[keys::cc] };
}

std::vector<LearnedLink> ControllerInput::links() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<LearnedLink> all;
    for (const auto& link : engine.rig.getChildWithName (keys::LEARN))
        all.push_back (LearnedLink::of (link));
    return all;
}

bool ControllerInput::holdsLink (const LearnedLink& wanted) const
{
    const auto all = links();
    return std::find (all.begin(), all.end(), wanted) != all.end();
}

void ControllerInput::forget (const LearnedLink& wanted)
{
    JUCE_ASSERT_MESSAGE_THREAD
    removeLinks (engine.rig.getChildWithName (keys::LEARN),
                 [&] (const juce::ValueTree& link) { return LearnedLink::of (link) == wanted; });
    refresh();
}

juce::String ControllerInput::label (const juce::String& id) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    using Kind = ControlTarget::Kind;
    using Control = ControlTarget::Control;

    const auto target = ControlTarget::parse (id);
    switch (target.kind)
    {
        case Kind::tempo: return "TEMPO";
        case Kind::master: return "MASTER LEVEL";
        case Kind::rec: return "REC";
        case Kind::play: return "PLAY / STOP";
        case Kind::macro: return macroName (engine.rig, target.number);
        case Kind::scene: return "SCENE " + juce::String (target.number);
        case Kind::field:
        {
            const auto name = fieldName (target.uid);
            switch (target.control)
            {
                case Control::on: return name + " ON / OFF";
                case Control::pan: return name + " PAN";
                case Control::mute: return name + " MUTE";
                case Control::solo: return name + " SOLO";
                case Control::level:
                case Control::amount:
                case Control::none: break;
            }
            return name + " LEVEL";
        }
        case Kind::gate:
        {
            const auto gate = asItWas (findGate (engine.rig, target.uid), target.uid);
            return gateLabel (gate[keys::src].toString(), gate[keys::dst].toString(), target.control);
        }
        case Kind::param:
        case Kind::none: break;
    }
    return id.toUpperCase();
}

juce::String ControllerInput::fieldName (const juce::String& uid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto field = asItWas (findField (engine.rig, uid), uid);
    return field.isValid() ? shortName (field[keys::product].toString()) : juce::String ("?");
}

juce::ValueTree ControllerInput::asItWas (const juce::ValueTree& now, const juce::String& uid) const
{
    if (now.isValid())
        return now;
    const auto it = left.find (uid);
    return it != left.end() ? it->second : juce::ValueTree();
}

juce::String ControllerInput::gateLabel (const juce::String& src, const juce::String& dst,
                                         ControlTarget::Control control) const
{
    auto end = [&] (const juce::String& id) {
        if (id.isEmpty())
            return juce::String ("?");
        const auto e = parseEndpoint (id);
        const auto ofField = e.kind == Endpoint::Kind::field || e.kind == Endpoint::Kind::side;
        if (ofField && ! findField (engine.rig, e.name).isValid()) // a field that left, named as it was
            return fieldName (e.name) + (e.kind == Endpoint::Kind::side ? " SIDE CHAIN" : "");
        return engine.endpointLabel (id);
    };
    return "GATE " + end (src) + " > " + end (dst)
           + (control == ControlTarget::Control::on ? " OPEN / CLOSE" : " AMOUNT");
}

void ControllerInput::refresh()
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::array<bool, LearnedTable::size> table {};
    for (const auto& link : engine.rig.getChildWithName (keys::LEARN))
    {
        // A link that names no real channel and controller holds nothing back.
        const auto channel = (int) link[keys::channel];
        const auto cc = (int) link[keys::cc];
        if (props::linkChannel.holds (channel) && props::linkCc.holds (cc))
            table[(size_t) LearnedTable::indexOf (channel, cc)] = true;
    }
    for (int cc = 5; cc <= 56; ++cc)
        table[(size_t) LearnedTable::indexOf (13, cc)] = true;

    for (int i = 0; i < LearnedTable::size; ++i)
    {
        // A controller learned from now on is held back, its release too: what it holds at the
        // destinations is let go of.
        if (table[(size_t) i] && ! learned.isSet (i))
            engine.letGoOfController (i / LearnedTable::controllers + 1, i % LearnedTable::controllers);
        learned.set (i, table[(size_t) i]);
    }
}
void ControllerInput::playMap (int cc, int value, int previous)
{
    const auto strips = stripsOf (engine.rig);
    const auto returns = returnFields (engine.rig);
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
            engine.setFieldLevel (strip (5), props::fieldLevel.valueAt (v));
    }
    else if (cc >= 13 && cc <= 28)
    {
        const auto first = cc <= 20 ? 13 : 21;
        const auto s = strip (first);
        const auto r = returns[first == 13 ? 0 : 1];
        if (s.isNotEmpty() && r.isNotEmpty() && r != s
            && ! engine.wouldRunUphill (endpoints::field (s), endpoints::field (r)))
            engine.setSend (s, r, v);
    }
    else if (cc >= 29 && cc <= 36)
    {
        if (strip (29).isNotEmpty())
            engine.setFieldPan (strip (29), props::fieldPan.valueAt (v));
    }
    else if (cc >= 37 && cc <= 44)
    {
        if (rising && strip (37).isNotEmpty())
            engine.setFieldSolo (strip (37), ! props::fieldSolo.readFlag (findField (engine.rig, strip (37))));
    }
    else if (cc >= 45 && cc <= 52)
    {
        if (rising && strip (45).isNotEmpty())
            engine.setFieldMute (strip (45), ! props::fieldMute.readFlag (findField (engine.rig, strip (45))));
    }
    else if (rising && (cc == 53 || cc == 56))
    {
        engine.scenes.step (cc == 56);
    }
    else if (rising && cc == 54)
    {
        engine.clock.togglePlay();
    }
    else if (rising && cc == 55)
    {
        engine.takes.press();
    }
}
} // namespace zuno::brenola
