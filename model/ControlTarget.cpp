/*
 * Converts between target ids and ControlTarget values, and answers what a target moves. parse
 * splits an id on colons and builds the value through the for* factories. id writes it back from
 * kind, uid, control and number, using the same name table, so parse followed by id gives one
 * spelling. isToggle and property read only kind and control.
 */
#include "model/ControlTarget.h"

namespace zuno::brenola
{
namespace
{
    using Kind = ControlTarget::Kind;
    using Control = ControlTarget::Control;

    struct ControlName
    {
        Control control;
        const char* text;
    };
    // The one table for both directions: a control listed here parses from its text and writes
    // back as that text.
    constexpr ControlName controlNames[] { { Control::on, "on" },     { Control::level, "level" },
                                           { Control::pan, "pan" },   { Control::mute, "mute" },
                                           { Control::solo, "solo" }, { Control::amount, "amount" } };

    Control controlOf (const juce::String& text)
    {
        for (const auto& c : controlNames)
            if (text == c.text)
                return c.control;
        return Control::none;
    }

    juce::String textOf (Control control)
    {
        for (const auto& c : controlNames)
            if (c.control == control)
                return c.text;
        return {};
    }

    // A whole number of plain digits, or -1.
    int wholeNumber (const juce::String& text)
    {
        // Digits only rules out signs, blanks and points; at most nine digits keeps the value
        // within int. "007" gives 7, while "-1" and "" give -1.
        return text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 9 ? text.getIntValue() : -1;
    }
} // namespace

ControlTarget ControlTarget::parse (const juce::String& id)
{
    // Each simple kind is matched against its own id, so parse accepts exactly what id writes for
    // it.
    for (const auto simple : { Kind::play, Kind::rec, Kind::tempo, Kind::master })
        if (id == forKind (simple).id())
            return forKind (simple);

    juce::StringArray tokens;
    tokens.addTokens (id, ":", "");

    if (tokens.size() == 2 && (tokens[0] == "macro" || tokens[0] == "scene"))
    {
        const auto slot = wholeNumber (tokens[1]);
        // "macro:0" and "scene:9" come out as Kind::none.
        if (slot >= 1 && slot <= 8)
            return forSlot (tokens[0] == "macro" ? Kind::macro : Kind::scene, slot);
        return {};
    }

    // Every other id needs exactly three parts, with a non-empty uid in the middle.
    if (tokens.size() != 3 || tokens[1].isEmpty())
        return {};

    if (tokens[0] == "param")
    {
        const auto index = wholeNumber (tokens[2]);
        // Index 0 is accepted; "param:a:x" is Kind::none.
        return index >= 0 ? forParameter (tokens[1], index) : ControlTarget {};
    }

    // A field's control that is none of its own is its level, a gate's anything but its on
    // switch its amount.
    const auto control = controlOf (tokens[2]);
    if (tokens[0] == "field")
        return forField (tokens[1], control == Control::none || control == Control::amount ? Control::level : control);
    if (tokens[0] == "gate")
        return forGate (tokens[1], control == Control::on ? Control::on : Control::amount);
    return {};
}

ControlTarget ControlTarget::forKind (Kind targetKind)
{
    ControlTarget t;
    t.kind = targetKind;
    return t;
}

ControlTarget ControlTarget::forField (const juce::String& fieldUid, Control what)
{
    ControlTarget t;
    t.kind = Kind::field;
    t.uid = fieldUid;
    t.control = what;
    return t;
}

ControlTarget ControlTarget::forGate (const juce::String& gateUid, Control what)
{
    ControlTarget t;
    t.kind = Kind::gate;
    t.uid = gateUid;
    t.control = what;
    return t;
}

ControlTarget ControlTarget::forParameter (const juce::String& fieldUid, int index)
{
    ControlTarget t;
    t.kind = Kind::param;
    t.uid = fieldUid;
    t.number = index;
    return t;
}

ControlTarget ControlTarget::forSlot (Kind macroOrScene, int slot)
{
    ControlTarget t;
    t.kind = macroOrScene;
    t.number = slot;
    return t;
}

juce::String ControlTarget::id() const
{
    switch (kind)
    {
        case Kind::play: return "play";
        case Kind::rec: return "rec";
        case Kind::tempo: return "tempo";
        case Kind::master: return "master";
        case Kind::macro: return "macro:" + juce::String (number);
        case Kind::scene: return "scene:" + juce::String (number);
        case Kind::field: return "field:" + uid + ":" + textOf (control);
        case Kind::gate: return "gate:" + uid + ":" + textOf (control);
        case Kind::param: return "param:" + uid + ":" + juce::String (number);
        case Kind::none: break;
    }
    return {};
}

// Only forField and forGate set control; the other factories leave it none, so the control tests
// here match only field and gate targets.
bool ControlTarget::isToggle() const
{
    return kind == Kind::play || kind == Kind::rec || kind == Kind::scene || control == Control::on
           || control == Control::mute || control == Control::solo;
}

const Property* ControlTarget::property() const
{
    if (kind == Kind::master)
        return &props::masterLevel;
    // Every gate control but on reads as its amount, as in parse.
    if (kind == Kind::gate)
        return control == Control::on ? &props::gateOn : &props::gateAmount;
    if (kind != Kind::field)
        return nullptr;
    switch (control)
    {
        case Control::on: return &props::fieldOn;
        case Control::level: return &props::fieldLevel;
        case Control::pan: return &props::fieldPan;
        case Control::mute: return &props::fieldMute;
        case Control::solo: return &props::fieldSolo;
        // Amount is no field property, so it gives nullptr, like none.
        case Control::amount:
        case Control::none: break;
    }
    return nullptr;
}
} // namespace zuno::brenola
