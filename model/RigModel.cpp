/*
 * Builds and reads the rig ValueTree. Factories for rigs, fields, gates and ports write each node
 * with its starting properties. Lookups scan the FIELDS, GATES, SCENES or PORTS list in order and
 * return the first match or an invalid tree. Endpoint ids are plain strings: parseEndpoint splits
 * one into a kind plus a name or pair, and endpointLabel turns that into display text with
 * findField's help. Undo step names join a label and a time around one separator, which
 * undoStepLabel and undoStepTime split again.
 */
#include "model/RigModel.h"

#include "model/NumberText.h"

namespace zuno::brenola
{
namespace
{
    // undoStepName writes this control character between label and time. Both readers split at its
    // first occurrence, so a label holding it is cut there.
    constexpr juce::juce_wchar stepSeparator = 0x1f;

    // If the list node is absent, getChildWithName gives an invalid tree with no children, so the
    // loop finds nothing. Duplicate uids resolve to the first in list order.
    juce::ValueTree childById (const juce::ValueTree& rig, const juce::Identifier& listType, const juce::String& uid)
    {
        // An empty uid names nothing, even where a node lacks its uid.
        if (uid.isEmpty())
            return {};
        auto list = rig.getChildWithName (listType);
        for (const auto& child : list)
            if (child[keys::uid].toString() == uid)
                return child;
        return {};
    }
} // namespace

// SCENES is not created here; findScene copes with its absence by returning an invalid tree.
juce::ValueTree makeRig (const juce::String& name)
{
    juce::ValueTree rig (keys::RIG);
    rig.setProperty (keys::name, name, nullptr);
    rig.setProperty (keys::tempo, 120.0, nullptr);
    rig.setProperty (keys::follow, juce::String(), nullptr);
    rig.setProperty (keys::version, 1, nullptr);
    rig.appendChild (juce::ValueTree (keys::FIELDS), nullptr);
    rig.appendChild (juce::ValueTree (keys::GATES), nullptr);
    rig.appendChild (juce::ValueTree (keys::PORTS), nullptr);
    rig.appendChild (juce::ValueTree (keys::LEARN), nullptr);
    return rig;
}

juce::ValueTree findField (const juce::ValueTree& rig, const juce::String& uid)
{
    return childById (rig, keys::FIELDS, uid);
}

juce::ValueTree findGate (const juce::ValueTree& rig, const juce::String& uid)
{
    return childById (rig, keys::GATES, uid);
}

// Scenes with no slot property are skipped, and the first match in child order wins.
juce::ValueTree findScene (const juce::ValueTree& rig, int slot)
{
    for (const auto& scene : rig.getChildWithName (keys::SCENES))
        if (scene.hasProperty (keys::slot) && (int) scene[keys::slot] == slot)
            return scene;
    return {};
}

// The match is exact and case-sensitive, so "Audio" or "" yields none.
GateKind gateKindOf (const juce::String& text)
{
    if (text == audioKind)
        return GateKind::audio;
    if (text == midiKind)
        return GateKind::midi;
    return GateKind::none;
}

// none gives an empty string, so findGateBetween with GateKind::none matches gates whose kind is
// empty or missing, since a missing property reads as empty text.
juce::String gateKindText (GateKind kind)
{
    switch (kind)
    {
        case GateKind::audio: return audioKind;
        case GateKind::midi: return midiKind;
        case GateKind::none: break;
    }
    return {};
}

juce::ValueTree findGateBetween (const juce::ValueTree& rig, GateKind kind, const juce::String& src,
                                 const juce::String& dst)
{
    const auto text = gateKindText (kind);
    for (const auto& gate : rig.getChildWithName (keys::GATES))
        if (gate[keys::kind].toString() == text && gate[keys::src].toString() == src
            && gate[keys::dst].toString() == dst)
            return gate;
    return {};
}

namespace endpoints
{
    // Values go in unchecked here; parseEndpoint is where a pair outside 1..16 is refused.
    juce::String in (int pair) { return "in:" + juce::String (pair); }
    juce::String out (int pair) { return "out:" + juce::String (pair); }
    juce::String field (const juce::String& uid) { return "field:" + uid; }
    juce::String side (const juce::String& uid) { return "field:" + uid + ":side"; }
    juce::String midiIn (const juce::String& port) { return "midiin:" + port; }
    juce::String midiOut (const juce::String& port) { return "midiout:" + port; }
} // namespace endpoints

juce::ValueTree makeField (const juce::String& product, const juce::String& format, const juce::String& kind,
                           double level)
{
    juce::ValueTree field (keys::FIELD);
    field.setProperty (keys::uid, newUid(), nullptr);
    field.setProperty (keys::product, product, nullptr);
    field.setProperty (keys::format, format, nullptr);
    field.setProperty (keys::kind, kind, nullptr);
    field.setProperty (keys::on, true, nullptr);
    field.setProperty (keys::level, level, nullptr);
    return field;
}

// loop is written only when true; a gate without it reads false through props::gateLoop's
// fallback. on is set to true because gateOn falls back to off.
juce::ValueTree makeGate (GateKind kind, const juce::String& src, const juce::String& dst, double amount, bool loop)
{
    juce::ValueTree gate (keys::GATE);
    gate.setProperty (keys::uid, newUid(), nullptr);
    gate.setProperty (keys::kind, gateKindText (kind), nullptr);
    gate.setProperty (keys::src, src, nullptr);
    gate.setProperty (keys::dst, dst, nullptr);
    gate.setProperty (keys::on, true, nullptr);
    gate.setProperty (keys::amount, amount, nullptr);
    gate.setProperty (keys::channel, 0, nullptr);
    gate.setProperty (keys::transpose, 0, nullptr);
    if (loop)
        gate.setProperty (keys::loop, true, nullptr);
    return gate;
}

// Prefixes are tested in order, and an id matching none returns the default Endpoint with kind
// none. "field:ab12:side" gives side with name "ab12", while "field:ab12" gives field. For MIDI
// ids the name is everything after the first colon, so "midiin:a:b" names "a:b".
Endpoint parseEndpoint (const juce::String& id)
{
    Endpoint e;
    auto afterColon = [&id] { return id.fromFirstOccurrenceOf (":", false, false); };

    if (id.startsWith ("field:"))
    {
        auto rest = id.substring (6);
        if (rest.endsWith (":side"))
        {
            e.kind = Endpoint::Kind::side;
            e.name = rest.dropLastCharacters (5);
        }
        else
        {
            e.kind = Endpoint::Kind::field;
            e.name = rest;
        }
        return e;
    }

    if (id.startsWith ("in:") || id.startsWith ("out:"))
    {
        // "out:" never begins with "in:", so this one test tells the two apart.
        e.kind = id.startsWith ("in:") ? Endpoint::Kind::in : Endpoint::Kind::out;
        // Pair 0 and 17 stand for every number below 1 and above 16.
        e.pair = numberText::readInt (afterColon(), 0, 17, 0);
        // "in:0", "in:20" or unreadable text all return the default Endpoint with kind none, not a
        // pair at the edge.
        if (e.pair < 1 || e.pair > 16)
            return {};
        return e;
    }

    if (id.startsWith ("midiin:"))
    {
        e.kind = Endpoint::Kind::midiIn;
        e.name = afterColon();
    }
    else if (id.startsWith ("midiout:"))
    {
        e.kind = Endpoint::Kind::midiOut;
        e.name = afterColon();
    }
    return e;
}

juce::String endpointLabel (const juce::ValueTree& rig, const juce::String& id)
{
    const auto e = parseEndpoint (id);
    // Pair p covers channels 2p-1 and 2p, so pair 2 shows "3-4".
    auto pairText = [&e] { return juce::String (2 * e.pair - 1) + "-" + juce::String (2 * e.pair); };
    auto fieldName = [&] {
        auto field = findField (rig, e.name);
        // An uid that no FIELD carries shows "?".
        return field.isValid() ? shortName (field[keys::product].toString()) : juce::String ("?");
    };

    switch (e.kind)
    {
        case Endpoint::Kind::in: return "INPUTS " + pairText();
        // Output pair 1 is labelled MAIN OUT instead of "OUTPUTS 1-2".
        case Endpoint::Kind::out: return e.pair == 1 ? juce::String ("MAIN OUT") : "OUTPUTS " + pairText();
        case Endpoint::Kind::field: return fieldName();
        case Endpoint::Kind::side: return fieldName() + " SIDE CHAIN";
        case Endpoint::Kind::midiIn: return e.name == "all" ? juce::String ("EVERY MIDI IN") : "MIDI IN " + e.name;
        case Endpoint::Kind::midiOut: return "MIDI OUT " + e.name;
        case Endpoint::Kind::none: break;
    }
    return "?";
}

juce::String shortName (const juce::String& productName)
{
    // Only the exact prefix "ZUNO " with its space is removed; "Zuno X" stays as it is.
    return productName.startsWith ("ZUNO ") ? productName.substring (5) : productName;
}

juce::String newUid()
{
    // The lambda runs once per thread, seeding that thread's generator the first time newUid is
    // called there.
    thread_local juce::Random random = [] {
        juce::Random r;
        r.setSeedRandomly();
        return r;
    }();
    const auto bits = (juce::uint64) random.nextInt64();
    // The hex text is padded to 16 digits so leading zeros keep their place, then cut to the first
    // 10 digits, which keeps the top 40 of the 64 random bits.
    return juce::String::toHexString ((juce::int64) bits).paddedLeft ('0', 16).substring (0, 10);
}

juce::String undoStepName (const juce::String& label)
{
    // No two steps share a time, so no two share a name, even when made in one millisecond: the
    // history goes to the step picked by its name. (Message thread only.)
    static juce::int64 last = 0;
    // If the clock reads 1000 twice, the names get 1000 and 1001; a clock that steps back still
    // yields rising times.
    last = juce::jmax (juce::Time::currentTimeMillis(), last + 1);
    return label + juce::String::charToString (stepSeparator) + juce::String (last);
}

juce::String undoStepLabel (const juce::String& stepName)
{
    // A name without the separator is all label; an empty label, as in a name that starts with the
    // separator, shows CHANGE.
    auto label = stepName.upToFirstOccurrenceOf (juce::String::charToString (stepSeparator), false, false);
    return label.isEmpty() ? juce::String ("CHANGE") : label;
}

juce::Time undoStepTime (const juce::String& stepName)
{
    const auto sep = stepName.indexOfChar (stepSeparator);
    // A name without the separator gives time 0, the epoch.
    return juce::Time (sep < 0 ? 0 : stepName.substring (sep + 1).getLargeIntValue());
}
} // namespace zuno::brenola

namespace zuno::brenola
{
juce::String fieldSignature (const juce::ValueTree& field)
{
    // Hardware fields are told apart by port and channel, as in "HW|<port>|3", and the channel
    // goes through hwChannel, so a missing one reads 0. Every other kind is keyed by product name
    // alone, so two fields of one product share a signature.
    if (field[keys::kind].toString() == hardwareKind)
        return "HW|" + field[keys::hwPort].toString() + "|" + juce::String (props::hwChannel.readInt (field));
    return field[keys::product].toString();
}

juce::ValueTree findPortIn (const juce::ValueTree& ports, const juce::String& direction, const juce::String& name)
{
    // Direction and name must both match exactly, and the first such PORT wins.
    for (const auto& port : ports)
        if (port[keys::dir].toString() == direction && port[keys::name].toString() == name)
            return port;
    return {};
}

juce::ValueTree findPort (const juce::ValueTree& rig, const juce::String& direction, const juce::String& name)
{
    return findPortIn (rig.getChildWithName (keys::PORTS), direction, name);
}

juce::ValueTree makePort (const juce::String& direction, const juce::String& name)
{
    juce::ValueTree port (keys::PORT);
    port.setProperty (keys::dir, direction, nullptr);
    port.setProperty (keys::name, name, nullptr);
    // on is true only for "in", which matches what portOn gives for a missing port.
    port.setProperty (keys::on, direction == "in", nullptr);
    port.setProperty (keys::clock, false, nullptr);
    return port;
}

bool portOn (const juce::ValueTree& rig, const juce::String& direction, const juce::String& name)
{
    const auto port = findPort (rig, direction, name);
    // A PORT that exists but lacks on reads off, even for an input, because props::portOn falls
    // back to 0.
    return port.isValid() ? props::portOn.readFlag (port) : direction == "in";
}

bool portClock (const juce::ValueTree& rig, const juce::String& name)
{
    // Clock is read only from output ports, and a missing port means no clock.
    const auto port = findPort (rig, "out", name);
    return port.isValid() && props::portClock.readFlag (port);
}

double portLate (const juce::ValueTree& rig, const juce::String& name)
{
    // findPort may return an invalid tree, which holds no properties, so Property::read returns
    // its fallback of 0.
    return props::portLate.read (findPort (rig, "out", name));
}
} // namespace zuno::brenola
