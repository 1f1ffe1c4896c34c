/*
 * Describes each typed property of the rig tree as a Property: its node type, key, kind, fallback
 * and, for numbers, a lo..hi range. Readers go through getPropertyPointer, so a missing or void
 * value yields the fallback. Text values are parsed with numberText, and numeric values pass
 * through clamp. rigSchema gathers all the props into one static list, which findProperty scans by
 * node type and key.
 */
#include "model/RigSchema.h"

#include "model/NumberText.h"

#include <cmath>

namespace zuno::brenola
{
// A stored number that is NaN or infinite becomes the fallback instead of being clamped. The
// fallback itself is returned as written, even where it lies outside lo..hi.
double Property::read (const juce::ValueTree& node) const
{
    const auto* v = node.getPropertyPointer (key);
    if (v == nullptr || v->isVoid())
        return fallback;
    if (v->isString())
        return numberText::read (v->toString(), lo, hi, fallback);
    const auto x = (double) *v;
    return std::isfinite (x) ? clamp (x) : fallback;
}

double Property::fromText (const juce::String& text) const
{
    // Integer kinds parse with lo, hi and fallback truncated to int; all other kinds parse as
    // double.
    return kind == Kind::integer ? (double) numberText::readInt (text, (int) lo, (int) hi, (int) fallback)
                                 : numberText::read (text, lo, hi, fallback);
}

// Returns the raw stored value without clamping, or else a fallback typed by kind: a bool for
// flags, an int for integers and a double otherwise.
juce::var Property::stored (const juce::ValueTree& node) const
{
    const auto* v = node.getPropertyPointer (key);
    if (v != nullptr && ! v->isVoid())
        return *v;
    if (kind == Kind::flag)
        return fallback != 0.0;
    if (kind == Kind::integer)
        return (int) fallback;
    return fallback;
}

int Property::readInt (const juce::ValueTree& node) const
{
    const auto* v = node.getPropertyPointer (key);
    if (v == nullptr || v->isVoid())
        return (int) fallback;
    if (v->isString())
        return numberText::readInt (v->toString(), (int) lo, (int) hi, (int) fallback);
    // A number is converted to int before clamping, so 3.7 stored for an integer property reads 3.
    return clamp ((int) *v);
}

bool Property::readFlag (const juce::ValueTree& node) const
{
    const auto* v = node.getPropertyPointer (key);
    // No range applies to flags; any present value is converted to bool as stored.
    return v == nullptr || v->isVoid() ? fallback != 0.0 : (bool) *v;
}

float Property::position (const juce::ValueTree& node) const
{
    // Maps the read value linearly onto 0..1 across lo..hi: a tempo of 120 gives (120 - 30) / 270,
    // about 0.333.
    return ((float) read (node) - (float) lo) / (float) (hi - lo);
}

namespace props
{
    using K = Property::Kind;

    // Arguments run node type, key, kind, fallback, lo, hi; flags give only a fallback.
    const Property tempo { keys::RIG, keys::tempo, K::number, 120.0, 30.0, 300.0 };
    const Property masterLevel { keys::RIG, keys::masterLevel, K::number, 1.0, 0.0, 1.25 };
    const Property lookahead { keys::RIG, keys::lookahead, K::number, 0.0, 0.0, 200.0 };
    const Property sceneBars { keys::RIG, keys::sceneBars, K::number, 0.0, -1.0, 8.0 };

    // fieldOn falls back to on while gateOn falls back to off, so a FIELD without on reads on and
    // a GATE without it reads off.
    const Property fieldOn { keys::FIELD, keys::on, K::flag, 1.0 };
    const Property fieldLevel { keys::FIELD, keys::level, K::number, 1.0, 0.0, 1.25 };
    const Property fieldPan { keys::FIELD, keys::pan, K::number, 0.0, -1.0, 1.0 };
    const Property fieldMute { keys::FIELD, keys::mute, K::flag, 0.0 };
    const Property fieldSolo { keys::FIELD, keys::solo, K::flag, 0.0 };
    const Property fieldReturn { keys::FIELD, keys::ret, K::flag, 0.0 };
    const Property fieldLate { keys::FIELD, keys::late, K::number, 0.0, 0.0, 250.0 };
    const Property hwChannel { keys::FIELD, keys::hwChannel, K::integer, 0.0, 0.0, 16.0 };
    const Property hwPair { keys::FIELD, keys::hwPair, K::integer, 1.0, 1.0, 16.0 };

    const Property gateOn { keys::GATE, keys::on, K::flag, 0.0 };
    const Property gateAmount { keys::GATE, keys::amount, K::number, 0.0, 0.0, 1.0 };
    const Property gateLoop { keys::GATE, keys::loop, K::flag, 0.0 };
    const Property gateChannel { keys::GATE, keys::channel, K::integer, 0.0, 0.0, 16.0 };
    const Property gateChannelOut { keys::GATE, keys::channelOut, K::integer, 0.0, 0.0, 16.0 };
    const Property gateTranspose { keys::GATE, keys::transpose, K::integer, 0.0, -48.0, 48.0 };
    // Missing note and velocity bounds read as the widest ranges, 0..127 and 1..127.
    const Property gateLowest { keys::GATE, keys::lowest, K::integer, 0.0, 0.0, 127.0 };
    const Property gateHighest { keys::GATE, keys::highest, K::integer, 127.0, 0.0, 127.0 };
    const Property gateVelLow { keys::GATE, keys::velLow, K::integer, 1.0, 1.0, 127.0 };
    const Property gateVelHigh { keys::GATE, keys::velHigh, K::integer, 127.0, 1.0, 127.0 };
    const Property gateVelFixed { keys::GATE, keys::velFixed, K::integer, 0.0, 0.0, 127.0 };
    const Property gateOctDown { keys::GATE, keys::octDown, K::flag, 0.0 };
    const Property gateOctUp { keys::GATE, keys::octUp, K::flag, 0.0 };

    // Falls back to off, which is what the model's portOn returns for an existing PORT without on;
    // a missing PORT is handled there instead.
    const Property portOn { keys::PORT, keys::on, K::flag, 0.0 };
    const Property portClock { keys::PORT, keys::clock, K::flag, 0.0 };
    const Property portLate { keys::PORT, keys::late, K::number, 0.0, 0.0, 250.0 };

    // The fallback 0 lies below lo 1, so a link with no channel reads 0, a value no stored channel
    // within 1..16 has; sceneSlot and macroSlot do the same below.
    const Property linkChannel { keys::LINK, keys::channel, K::integer, 0.0, 1.0, 16.0, true };
    const Property linkCc { keys::LINK, keys::cc, K::integer, 0.0, 0.0, 127.0, true };

    const Property sceneSlot { keys::SCENE, keys::slot, K::integer, 0.0, 1.0, 8.0, true };
    // masterLevel appears on both RIG and SCENE, so props are told apart by type as well as key.
    const Property sceneMaster { keys::SCENE, keys::masterLevel, K::number, 1.0, 0.0, 1.25 };
    const Property shotLevel { keys::FV, keys::level, K::number, 1.0, 0.0, 1.25 };
    const Property shotPan { keys::FV, keys::pan, K::number, 0.0, -1.0, 1.0 };
    const Property shotOn { keys::FV, keys::on, K::flag, 1.0 };
    const Property shotAmount { keys::GV, keys::amount, K::number, 0.0, 0.0, 1.0 };
    const Property shotGateOn { keys::GV, keys::on, K::flag, 0.0 };

    const Property macroSlot { keys::MACRO, keys::slot, K::integer, 0.0, 1.0, 8.0, true };
    const Property macroValue { keys::MACRO, keys::value, K::number, 0.0, 0.0, 1.0 };
    const Property mapLo { keys::MAP, keys::lo, K::number, 0.0, 0.0, 1.0 };
    const Property mapHi { keys::MAP, keys::hi, K::number, 0.0, 0.0, 1.0 };
} // namespace props

const std::vector<const Property*>& rigSchema()
{
    using namespace props;
    // Built once on the first call, in declaration order. If two entries ever shared a type and
    // key, findProperty would return the earlier one.
    static const std::vector<const Property*> all {
        &tempo,      &masterLevel, &lookahead,    &sceneBars,      &fieldOn,       &fieldLevel, &fieldPan,
        &fieldMute,  &fieldSolo,   &fieldReturn,  &fieldLate,      &hwChannel,     &hwPair,     &gateOn,
        &gateAmount, &gateLoop,    &gateChannel,  &gateChannelOut, &gateTranspose, &gateLowest, &gateHighest,
        &gateVelLow, &gateVelHigh, &gateVelFixed, &gateOctDown,    &gateOctUp,     &portOn,     &portClock,
        &portLate,   &linkChannel, &linkCc,       &sceneSlot,      &sceneMaster,   &shotLevel,  &shotPan,
        &shotOn,     &shotAmount,  &shotGateOn,   &macroSlot,      &macroValue,    &mapLo,      &mapHi,
    };
    return all;
}

const Property* findProperty (const juce::Identifier& type, const juce::Identifier& key)
{
    // The scan is linear and returns nullptr when no prop matches the pair, as with RIG and name.
    for (const auto* p : rigSchema())
        if (p->type == type && p->key == key)
            return p;
    return nullptr;
}
} // namespace zuno::brenola
