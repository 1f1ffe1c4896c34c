/*
 * Works out, on the message thread, which connections a rig field or interface endpoint can take,
 * and why one cannot. socketsOf reports what a field gives and takes. It reads this from its
 * loaded node's channel counts and MIDI abilities or, with no node loaded, from its kind alone.
 * checkAudioGate and checkMidiGate turn a parsed gate end into the graph node it connects to (for
 * audio, a span of at most two channels), or they fill in the upper-case problem text. fieldStatus
 * gives the text shown for a field, empty when nothing is wrong.
 */
#include "engine/Engine.h"

#include "nodes/FieldNode.h"

namespace zuno::brenola
{
namespace
{
    // Names the channels of a one-based stereo pair: pair 1 gives "1-2", pair 3 gives "5-6".
    juce::String pairText (int pair) { return juce::String (2 * pair - 1) + "-" + juce::String (2 * pair); }

} // namespace

FieldSockets Engine::socketsOf (const juce::String& uid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    FieldSockets o;
    const auto kind = findField (rig, uid)[keys::kind].toString();
    if (auto* node = fieldNode (uid))
    {
        const auto mainIn = node->mainInputs();
        // allIns counts every input of the instance and mainIn only the main bus, so any surplus
        // (say 4 against 2) is a side chain; no instance means no side chain.
        const auto allIns = node->instance != nullptr ? node->instance->getTotalNumInputChannels() : 0;
        // A hardware box takes its sound from the desk, never from a gate.
        o.givesAudio = node->getTotalNumOutputChannels() >= 1;
        o.takesAudio = kind != hardwareKind && mainIn >= 1;
        o.sideChain = kind != hardwareKind && allIns > mainIn;
        o.givesMidi = node->producesMidi();
        o.takesMidi = node->acceptsMidi();
        return o;
    }

    // Not loaded (not installed, failed to open, or not built yet): its kind decides.
    if (kind == effectKind)
        o.givesAudio = o.takesAudio = true;
    else if (kind == midiProductKind)
        o.givesMidi = o.takesMidi = true;
    else
        o.givesAudio = o.takesMidi = true;
    return o;
}

bool Engine::checkAudioGate (const Endpoint& end, bool isSource, ChannelSpan& span, juce::String& problem) const
{
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();

    // On false, problem holds the reason and span may already be written, so span is used only on
    // true.
    switch (end.kind)
    {
        case Endpoint::Kind::field:
        case Endpoint::Kind::side:
        {
            const auto name = shortName (findField (rig, end.name)[keys::product].toString());
            auto* node = fieldNode (end.name);
            if (node == nullptr)
            {
                problem = name + " IS " + fieldStatus (end.name);
                return false;
            }
            const auto id = fieldNodes.at (end.name).node;
            const auto nodeIns = node->getTotalNumInputChannels();
            const auto nodeOuts = node->getTotalNumOutputChannels();
            const auto mainIn = node->mainInputs();

            if (isSource)
            {
                // Only the first two outputs are used: a 6-output product gives {id, 0, 2}, a mono
                // one {id, 0, 1}, which wireGates feeds to both gate channels.
                span = { id, 0, juce::jmin (nodeOuts, 2) };
                if (nodeOuts > 0)
                    return true;
                problem = name + " HAS NO AUDIO OUT";
                return false;
            }
            if (end.kind == Endpoint::Kind::field)
            {
                span = { id, 0, juce::jmin (mainIn, 2) };
                if (mainIn > 0)
                    return true;
                problem = name + " TAKES NO AUDIO IN";
                return false;
            }
            // The side chain starts right after the main inputs: 2 main of 4 inputs gives {id, 2,
            // 2}.
            span = { id, mainIn, juce::jmin (nodeIns - mainIn, 2) };
            if (nodeIns - mainIn > 0)
                return true;
            problem = name + " HAS NO SIDE CHAIN";
            return false;
        }

        case Endpoint::Kind::out:
        {
            // Pair 1 as a destination goes through the master node, so it passes the master level;
            // wireGates joins the master to the interface's first pair.
            if (! isSource && outs > 0 && end.pair == 1)
            {
                span = { masterNode, 0, 2 };
                return true;
            }
            // Pair p starts at channel 2p-2: pair 3 with 6 outputs gives {outNode, 4, 2}, with 5
            // outputs {outNode, 4, 1}. An output is never a source, so a source end fails here.
            const auto first = 2 * end.pair - 2;
            span = { outNode, first, juce::jmin (outs - first, 2) };
            if (! isSource && outs > first)
                return true;
            problem = "THE INTERFACE HAS NO OUTPUTS " + pairText (end.pair);
            return false;
        }

        case Endpoint::Kind::in:
        {
            const auto first = 2 * end.pair - 2;
            span = { inNode, first, juce::jmin (ins - first, 2) };
            if (isSource && ins > first)
                return true;
            problem = "THE INTERFACE HAS NO INPUTS " + pairText (end.pair);
            return false;
        }

        case Endpoint::Kind::none:
        case Endpoint::Kind::midiIn:
        case Endpoint::Kind::midiOut:
        default: problem = "NOT A PLACE FOR AUDIO"; return false;
    }
}

bool Engine::checkMidiGate (const Endpoint& end, bool isSource, NodeID& node, juce::String& problem) const
{
    switch (end.kind)
    {
        case Endpoint::Kind::field:
        {
            const auto name = shortName (findField (rig, end.name)[keys::product].toString());
            auto* f = fieldNode (end.name);
            if (f == nullptr)
            {
                problem = name + " IS " + fieldStatus (end.name);
                return false;
            }
            node = fieldNodes.at (end.name).node;
            if (isSource ? f->producesMidi() : f->acceptsMidi())
                return true;
            problem = name + (isSource ? " SENDS NO MIDI" : " TAKES NO MIDI");
            return false;
        }

        case Endpoint::Kind::midiIn:
        {
            const auto it = riverInNodes.find (end.name);
            // River nodes exist only for the ports rebuild wanted (on and listed, plus "all"), and
            // only as sources.
            if (isSource && it != riverInNodes.end())
            {
                node = it->second;
                return true;
            }
            problem = "MIDI IN " + end.name + " IS OFF OR UNPLUGGED";
            return false;
        }

        case Endpoint::Kind::midiOut:
        {
            const auto it = outletNodes.find (end.name);
            if (! isSource && it != outletNodes.end())
            {
                node = it->second;
                return true;
            }
            problem = "MIDI OUT " + end.name + " IS OFF OR UNPLUGGED";
            return false;
        }

        case Endpoint::Kind::none:
        case Endpoint::Kind::in:
        case Endpoint::Kind::out:
        case Endpoint::Kind::side:
        default: problem = "NOT A PLACE FOR MIDI"; return false;
    }
}

juce::String Engine::fieldStatus (const juce::String& uid) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto field = findField (rig, uid);

    // A box is checked first, in this order: its MIDI port, its input pair, then its lateness.
    if (field.isValid() && field[keys::kind].toString() == hardwareKind)
    {
        const auto port = field[keys::hwPort].toString();
        if (port.isNotEmpty() && ! portLists.outputs().contains (port))
            return "MIDI OUT " + port + " IS UNPLUGGED";

        const auto pair = props::hwPair.readInt (field);
        // Pair p needs input channel 2p-2 to exist: pair 2 needs at least 3 inputs.
        if (2 * pair - 2 >= getTotalNumInputChannels())
            return "THE INTERFACE HAS NO INPUTS " + pairText (pair);

        const auto lookahead = props::lookahead.read (rig);
        const auto late = props::fieldLate.read (field);
        // Checked only while a lookahead is set; half a millisecond of slack lets a 10.3 ms box
        // pass a 10 ms lookahead, while 12.6 ms asks for 13.
        if (lookahead > 0.0 && late > lookahead + 0.5)
            return "LATER THAN THE LOOKAHEAD: RAISE IT TO " + juce::String (juce::roundToInt (late))
                   + " ms (THE RIVER)";
    }

    const auto problem = fieldProblems.find (uid);
    if (problem != fieldProblems.end())
        return problem->second;

    if (! field.isValid())
        return {};

    if (! props::fieldOn.readFlag (field))
        return "OFF  (EVERY SETTING STAYS)";

    // A field that is on but is the source of no open gate sends its sound nowhere; MIDI products
    // skip this check.
    if (field[keys::kind].toString() != midiProductKind)
    {
        const auto id = endpoints::field (uid);
        for (const auto& gate : rig.getChildWithName (keys::GATES))
            if (gate[keys::src].toString() == id && props::gateOn.readFlag (gate))
                return {};
        return "NO GATE OPEN: ITS WATER GOES NOWHERE";
    }
    return {};
}
} // namespace zuno::brenola
