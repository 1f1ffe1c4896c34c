#include "ui/main/RandomReset.h"

#include "engine/CompoundStep.h"

namespace zuno::brenola
{
namespace
{
    // Where a rolled level and a rolled send land at full amount.
    constexpr float lowestLevel = 0.35f, levelSpan = 1.15f - lowestLevel;
    constexpr float lowestSend = 0.05f, sendSpan = 0.95f;

    // RESET's gates: a gate into the main out at full, any other (a send) at half.
    constexpr double fullGate = 1.0, sendGate = 0.5;

    const juce::String levels { "LEVELS" }, sends { "SENDS" }, routes { "ROUTES" }, gatesChip { "GATES" },
        wiring { "WIRING" }, clockChip { "CLOCK" }, fieldsChip { "FIELDS" };

    // Moves a value from where it is towards the target by the amount, in single precision, and
    // writes it when that changed it (a value that stays keeps its exact stored form).
    void nudge (juce::ValueTree node, const Property& property, float target, float amount, juce::UndoManager& undo)
    {
        const auto value = (float) property.read (node);
        const auto moved = property.clamp (value + amount * (target - value));
        if (moved != value)
            node.setProperty (property.key, (double) moved, &undo);
    }

    void removeAll (juce::ValueTree node, juce::UndoManager& undo)
    {
        for (auto i = node.getNumChildren(); --i >= 0;)
            node.removeChild (i, &undo);
    }

    juce::ValueTree newGate (const juce::String& kind, const juce::String& src, const juce::String& dst)
    {
        juce::ValueTree gate (keys::GATE);
        gate.setProperty (keys::uid, newUid(), nullptr);
        gate.setProperty (keys::kind, kind, nullptr);
        gate.setProperty (keys::src, src, nullptr);
        gate.setProperty (keys::dst, dst, nullptr);
        gate.setProperty (keys::on, true, nullptr);
        gate.setProperty (keys::amount, fullGate, nullptr);
        gate.setProperty (keys::channel, 0, nullptr);
        gate.setProperty (keys::transpose, 0, nullptr);
        return gate;
    }

    // Copies what ORIGINAL and BACK TO RANDOM swap, from a stored node to the rig's node.
    void copyFrom (const juce::ValueTree& from, juce::ValueTree to, const Property& a, const Property& b,
                   juce::UndoManager& undo)
    {
        to.setProperty (a.key, a.stored (from), &undo);
        to.setProperty (b.key, b.stored (from), &undo);
    }
} // namespace

DockSetup randomSetup()
{
    DockSetup setup;
    setup.chips = {
        { levels, "every field's LEVEL (never its ON / OFF)" },
        { sends, "the AMOUNT of every gate that isn't the main out" },
        { routes, "opens and closes the side channels (sends, chains to outputs); the water to the main out always "
                  "keeps running" },
    };
    setup.quicks = {
        { "THE WATER", { sends, routes } },
        { "THE FIELDS", { levels } },
        { "ALL", { levels, sends, routes } },
    };
    setup.ticks = { sends };
    return setup;
}

DockSetup resetSetup()
{
    DockSetup setup;
    setup.chips = {
        { levels, "every field back to 0 dB, and ON (THE FIELDS)" },
        { gatesChip, "every gate OPEN, at full (a send at half)" },
        { wiring, "every gate filled in, then every product straight to the main out; the first instrument on the "
                  "keys (BACK TO THE BANKS)" },
        { clockChip, "TEMPO 120, the rig's own clock, no clock to any MIDI OUT" },
        { fieldsChip, "every product taken off the rig (UNDO brings them back with their sound)" },
    };
    setup.quicks = {
        { "SOUND ONLY", { levels, gatesChip } },
        { "ALL BUT THE FIELDS", { levels, gatesChip, wiring, clockChip } },
        { "EVERYTHING", { levels, gatesChip, wiring, clockChip, fieldsChip } },
    };
    setup.ticks = { levels, gatesChip };
    auto& w = setup.words;
    w.title = "RESET";
    w.go = "RESET";
    w.close = "CANCEL";
    w.goTip = "RESET (RETURN): what is ticked goes back to the start, as one undo step";
    w.closeTip = "CANCEL (ESC): nothing changes. The RESET key opens it again";
    w.hint = "THE MIDI MAP, PORTS, SKIN AND SIZE STAY. UNDO TAKES IT BACK.";
    w.amount = false;
    return setup;
}

int dockHeight (int chips, int perRow)
{
    const auto c = juce::jmin (chips, perRow);
    const auto rows = (chips + c - 1) / (c < 2 ? 1 : c);
    return rows * 30 + 116;
}

//==================================================================================================
juce::String rollRig (Engine& engine, const juce::StringArray& ids, float amount, juce::Random& random)
{
    if (! engine.original.isValid() || engine.showingOriginal)
        engine.original = engine.rig.createCopy();
    engine.showingOriginal = false;

    const auto names = ids.joinIntoString (" ");
    const auto word = ui::RandomDock::amountWord ((double) (100.0f * amount));
    auto& undo = engine.undo;
    {
        const CompoundStep step (engine.stepDepth, undo, "RANDOM " + names + " (" + word + ")");

        if (ids.contains (levels))
            for (auto field : engine.rig.getChildWithName (keys::FIELDS))
                nudge (field, props::fieldLevel, lowestLevel + random.nextFloat() * levelSpan, amount, undo);

        const auto rollSends = ids.contains (sends), rollRoutes = ids.contains (routes);
        for (auto gate : engine.rig.getChildWithName (keys::GATES))
        {
            // MIDI gates and the water into the main out are never rolled.
            if (gateKindOf (gate[keys::kind].toString()) != GateKind::audio || gate[keys::dst].toString() == mainOut)
                continue;
            if (rollSends)
                nudge (gate, props::gateAmount, lowestSend + random.nextFloat() * sendSpan, amount, undo);
            if (rollRoutes && 0.5f * amount > random.nextFloat())
                gate.setProperty (keys::on, ! props::gateOn.readFlag (gate), &undo);
        }
    }
    engine.rolled = engine.rig.createCopy();
    return "ROLLED  " + names + "  (NEVER TEMPO, THE PORTS, THE MAIN OUT, OR INSIDE A PRODUCT)";
}

juce::String resetRig (Engine& engine, const juce::StringArray& ids)
{
    // Removed products keep their sound in the history.
    engine.captureStates();

    auto& undo = engine.undo;
    auto& rig = engine.rig;
    const auto names = ids.joinIntoString (" ");
    {
        const CompoundStep step (engine.stepDepth, undo, "RESET " + names);
        auto fields = rig.getChildWithName (keys::FIELDS), gates = rig.getChildWithName (keys::GATES);

        if (ids.contains (fieldsChip))
        {
            removeAll (gates, undo);
            removeAll (fields, undo);
        }

        if (ids.contains (levels))
        {
            // Mute and solo go back inside the step too, so that UNDO brings back the whole mix.
            for (auto field : fields)
            {
                field.setProperty (keys::level, props::fieldLevel.fallback, &undo);
                field.setProperty (keys::on, true, &undo);
                field.setProperty (keys::pan, props::fieldPan.fallback, &undo);
                field.setProperty (keys::mute, false, &undo);
                field.setProperty (keys::solo, false, &undo);
            }
            rig.setProperty (keys::masterLevel, props::masterLevel.fallback, &undo);
        }

        if (ids.contains (wiring) && gates.isValid())
        {
            removeAll (gates, undo);
            juce::String instrument;
            for (const auto& field : fields)
            {
                const auto kind = field[keys::kind].toString();
                const auto uid = field[keys::uid].toString();
                if (kind != midiProductKind)
                    gates.appendChild (newGate (audioKind, "field:" + uid, mainOut), &undo);
                if (kind == instrumentKind && instrument.isEmpty())
                    instrument = uid;
            }
            if (instrument.isNotEmpty())
                gates.appendChild (newGate (midiKind, everyMidiIn, "field:" + instrument), &undo);
        }

        if (ids.contains (gatesChip))
        {
            for (auto gate : gates)
            {
                gate.setProperty (keys::on, true, &undo);
                gate.setProperty (keys::amount, gate[keys::dst].toString() == mainOut ? fullGate : sendGate, &undo);
            }
        }

        if (ids.contains (clockChip))
        {
            rig.setProperty (keys::tempo, props::tempo.fallback, &undo);
            rig.setProperty (keys::follow, juce::String(), &undo);
            for (auto port : rig.getChildWithName (keys::PORTS))
                port.setProperty (keys::clock, false, &undo);
        }
    }
    return "RESET  " + names + "  (UNDO TAKES IT BACK)";
}

void swapOriginal (Engine& engine)
{
    if (! engine.original.isValid())
        return;

    const auto back = engine.showingOriginal;
    const auto source = back ? engine.rolled : engine.original;
    auto& undo = engine.undo;
    {
        const CompoundStep step (engine.stepDepth, undo, back ? "BACK TO RANDOM" : "ORIGINAL");
        for (const auto& stored : source.getChildWithName (keys::FIELDS))
            if (auto field = findField (engine.rig, stored[keys::uid].toString()); field.isValid())
                copyFrom (stored, field, props::fieldLevel, props::fieldOn, undo);
        for (const auto& stored : source.getChildWithName (keys::GATES))
            if (auto gate = findGate (engine.rig, stored[keys::uid].toString()); gate.isValid())
                copyFrom (stored, gate, props::gateAmount, props::gateOn, undo);
    }
    engine.showingOriginal = ! back;
}
} // namespace zuno::brenola
