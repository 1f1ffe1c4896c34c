#pragma once

#include "model/RigKeys.h"

#include <vector>

// The numbers, whole numbers and switches of the rig tree, each written down once: the node
// it belongs to, what it holds, the value an absent or unreadable one stands for, and the
// range the edits keep it in. Whatever reads or writes one of them (the edits, the engine,
// the rig file reader, scenes, macros, learn and the controller map) goes through its entry,
// so that every reader takes an absent value for what the engine plays.
namespace zuno::brenola
{
struct Property
{
    enum class Kind
    {
        number,  // a double, held in [lo, hi]
        integer, // a whole number, held in [lo, hi]
        flag     // on or off; lo and hi unused
    };

    juce::Identifier type; // the node type it belongs to
    juce::Identifier key;
    Kind kind = Kind::number;
    double fallback = 0.0;
    double lo = 0.0, hi = 0.0;
    // For an integer that decides whether its node is usable at all: a node whose value is
    // out of range (an absent one reads 0) is dropped from a rig read from a file.
    bool dropsNode = false;

    // The value as the program reads it: an absent, void or non-finite value, or a text that
    // holds no number, gives the fallback, anything else is held in the range (a text read with
    // numberText).
    double read (const juce::ValueTree& node) const;
    // The value as stored, not clamped (a copy of the tree keeps it as it is), or the fallback
    // when it is absent.
    juce::var stored (const juce::ValueTree& node) const;
    int readInt (const juce::ValueTree& node) const;
    // A value typed or written as text (numberText's reading), held in the range; the fallback
    // when the text holds no number.
    double fromText (const juce::String& text) const;
    bool readFlag (const juce::ValueTree& node) const;

    // A value held in the range; NaN stays NaN (the edits ignore it before they clamp).
    double clamp (double value) const { return value < lo ? lo : (value > hi ? hi : value); }
    float clamp (float value) const
    {
        return value < (float) lo ? (float) lo : (value > (float) hi ? (float) hi : value);
    }
    int clamp (int value) const { return value < (int) lo ? (int) lo : (value > (int) hi ? (int) hi : value); }

    // Whether a value lies in the range.
    bool holds (double value) const { return value >= lo && value <= hi; }

    // A control's position 0..1 across the range, and the value at a position (both in single
    // precision, as the knobs and controllers move them).
    float position (const juce::ValueTree& node) const;
    float positionOf (double value) const { return ((float) value - (float) lo) / (float) (hi - lo); }
    float valueAt (float position) const { return (float) lo + (float) (hi - lo) * position; }
};

namespace props
{
    // RIG
    extern const Property tempo, masterLevel, lookahead, sceneBars;
    // FIELD
    extern const Property fieldOn, fieldLevel, fieldPan, fieldMute, fieldSolo, fieldReturn, fieldLate, hwChannel,
        hwPair;
    // GATE (the MIDI settings mirror GateShape's defaults)
    extern const Property gateOn, gateAmount, gateLoop, gateChannel, gateChannelOut, gateTranspose, gateLowest,
        gateHighest, gateVelLow, gateVelHigh, gateVelFixed, gateOctDown, gateOctUp;
    // PORT (an absent PORT entry is another matter: see portOn)
    extern const Property portOn, portClock, portLate;
    // LINK
    extern const Property linkChannel, linkCc;
    // SCENE and its snapshots of fields and gates, which read as the field or gate they hold
    extern const Property sceneSlot, sceneMaster, shotLevel, shotPan, shotOn, shotAmount, shotGateOn;
    // MACRO and MAP
    extern const Property macroSlot, macroValue, mapLo, mapHi;
} // namespace props

// Every entry above, in that order.
const std::vector<const Property*>& rigSchema();

// The entry of a node type's property, or nullptr.
const Property* findProperty (const juce::Identifier& type, const juce::Identifier& key);
} // namespace zuno::brenola
