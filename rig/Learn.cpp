/*
 * Turns incoming MIDI controllers into moves of the rig. Links live as LINK children of the rig's
 * LEARN tree, each holding a channel, a controller number and a target string. handleCc either
 * finishes a pending learn by storing a link or drives every link that matches the controller.
 * refreshLearned mirrors the links into the `learned` table after each change. Toggle targets fire
 * only when a controller crosses upward through 64. Continuous targets map 0..127 onto the
 * control's own range.
 */
#include "engine/Engine.h"
#include "rig/ControllerMemory.h"
#include "rig/EditHelpers.h"
#include "rig/Macros.h"

// MIDI learn: binding a controller to a control of the rig, and driving the rig from the
// controllers that come in.
namespace zuno::brenola
{
namespace
{
    // These targets flip or fire once, on a rising crossing, instead of following the controller's
    // value.
    bool isToggle (const juce::String& target)
    {
        return target == "play" || target == "rec" || target.startsWith ("scene:") || target.endsWith (":on")
               || target.endsWith (":mute") || target.endsWith (":solo");
    }

    // The slot number that the text after the first ':' begins with (0 when none).
    int slotOf (const juce::String& target) { return target.fromFirstOccurrenceOf (":", false, false).getIntValue(); }

    // A link matches only when both its channel and its controller number are equal to the given
    // ones.
    bool linkIs (const juce::ValueTree& link, int channel, int cc)
    {
        return (int) link[keys::channel] == channel && (int) link[keys::cc] == cc;
    }

    void removeLinks (juce::ValueTree learn, const std::function<bool (const juce::ValueTree&)>& which)
    {
        // Walks backwards so that removing a child does not shift children that are still to be
        // visited.
        for (int i = learn.getNumChildren(); --i >= 0;)
            if (which (learn.getChild (i)))
                learn.removeChild (i, nullptr);
    }
} // namespace

void Engine::handleCc (int channel, int cc, int value)
{
    // Channels are 1..16, and anything out of MIDI range is dropped before it is recorded.
    if (channel < 1 || channel > 16 || cc < 0 || cc > 127 || value < 0 || value > 127)
        return;

    // The value is recorded even while learning, so the next move's rising test compares against
    // this one.
    const auto previous = ControllerMemory::exchange (channel, cc, value);
    // While a learn is pending, the move is used only for binding and drives nothing.
    if (learnTarget.isNotEmpty())
        return completeLearn (channel, cc);

    juce::StringArray targets;
    for (const auto& link : rig.getChildWithName (keys::LEARN))
        if (linkIs (link, channel, cc))
            targets.add (link[keys::target].toString());

    // Controllers on channel 13 that have no link go to the map handler with their previous value.
    if (targets.isEmpty())
    {
        if (channel == 13)
            handleMapCc (cc, value, previous);
        return;
    }

    // Rising means crossing 64 upward: 60 to 70 is rising, while 70 to 100 and 100 to 60 are not.
    const auto rising = previous < 64 && value >= 64;
    for (const auto& target : targets)
        driveLink (target, rising, value);
}

void Engine::completeLearn (int channel, int cc)
{
    // The target is copied before forgetLearn. After these two removals a target has at most one
    // controller and a controller at most one target.
    const auto target = learnTarget;
    forgetLearn (target);

    auto learn = rig.getChildWithName (keys::LEARN);
    // The LEARN tree is created when it is first needed. Its creation and the new link are not
    // recorded for undo.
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
    // Clearing the pending target ends learn mode, so the next move of this controller drives the
    // link.
    learnTarget = {};
    refreshLearned();
}

void Engine::driveLink (const juce::String& target, bool rising, int value)
{
    // Toggles ignore falls and moves that stay above 64, so holding a button fires once.
    if (isToggle (target) && ! rising)
        return;
    if (target == "play")
        return clock.togglePlay();
    if (target == "rec")
        return pressRec();
    if (target.startsWith ("scene:"))
    {
        const auto slot = slotOf (target);
        // Scene slots outside 1..8 are ignored.
        if (slot >= 1 && slot <= 8)
            callScene (slot);
        return;
    }

    // Continuous moves, and toggles of on, mute and solo, group into undo steps.
    const auto newStep = learnRun.begin (undo, ControllerMemory::lastLearnMs, ControllerMemory::now());
    // Maps 0..127 onto 0..1; 64 gives about 0.504.
    const auto v = (float) value / 127.0f;

    juce::StringArray tokens;
    tokens.addTokens (target, ":", "");
    if (target == "tempo")
    {
        // Tempo is the controller value plus 60, so 0 gives 60 bpm and 127 gives 187 bpm.
        setTempo (value + 60.0, newStep);
    }
    else if (target.startsWith ("macro:"))
    {
        if (isMacroSlot (slotOf (target)))
            applyMacro (slotOf (target), v, newStep);
    }
    else if (target == "master")
    {
        // Master runs from 0 to 1.25, and 127 gives 1.25.
        setMasterLevel (1.25f * v, newStep);
    }
    else if (tokens.size() == 3 && tokens[0] == "field")
    {
        const auto& uid = tokens[1];
        const auto field = findField (rig, uid);
        if (tokens[2] == "on")
            setFieldOn (uid, ! fieldOn (field));
        else if (tokens[2] == "pan")
            setFieldPan (uid, 2.0f * v - 1.0f, newStep);
        else if (tokens[2] == "mute")
            setFieldMute (uid, ! (bool) field[keys::mute]);
        else if (tokens[2] == "solo")
            setFieldSolo (uid, ! (bool) field[keys::solo]);
        else
            setFieldLevel (uid, 1.25f * v, newStep);
    }
    else if (tokens.size() == 3 && tokens[0] == "gate")
    {
        const auto& uid = tokens[1];
        if (tokens[2] == "on")
            setGateOpen (uid, ! (bool) findGate (rig, uid)[keys::on]);
        else
            setGateAmount (uid, v, newStep);
    }

    // Called on every path past the early returns, so each begin above is matched.
    learnRun.end (undo);
}

void Engine::forgetLearn (const juce::String& target)
{
    // Removes every link to this target, whatever controller it came from.
    removeLinks (rig.getChildWithName (keys::LEARN),
                 [&] (const juce::ValueTree& link) { return link[keys::target].toString() == target; });
    refreshLearned();
}

juce::String Engine::learnLabel (const juce::String& target) const
{
    if (target == "tempo")
        return "TEMPO";
    if (target == "master")
        return "MASTER LEVEL";
    if (target == "rec")
        return "REC";
    if (target.startsWith ("macro:"))
        return macroName (rig, slotOf (target));
    if (target.startsWith ("scene:"))
        return "SCENE " + target.fromFirstOccurrenceOf (":", false, false);
    if (target == "play")
        return "PLAY / STOP";

    juce::StringArray tokens;
    tokens.addTokens (target, ":", "");
    if (tokens.size() == 3 && tokens[0] == "field")
    {
        const auto name = shortName (findField (rig, tokens[1])[keys::product].toString());
        if (tokens[2] == "on")
            return name + " ON / OFF";
        if (tokens[2] == "pan")
            return name + " PAN";
        if (tokens[2] == "mute")
            return name + " MUTE";
        if (tokens[2] == "solo")
            return name + " SOLO";
        return name + " LEVEL";
    }
    if (tokens.size() == 3 && tokens[0] == "gate")
    {
        const auto gate = findGate (rig, tokens[1]);
        auto end = [&] (const juce::Identifier& key) {
            return gate.isValid() ? endpointLabel (gate[key].toString()) : juce::String();
        };
        return "GATE " + end (keys::src) + " > " + end (keys::dst) + (tokens[2] == "on" ? " OPEN / CLOSE" : " AMOUNT");
    }
    // An unrecognised target is shown as its own id in capitals.
    return target.toUpperCase();
}

void Engine::refreshLearned()
{
    // Built in full before it is copied into `learned`, so entries for removed links are cleared
    // too.
    std::array<bool, LearnedTable::size> table {};
    for (const auto& link : rig.getChildWithName (keys::LEARN))
    {
        // A link that names no real channel and controller holds nothing back.
        const auto channel = (int) link[keys::channel];
        const auto cc = (int) link[keys::cc];
        // Out-of-range values, which include missing properties read as 0, mark no entry.
        if (channel >= 1 && channel <= 16 && cc >= 0 && cc <= 127)
            table[(size_t) LearnedTable::indexOf (channel, cc)] = true;
    }
    // Channel 13 controllers 5..56 are always marked, whether or not a link exists.
    for (int cc = 5; cc <= 56; ++cc)
        table[(size_t) LearnedTable::indexOf (13, cc)] = true;

    for (int i = 0; i < LearnedTable::size; ++i)
        learned.set (i, table[(size_t) i]);
}
} // namespace zuno::brenola
