#pragma once

#include "model/GateShape.h"
#include "model/RigKeys.h"

// Reads of the rig tree that the edits, the views and the controllers share, so that every
// one of them takes an absent property for the same value.
namespace zuno::brenola
{
// A field plays unless its `on` says otherwise: an absent `on` counts as on, as the engine
// plays it.
bool fieldOn (const juce::ValueTree& field);

// Whether setting the property to this value changes how the program reads it: a value equal to
// the stored one, or one that reads as the stored one does (an absent property reads as its
// default; a number that is the same single-precision value, as the controls move them),
// changes nothing and is no move of the control.
bool wouldChange (const juce::ValueTree& node, const juce::Identifier& key, const juce::var& value);

// The uids of the fields whose `ret` is set, in rig order.
juce::StringArray returnFields (const juce::ValueTree& rig);

// A gate's MIDI settings as stored; absent ones, and a gate the rig does not hold, keep the
// defaults. Nothing is clamped.
GateShape gateShape (const juce::ValueTree& rig, const juce::String& gateUid);

// The PORT entry of this direction and name in the rig's PORTS, appended through the given
// undo manager (or none) when missing: on for an input, off for an output, no clock.
juce::ValueTree findOrAddPort (juce::ValueTree ports, const juce::String& dir, const juce::String& name,
                               juce::UndoManager* undo);
} // namespace zuno::brenola
