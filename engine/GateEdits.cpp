/*
 * Gate edits on the message thread, each one undo step. mayDig checks whether a gate may run
 * between two endpoint strings: their kinds, fields that still exist, hardware boxes and circles.
 * newGate picks a starting amount and appendGate puts the gate in the rig. digGate reuses a gate
 * already between the same ends. setSend merges a dig and an amount change into one step. Amount
 * changes are passed to the macros before their step is written, so a learning macro can map the
 * move.
 */
#include "engine/Engine.h"
#include "model/ControlTarget.h"
#include "model/EditHelpers.h"

#include <set>

// Digging, opening, closing, amounts, filling in, sends, the circle test and the gate note.
namespace zuno::brenola
{
namespace
{
    // A side counts as a field end wherever a gate may land on a field.
    bool isFieldEnd (const Endpoint& e) { return e.kind == Endpoint::Kind::field || e.kind == Endpoint::Kind::side; }

    // Audio runs from an input or field to an output, field or side. Any other kind runs from a
    // field or MIDI input to a field or MIDI output, so a side is never its destination. `none`
    // never takes.
    bool kindTakes (GateKind kind, const Endpoint& src, const Endpoint& dst)
    {
        if (kind == GateKind::none)
            return false;
        if (kind == GateKind::audio)
            return (src.kind == Endpoint::Kind::in || src.kind == Endpoint::Kind::field)
                   && (dst.kind == Endpoint::Kind::out || isFieldEnd (dst));
        return (src.kind == Endpoint::Kind::field || src.kind == Endpoint::Kind::midiIn)
               && (dst.kind == Endpoint::Kind::field || dst.kind == Endpoint::Kind::midiOut);
    }

    // The largest double that is zero in single precision.
    constexpr double zeroInSinglePrecision = 7.006492321624085e-46;
} // namespace

// A recorded problem for the uid outranks the gate's own state. An unknown uid gives an empty
// status.
juce::String Engine::gateStatus (const juce::String& uid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto problem = gateProblems.find (uid);
    if (problem != gateProblems.end())
        return problem->second;

    const auto gate = findGate (rig, uid);
    if (! gate.isValid())
        return {};
    // An open gate whose amount is at or below the constant reports zero, since that amount is
    // zero once it is a float.
    if (props::gateOn.readFlag (gate))
        return props::gateAmount.read (gate) <= zeroInSinglePrecision ? "AMOUNT AT ZERO" : "";
    return "CLOSED  (ITS AMOUNT STAYS)";
}

// Only a field feeding a field end can close a circle. A gate from a field to itself is one at
// once.
bool Engine::wouldRunUphill (const juce::String& src, const juce::String& dst) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto from = parseEndpoint (src);
    const auto to = parseEndpoint (dst);
    if (from.kind != Endpoint::Kind::field || ! isFieldEnd (to))
        return false;
    if (from.name == to.name)
        return true;

    // Which fields each field feeds, through every gate that is not a loop.
    std::map<juce::String, juce::StringArray> feeds;
    for (const auto& gate : rig.getChildWithName (keys::GATES))
    {
        // Gates already marked as loops are left out, so an accepted loop never makes a later gate
        // count as uphill.
        if (props::gateLoop.readFlag (gate))
            continue;
        const auto s = parseEndpoint (gate[keys::src].toString());
        const auto d = parseEndpoint (gate[keys::dst].toString());
        if (s.kind == Endpoint::Kind::field && isFieldEnd (d))
            feeds[s.name].add (d.name);
    }

    // The search starts at the destination and follows what it feeds. Reaching the source means
    // the new gate closes a circle. With A>B and B>C, digging C>A goes A, then B, then C, and
    // returns true.
    std::vector<juce::String> stack { to.name };
    std::set<juce::String> visited;
    while (! stack.empty())
    {
        const auto uid = stack.back();
        stack.pop_back();
        if (uid == from.name)
            return true;
        // A field reached by two paths (A>B, A>C, B>D, C>D) is searched once.
        if (! visited.insert (uid).second)
            continue;
        const auto it = feeds.find (uid);
        if (it != feeds.end())
            for (const auto& next : it->second)
                stack.push_back (next);
    }
    return false;
}

// `loop` is reset first, so every refusal leaves it false.
bool Engine::mayDig (GateKind kind, const juce::String& src, const juce::String& dst, bool& loop)
{
    loop = false;
    const auto from = parseEndpoint (src);
    const auto to = parseEndpoint (dst);
    if (from.kind == Endpoint::Kind::none || to.kind == Endpoint::Kind::none || src == dst
        || ! kindTakes (kind, from, to))
        return false;

    // A gate runs between fields of the rig: one that has gone (a menu chosen after it was
    // removed, a rig loaded meanwhile) is dug to and from nothing.
    for (const auto* end : { &from, &to })
        if (isFieldEnd (*end) && ! findField (rig, end->name).isValid())
            return false;

    // Messages are dropped when no one listens on onStatus.
    auto say = [this] (const juce::String& text) {
        if (onStatus)
            onStatus (text);
    };

    // An audio gate may not end on a hardware box's field. The message sends the user to its
    // inputs and outputs instead.
    if (kind == GateKind::audio && isFieldEnd (to) && findField (rig, to.name)[keys::kind].toString() == hardwareKind)
    {
        say ("NO  |  " + endpointLabel (dst)
             + " IS A BOX ON YOUR DESK: ITS AUDIO COMES IN ON ITS INPUTS (TO SEND IT AUDIO, DIG TO AN OUTPUT)");
        return false;
    }

    // A circle is refused for any kind but audio. An audio circle is allowed and flagged as a
    // loop.
    if (wouldRunUphill (src, dst))
    {
        if (kind != GateKind::audio)
        {
            say ("NO  |  " + endpointLabel (src) + " > " + endpointLabel (dst) + "  |  MIDI CAN'T RUN IN A CIRCLE");
            return false;
        }
        loop = true;
    }
    return true;
}

// Loop gates start at 0.4. A field-to-field audio gate whose source already feeds the main output
// starts at 0.5. Everything else starts at 1.
juce::ValueTree Engine::newGate (GateKind kind, const juce::String& src, const juce::String& dst, bool loop) const
{
    double amount = 1.0;
    if (loop)
        amount = (double) 0.4f;
    else if (kind == GateKind::audio && parseEndpoint (src).kind == Endpoint::Kind::field
             && parseEndpoint (dst).kind == Endpoint::Kind::field
             && findGateBetween (rig, GateKind::audio, src, mainOut).isValid())
        amount = 0.5;
    return makeGate (kind, src, dst, amount, loop);
}

// Appends the given gate under GATES as one step named after its ends and returns its uid. A loop
// also gets a warning status.
juce::String Engine::appendGate (const juce::ValueTree& gate, bool loop)
{
    const auto uid = gate[keys::uid].toString();
    const auto src = gate[keys::src].toString();
    const auto dst = gate[keys::dst].toString();
    UndoSteps::Scope step (steps, "DIG " + endpointLabel (src) + " > " + endpointLabel (dst));
    step.append (rig.getChildWithName (keys::GATES), gate);

    if (loop && onStatus)
        onStatus ("A LOOP  |  " + endpointLabel (src) + " > " + endpointLabel (dst)
                  + "  |  THE WATER RUNS BACK UPHILL, ONE BLOCK LATE, THROUGH A SAFETY (NEVER ABOVE 95 %)");
    return uid;
}

// A refusal returns an empty uid. A gate that already joins the same ends is reopened if it was
// closed and returned, so no duplicate is dug.
juce::String Engine::digGate (GateKind kind, const juce::String& src, const juce::String& dst)
{
    JUCE_ASSERT_MESSAGE_THREAD
    bool loop = false;
    if (! mayDig (kind, src, dst, loop))
        return {};

    const auto existing = findGateBetween (rig, kind, src, dst);
    if (existing.isValid())
    {
        const auto uid = existing[keys::uid].toString();
        if (! props::gateOn.readFlag (existing))
            setGateOpen (uid, true);
        return uid;
    }
    return appendGate (newGate (kind, src, dst, loop), loop);
}

// No step is made for an unknown uid or a gate already in that state.
void Engine::setGateOpen (const juce::String& uid, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto gate = findGate (rig, uid);
    if (! gate.isValid() || props::gateOn.readFlag (gate) == on)
        return;
    UndoSteps::Scope step (steps, juce::String (on ? "OPEN " : "CLOSE ") + endpointLabel (gate[keys::src].toString())
                                      + " > " + endpointLabel (gate[keys::dst].toString()));
    step.set (gate, keys::on, on);
}

// NaN is ignored and other amounts are clamped. The macros hear the move only when the stored
// amount would change.
void Engine::setGateAmount (const juce::String& uid, float amount)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto gate = findGate (rig, uid);
    if (! gate.isValid() || std::isnan (amount))
        return;
    const juce::var value ((double) props::gateAmount.clamp (amount));
    if (wouldChange (gate, keys::amount, value))
        macros.noteMove (ControlTarget::forGate (uid, ControlTarget::Control::amount).id(),
                         props::gateAmount.positionOf (value));
    UndoSteps::Scope step (steps, "GATE " + endpointLabel (gate[keys::src].toString()) + " > "
                                      + endpointLabel (gate[keys::dst].toString()));
    step.set (gate, keys::amount, value);
}

// Filling in removes the gate from its parent as one step.
void Engine::fillInGate (const juce::String& uid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto gate = findGate (rig, uid);
    if (! gate.isValid())
        return;
    UndoSteps::Scope step (steps, "FILL IN " + endpointLabel (gate[keys::src].toString()) + " > "
                                      + endpointLabel (gate[keys::dst].toString()));
    step.removeChild (gate.getParent(), gate);
}

// A send is an audio gate between two fields. An amount above zero with no gate digs one. Zero
// with no gate does nothing. With a gate, the amount is written, and only an amount above zero
// also opens it.
void Engine::setSend (const juce::String& fieldUid, const juce::String& returnUid, float amount)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (std::isnan (amount))
        return;
    const auto src = endpoints::field (fieldUid);
    const auto dst = endpoints::field (returnUid);
    const auto clamped = props::gateAmount.clamp (amount);
    const juce::var value ((double) clamped);

    auto gate = findGateBetween (rig, GateKind::audio, src, dst);
    const bool dig = clamped > 0.0f && ! gate.isValid();
    bool loop = false;
    if (dig && ! mayDig (GateKind::audio, src, dst, loop))
        return; // refused: no gate, nothing written
    if (! dig && ! gate.isValid())
        return; // turned down where there is no send

    // A macro learning maps the send before it moves, the gate it is about to dig too.
    const auto dug = dig ? newGate (GateKind::audio, src, dst, loop) : juce::ValueTree();
    // When digging, the gate is built before it is appended, so a learning macro gets its uid and
    // label before it exists in the rig.
    const auto& moved = dig ? dug : gate;
    if (dig || wouldChange (gate, keys::amount, value))
        macros.noteMove (ControlTarget::forGate (moved[keys::uid].toString(), ControlTarget::Control::amount).id(),
                         props::gateAmount.positionOf (value),
                         dig ? controllers.gateLabel (src, dst, ControlTarget::Control::amount) : juce::String());

    // The send is one step: the dig it may need joins it.
    UndoSteps::Scope step (steps, "SEND " + endpointLabel (src) + " > " + endpointLabel (dst));
    if (dig)
        gate = findGate (rig, appendGate (dug, loop));
    // Turning a closed send up reopens it. Turning it to zero leaves its open flag as it was.
    if (clamped > 0.0f)
        step.set (gate, keys::on, true);
    step.set (gate, keys::amount, value);
}
} // namespace zuno::brenola
