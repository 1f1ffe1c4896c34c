/*
 * Handles incoming controller messages for MIDI learn. While a learn target is waiting, the next
 * controller is bound to it; otherwise the controller drives every control linked to it. Links are
 * LINK children of the rig's LEARN node, each holding a channel, a controller number and a target
 * id that ControlTarget::parse takes apart. refreshLearned rebuilds the learned table after every
 * change to the links, and learnLabel names a target for the status line.
 */
#include "engine/ControllerMemory.h"
#include "engine/Engine.h"
#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "model/MacroReads.h"

// MIDI learn: binding a controller to a control of the rig, and driving the rig from the
// controllers that come in.
namespace zuno::brenola
{
namespace
{
    // Compares as ints, so a link with no channel reads as 0 and never matches the channels 1 to
    // 16 that handleCc lets through.
    bool linkIs (const juce::ValueTree& link, int channel, int cc)
    {
        return (int) link[keys::channel] == channel && (int) link[keys::cc] == cc;
    }

    void removeLinks (juce::ValueTree learn, const std::function<bool (const juce::ValueTree&)>& which)
    {
        // Walks backwards, so removing a child does not shift the indices still to visit.
        for (int i = learn.getNumChildren(); --i >= 0;)
            if (which (learn.getChild (i)))
                learn.removeChild (i, nullptr);
    }
} // namespace

void Engine::handleCc (int channel, int cc, int value)
{
    // Out-of-range input is dropped before ControllerMemory records it.
    if (channel < 1 || channel > 16 || cc < 0 || cc > 127 || value < 0 || value > 127)
        return;

    // The old value is read and the new one stored in one call, so the rising test below compares
    // against what this controller sent last, even after a learn.
    const auto previous = ControllerMemory::exchange (channel, cc, value);
    // While learning, the controller is only bound and drives nothing.
    if (learnTarget.isNotEmpty())
        return completeLearn (channel, cc);

    juce::StringArray targets;
    for (const auto& link : rig.getChildWithName (keys::LEARN))
        if (linkIs (link, channel, cc))
            targets.add (link[keys::target].toString());

    if (targets.isEmpty())
    {
        // An unlinked controller on channel 13 goes to handleMapCc with its old value;
        // refreshLearned marks controllers 5 to 56 on this channel as learned, link or not.
        if (channel == 13)
            handleMapCc (cc, value, previous);
        return;
    }

    // Toggles fire only when the value crosses from below 64 to 64 or above: 30 then 100 fires,
    // while 100 then 120 does not.
    const auto rising = previous < 64 && value >= 64;
    for (const auto& target : targets)
        driveLink (target, rising, value);
}

void Engine::completeLearn (int channel, int cc)
{
    const auto target = learnTarget;
    // Removes the target's earlier links, then this controller's, so after this path each target
    // and each channel-and-controller pair has at most one link.
    forgetLearn (target);

    auto learn = rig.getChildWithName (keys::LEARN);
    if (! learn.isValid())
    {
        learn = juce::ValueTree (keys::LEARN);
        rig.appendChild (learn, nullptr);
    }
    removeLinks (learn, [&] (const juce::ValueTree& link) { return linkIs (link, channel, cc); });

    juce::ValueTree link (keys::LINK);
    link.setProperty (keys::channel, channel, nullptr);
    link.setProperty (keys::cc, cc, nullptr);
    link.setProperty (keys::target, target, nullptr);
    learn.appendChild (link, nullptr);

    if (onStatus)
        onStatus ("MIDI  |  " + learnLabel (target) + "  |  CC " + juce::String (cc) + ", CHANNEL "
                  + juce::String (channel));
    // Cleared only after the link is written; the table is then rebuilt to include it.
    learnTarget = {};
    refreshLearned();
}

void Engine::driveLink (const juce::String& id, bool rising, int value)
{
    using Kind = ControlTarget::Kind;
    using Control = ControlTarget::Control;

    const auto target = ControlTarget::parse (id);
    // A toggle target acts only on a rising crossing, while continuous targets act on every value.
    if (target.isNone() || (target.isToggle() && ! rising))
        return;
    // Play, rec and scene return before the undo run below, so they open no undo step.
    if (target.kind == Kind::play)
        return clock.togglePlay();
    if (target.kind == Kind::rec)
        return takes.press();
    if (target.kind == Kind::scene)
        return scenes.call (target.number);

    // Continuous moves, and toggles of on, mute and solo, group into undo steps: a run of moves
    // at most 1 s apart is one gesture.
    const auto now = ControllerMemory::now();
    // A new run begins when none is on or the last move was more than 1000 ms ago.
    if (! learnRun.isOn() || now - ControllerMemory::lastLearnMs > 1000.0)
        learnRun.begin();
    ControllerMemory::lastLearnMs = now;
    const auto run = learnRun.hold();
    // Maps 0..127 onto 0..1: 64 gives about 0.504.
    const auto v = (float) value / 127.0f;

    if (target.kind == Kind::tempo)
    {
        // Tempo takes the raw value plus 60, so 0 to 127 sets 60 to 187.
        setTempo (value + 60.0);
    }
    else if (target.kind == Kind::macro)
    {
        applyMacro (target.number, v);
    }
    else if (target.kind == Kind::master)
    {
        setMasterLevel (props::masterLevel.valueAt (v));
    }
    else if (target.kind == Kind::field)
    {
        const auto& uid = target.uid;
        const auto field = findField (rig, uid);
        switch (target.control)
        {
            // On, mute and solo flip the current state; pan and level set a position. Amount and
            // none do nothing for a field.
            case Control::on: setFieldOn (uid, ! fieldOn (field)); break;
            case Control::pan: setFieldPan (uid, props::fieldPan.valueAt (v)); break;
            case Control::mute: setFieldMute (uid, ! props::fieldMute.readFlag (field)); break;
            case Control::solo: setFieldSolo (uid, ! props::fieldSolo.readFlag (field)); break;
            case Control::level: setFieldLevel (uid, props::fieldLevel.valueAt (v)); break;
            case Control::amount:
            case Control::none: break;
        }
    }
    else if (target.kind == Kind::gate)
    {
        // For a gate, on flips whether it is open, and any other control sets its amount.
        if (target.control == Control::on)
            setGateOpen (target.uid, ! props::gateOn.readFlag (findGate (rig, target.uid)));
        else
            setGateAmount (target.uid, props::gateAmount.valueAt (v));
    }
}

void Engine::forgetLearn (const juce::String& target)
{
    removeLinks (rig.getChildWithName (keys::LEARN),
                 [&] (const juce::ValueTree& link) { return link[keys::target].toString() == target; });
    refreshLearned();
}

juce::String Engine::learnLabel (const juce::String& id) const
{
    using Kind = ControlTarget::Kind;
    using Control = ControlTarget::Control;

    const auto target = ControlTarget::parse (id);
    switch (target.kind)
    {
        case Kind::tempo: return "TEMPO";
        case Kind::master: return "MASTER LEVEL";
        case Kind::rec: return "REC";
        case Kind::play: return "PLAY / STOP";
        case Kind::macro: return macroName (rig, target.number);
        case Kind::scene: return "SCENE " + juce::String (target.number);
        case Kind::field:
        {
            const auto name = shortName (findField (rig, target.uid)[keys::product].toString());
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
            // Level, amount and none all fall through to the LEVEL label.
            return name + " LEVEL";
        }
        case Kind::gate:
        {
            const auto gate = findGate (rig, target.uid);
            auto end = [&] (const juce::Identifier& key) {
                // A gate the rig no longer holds gives empty endpoint names.
                return gate.isValid() ? endpointLabel (gate[key].toString()) : juce::String();
            };
            return "GATE " + end (keys::src) + " > " + end (keys::dst)
                   + (target.control == Control::on ? " OPEN / CLOSE" : " AMOUNT");
        }
        case Kind::param:
        case Kind::none: break;
    }
    // Param and none targets, and any other kind, are labelled with the id in upper case.
    return id.toUpperCase();
}

void Engine::refreshLearned()
{
    std::array<bool, LearnedTable::size> table {};
    for (const auto& link : rig.getChildWithName (keys::LEARN))
    {
        // A link that names no real channel and controller holds nothing back.
        const auto channel = (int) link[keys::channel];
        const auto cc = (int) link[keys::cc];
        if (props::linkChannel.holds (channel) && props::linkCc.holds (cc))
            table[(size_t) LearnedTable::indexOf (channel, cc)] = true;
    }
    // Controllers 5 to 56 on channel 13 are always marked learned, whether or not a link names
    // them.
    for (int cc = 5; cc <= 56; ++cc)
        table[(size_t) LearnedTable::indexOf (13, cc)] = true;

    // The table is built locally, then copied into learned entry by entry.
    for (int i = 0; i < LearnedTable::size; ++i)
        learned.set (i, table[(size_t) i]);
}
} // namespace zuno::brenola
