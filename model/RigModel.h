#pragma once

#include "model/RigKeys.h"
#include "model/RigSchema.h"

// Small helpers that read the rig tree the same way everywhere: lookups, endpoint ids and
// their labels, product short names, uids and named undo steps.
namespace zuno::brenola
{
// The parsed form of an endpoint id ("in:2", "field:<uid>:side", "midiin:<port>", ...).
struct Endpoint
{
    enum class Kind
    {
        none,
        in,
        out,
        field,
        side,
        midiIn,
        midiOut
    };

    Kind kind = Kind::none;
    juce::String name; // field uid (field, side) or port name (midiIn, midiOut)
    int pair = 0;      // interface pair 1..16 (in, out)
};

// The two kinds of gate, as a GATE's `kind` spells them ("audio", "midi"); any other text
// names no kind.
enum class GateKind
{
    none,
    audio,
    midi
};
GateKind gateKindOf (const juce::String& text);
juce::String gateKindText (GateKind kind);

// A new rig: name, tempo 120, no clock to follow, version 1 and the four empty lists.
juce::ValueTree makeRig (const juce::String& name);

juce::ValueTree findField (const juce::ValueTree& rig, const juce::String& uid);
juce::ValueTree findGate (const juce::ValueTree& rig, const juce::String& uid);
juce::ValueTree findGateBetween (const juce::ValueTree& rig, GateKind kind, const juce::String& src,
                                 const juce::String& dst);

// The stored scene of a slot (the first SCENE whose `slot` matches), or an invalid tree.
juce::ValueTree findScene (const juce::ValueTree& rig, int slot);

Endpoint parseEndpoint (const juce::String& id);

// Endpoint ids, made in one place.
namespace endpoints
{
    juce::String in (int pair);                      // "in:<pair>"
    juce::String out (int pair);                     // "out:<pair>"
    juce::String field (const juce::String& uid);    // "field:<uid>", a field's main input or output
    juce::String side (const juce::String& uid);     // "field:<uid>:side", its side-chain input
    juce::String midiIn (const juce::String& port);  // "midiin:<port>"
    juce::String midiOut (const juce::String& port); // "midiout:<port>"
} // namespace endpoints

// A new FIELD of a product: a new uid, the product's name, format and kind, on, at the level.
juce::ValueTree makeField (const juce::String& product, const juce::String& format, const juce::String& kind,
                           double level = 1.0);

// A new open GATE: a new uid, its kind and ends, the amount, MIDI channel 0 and no transposition;
// a loop says so.
juce::ValueTree makeGate (GateKind kind, const juce::String& src, const juce::String& dst, double amount,
                          bool loop = false);

// The label that status lines, menus and undo steps show for an endpoint of this rig.
juce::String endpointLabel (const juce::ValueTree& rig, const juce::String& id);

// A product name without its leading "ZUNO ".
juce::String shortName (const juce::String& productName);

// 10 lowercase hex characters; each thread draws from its own generator.
juce::String newUid();

// The name an undo step carries: its label, U+001F, then the wall-clock milliseconds (a step made
// in the millisecond of the one before takes the next, so that no two names repeat).
juce::String undoStepName (const juce::String& label);

// The label part of an undo step name ("CHANGE" when it has none) and its time.
juce::String undoStepLabel (const juce::String& stepName);
juce::Time undoStepTime (const juce::String& stepName);
} // namespace zuno::brenola

namespace zuno::brenola
{
// What decides whether a loaded field node may be kept: its product, or for a box its port
// and channel.
juce::String fieldSignature (const juce::ValueTree& field);

// The PORT entry of this direction ("in" or "out") and name, in the rig or in its PORTS node, or
// an invalid tree.
juce::ValueTree findPortIn (const juce::ValueTree& ports, const juce::String& direction, const juce::String& name);
juce::ValueTree findPort (const juce::ValueTree& rig, const juce::String& direction, const juce::String& name);

// A new PORT entry that means what a missing one means: an input on, an output off, no clock.
juce::ValueTree makePort (const juce::String& direction, const juce::String& name);

// MIDI port settings of the rig: an input it does not mention is on, an output is off.
bool portOn (const juce::ValueTree& rig, const juce::String& direction, const juce::String& name);
bool portClock (const juce::ValueTree& rig, const juce::String& name);
double portLate (const juce::ValueTree& rig, const juce::String& name);
} // namespace zuno::brenola
