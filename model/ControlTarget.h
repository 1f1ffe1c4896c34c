#pragma once

#include "model/RigSchema.h"

// What a learned controller or a macro moves, named by a target id: "play", "rec", "tempo",
// "master", "macro:<n>", "scene:<n>", "field:<uid>:on|level|pan|mute|solo",
// "gate:<uid>:on|amount" and "param:<uid>:<index>" (a product's parameter).
namespace zuno::brenola
{
struct ControlTarget
{
    enum class Kind
    {
        none,
        play,
        rec,
        tempo,
        master,
        macro,
        scene,
        field,
        gate,
        param
    };

    // What a field or gate target moves.
    enum class Control
    {
        none,
        on,
        level,
        pan,
        mute,
        solo,
        amount
    };

    Kind kind = Kind::none;
    Control control = Control::none;
    juce::String uid; // the field (field, param) or gate (gate)
    int number = 0;   // the slot (macro, scene) or the parameter's index (param)

    // An id taken apart; anything it does not know is Kind::none. Of a field, a control that
    // is not one of its own reads as its level; of a gate, anything but "on" as its amount.
    static ControlTarget parse (const juce::String& id);

    static ControlTarget forKind (Kind kind); // PLAY, REC, tempo and the master
    static ControlTarget forField (const juce::String& fieldUid, Control what);
    static ControlTarget forGate (const juce::String& gateUid, Control what);
    static ControlTarget forParameter (const juce::String& fieldUid, int index);
    static ControlTarget forSlot (Kind macroOrScene, int slot);

    // The id again, in its one spelling.
    juce::String id() const;

    bool isNone() const { return kind == Kind::none; }

    // Moved by a press rather than a position: PLAY, REC, a scene, an on, mute or solo switch.
    bool isToggle() const;

    // The property of the rig tree it sets (the master level, a field's level or pan, a gate's
    // amount, an on, mute or solo switch), or nullptr (the transport, tempo's own mapping,
    // macros, scenes and product parameters).
    const Property* property() const;
};
} // namespace zuno::brenola
