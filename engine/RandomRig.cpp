/*
 * roll nudges field levels and audio send amounts toward random targets by an amount, and flips
 * send routes by chance, all in one undo step. It keeps a copy of the rig from before the first
 * roll and one after the latest roll. swap copies level and on, or amount and on, from one of
 * those copies into the live fields and gates still present. reset returns chosen parts to
 * defaults as one step. tell announces only when hasOriginal or the showing flag actually changed.
 */
#include "engine/RandomRig.h"

#include "engine/Engine.h"
#include "model/RigModel.h"

namespace zuno::brenola
{
namespace
{
    // Where a rolled level and a rolled send land at full amount.
    constexpr float lowestLevel = 0.35f, levelSpan = 1.15f - lowestLevel;
    // Level targets fall between 0.35 and 1.15; send targets between 0.05 and 1.0.
    constexpr float lowestSend = 0.05f, sendSpan = 0.95f;

    // RESET's gates: a gate into the main out at full, any other (a send) at half.
    constexpr double fullGate = 1.0, sendGate = 0.5;

    // Moves a value from where it is towards the target by the amount, in single precision, and
    // writes it when that changed it (a value that stays keeps its exact stored form).
    void nudge (UndoSteps::Scope& step, juce::ValueTree node, const Property& property, float target, float amount)
    {
        const auto value = (float) property.read (node);
        // For example, a value of 1.0, a target of 0.4 and an amount of 0.5 give 1.0 + 0.5 ×
        // (−0.6) = 0.7. An amount of 0 moves nothing and writes nothing.
        const auto moved = property.clamp (value + amount * (target - value));
        if (moved != value)
            step.set (node, property.key, (double) moved);
    }

    void removeAll (UndoSteps::Scope& step, juce::ValueTree node)
    {
        // Backwards, so each removal leaves the indices still to visit in place.
        for (auto i = node.getNumChildren(); --i >= 0;)
            step.removeChild (node, node.getChild (i));
    }

    // Copies what ORIGINAL and BACK TO RANDOM swap, from a stored node to the rig's node.
    void copyFrom (UndoSteps::Scope& step, const juce::ValueTree& from, juce::ValueTree to, const Property& a,
                   const Property& b)
    {
        // Writes the source's stored form of both properties into the live node.
        step.set (to, a.key, a.stored (from));
        step.set (to, b.key, b.stored (from));
    }
} // namespace

RandomRig::RandomRig (Engine& e) : engine (e) {}

// For example, 24.9 gives SUBTLE, 50 gives BOLD and 80 gives WILD.
juce::String RandomRig::amountWord (double percent)
{
    if (percent < 25.0)
        return "SUBTLE";
    if (percent < 50.0)
        return "MILD";
    if (percent < 80.0)
        return "BOLD";
    return "WILD";
}

void RandomRig::forget()
{
    JUCE_ASSERT_MESSAGE_THREAD
    original = rolled = {};
    showing = false;
    tell();
}

void RandomRig::tell()
{
    if (original.isValid() == toldOriginal && showing == toldShowing)
        return;
    toldOriginal = original.isValid();
    toldShowing = showing;
    changes.announce();
}

juce::String RandomRig::roll (const juce::StringArray& parts, float amount, juce::Random& random)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! original.isValid() || showing)
        original = engine.rig.createCopy();
    showing = false;

    const auto names = parts.joinIntoString (" ");
    {
        // The amount is shown as a percentage: 0.3 becomes 30, labelled MILD.
        UndoSteps::Scope step (engine.steps, "RANDOM " + names + " (" + amountWord ((double) (100.0f * amount)) + ")");

        if (parts.contains (levels))
            for (auto field : engine.rig.getChildWithName (keys::FIELDS))
                nudge (step, field, props::fieldLevel, lowestLevel + random.nextFloat() * levelSpan, amount);

        const auto rollSends = parts.contains (sends), rollRoutes = parts.contains (routes);
        // Sends and routes draw from the generator per gate in that order, so the same seed gives
        // different rolls for different parts.
        for (auto gate : engine.rig.getChildWithName (keys::GATES))
        {
            // MIDI gates and the water into the main out are never rolled.
            if (gateKindOf (gate[keys::kind].toString()) != GateKind::audio || gate[keys::dst].toString() == mainOut)
                continue;
            if (rollSends)
                nudge (step, gate, props::gateAmount, lowestSend + random.nextFloat() * sendSpan, amount);
            // A route flips with chance amount / 2: at full amount half the sends flip, at zero
            // none do.
            if (rollRoutes && 0.5f * amount > random.nextFloat())
                step.set (gate, keys::on, ! props::gateOn.readFlag (gate));
        }
    }
    // Taken after the scope closes, so the copy holds the finished roll.
    rolled = engine.rig.createCopy();
    tell();
    return "ROLLED  " + names + "  (NEVER TEMPO, THE PORTS, THE MAIN OUT, OR INSIDE A PRODUCT)";
}

juce::String RandomRig::reset (const juce::StringArray& parts)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Removed products keep their sound in the history.
    engine.captureStates();

    auto& rig = engine.rig;
    const auto names = parts.joinIntoString (" ");
    {
        UndoSteps::Scope step (engine.steps, "RESET " + names);
        auto fieldList = rig.getChildWithName (keys::FIELDS), gateList = rig.getChildWithName (keys::GATES);

        // Parts run in this fixed order. After FIELDS empties both lists, LEVELS and GATES find
        // nothing to set, and WIRING digs no gates.
        if (parts.contains (fields))
        {
            removeAll (step, gateList);
            removeAll (step, fieldList);
        }

        if (parts.contains (levels))
        {
            // Mute and solo go back inside the step too, so that UNDO brings back the whole mix.
            for (auto field : fieldList)
            {
                step.set (field, keys::level, props::fieldLevel.fallback);
                step.set (field, keys::on, true);
                step.set (field, keys::pan, props::fieldPan.fallback);
                step.set (field, keys::mute, false);
                step.set (field, keys::solo, false);
            }
            step.set (rig, keys::masterLevel, props::masterLevel.fallback);
        }

        // Every non-MIDI field goes to the main out at full. Only the first instrument in field
        // order gets every MIDI input.
        if (parts.contains (wiring) && gateList.isValid())
        {
            removeAll (step, gateList);
            juce::String instrument;
            for (const auto& field : fieldList)
            {
                const auto kind = field[keys::kind].toString();
                const auto uid = field[keys::uid].toString();
                if (kind != midiProductKind)
                    step.append (gateList, makeGate (GateKind::audio, endpoints::field (uid), mainOut, fullGate));
                if (kind == instrumentKind && instrument.isEmpty())
                    instrument = uid;
            }
            if (instrument.isNotEmpty())
                step.append (gateList, makeGate (GateKind::midi, everyMidiIn, endpoints::field (instrument), fullGate));
        }

        if (parts.contains (gates))
        {
            for (auto gate : gateList)
            {
                step.set (gate, keys::on, true);
                // Gates into the main out return to 1.0 and every other gate to 0.5.
                step.set (gate, keys::amount, gate[keys::dst].toString() == mainOut ? fullGate : sendGate);
            }
        }

        if (parts.contains (clock))
        {
            // The rig's own clock at the default tempo, with clock output switched off on every
            // listed port.
            step.set (rig, keys::tempo, props::tempo.fallback);
            step.set (rig, keys::follow, juce::String());
            for (auto port : rig.getChildWithName (keys::PORTS))
                step.set (port, keys::clock, false);
        }
    }
    return "RESET  " + names + "  (UNDO TAKES IT BACK)";
}

void RandomRig::swap()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! original.isValid())
        return;

    // While ORIGINAL shows, the values come from the last roll; otherwise from the original.
    // Fields and gates missing from the live rig are skipped, and ones added since are left alone.
    const auto back = showing;
    const auto source = back ? rolled : original;
    {
        UndoSteps::Scope step (engine.steps, back ? "BACK TO RANDOM" : "ORIGINAL");
        for (const auto& stored : source.getChildWithName (keys::FIELDS))
            if (auto field = findField (engine.rig, stored[keys::uid].toString()); field.isValid())
                copyFrom (step, stored, field, props::fieldLevel, props::fieldOn);
        for (const auto& stored : source.getChildWithName (keys::GATES))
            if (auto gate = findGate (engine.rig, stored[keys::uid].toString()); gate.isValid())
                copyFrom (step, stored, gate, props::gateAmount, props::gateOn);
    }
    showing = ! back;
    tell();
}
} // namespace zuno::brenola
