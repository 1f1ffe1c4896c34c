/*
 * Implements macros and map learn. A MACROS tree holds MACRO children, each with a slot, a name
 * and a value, and each macro holds MAP children with a target id and lo and hi ends. applyMacro
 * looks up each map's target afresh and moves it to lo + (hi − lo) × position. Map learn runs in
 * order: setMapping attaches a ParamWatch to every parameter of each loaded product, mapTarget
 * adds the moved control as a MAP with its ends taken from where it stands, and stopMapLearn drops
 * the watchers. Tree edits go through the undo manager and open named steps when none is already
 * open.
 */
#include "rig/Macros.h"

#include "engine/FieldNode.h"
#include "rig/EditHelpers.h"
#include "rig/ParamWatch.h"

// Macros: knobs that move many levels, pans, sends and product parameters at once, and map
// learn, which makes the control the user moves next a macro's target.
namespace zuno::brenola
{
namespace
{
    // Gives an invalid tree for a slot outside 1..8 or a macro not present.
    juce::ValueTree macroIn (const juce::ValueTree& rig, int slot)
    {
        if (! isMacroSlot (slot))
            return {};
        for (const auto& macro : rig.getChildWithName (keys::MACROS))
            if (macro.getType() == keys::MACRO && (int) macro[keys::slot] == slot)
                return macro;
        return {};
    }

    // A macro target id taken apart: the control it names, if the rig has it now.
    struct MacroTarget
    {
        enum Kind
        {
            none,
            master,
            level,
            pan,
            amount,
            param
        };
        Kind kind = none;
        // Unused for `param`, which uses `parameter` instead.
        juce::ValueTree node; // the RIG, FIELD or GATE (invalid when the rig has no such one)
        juce::AudioProcessorParameter* parameter = nullptr;

        // False for `none` and for any target whose field, gate or parameter cannot be found now.
        bool present() const { return kind == param ? parameter != nullptr : node.isValid(); }

        juce::Identifier key() const
        {
            switch (kind)
            {
                case master: return keys::masterLevel;
                case level: return keys::level;
                case pan: return keys::pan;
                case amount: return keys::amount;
                case none:
                case param: break;
            }
            return {};
        }

        // The control's position, 0..1.
        float position() const
        {
            switch (kind)
            {
                // A stored level of 1.0 gives 0.8, that is 1.0 / 1.25.
                case master: return (float) readNumber (node, keys::masterLevel, 1.0, 0.0, 1.25) / 1.25f;
                case level: return (float) readNumber (node, keys::level, 1.0, 0.0, 1.25) / 1.25f;
                // A centre pan of 0 gives 0.5.
                case pan: return ((float) readNumber (node, keys::pan, 0.0, -1.0, 1.0) + 1.0f) / 2.0f;
                case amount: return (float) readNumber (node, keys::amount, 1.0, 0.0, 1.0);
                case param: return parameter != nullptr ? parameter->getValue() : 0.0f;
                case none: break;
            }
            return 0.0f;
        }

        // What a tree control stores for position v.
        juce::var stored (float v) const
        {
            switch (kind)
            {
                case master:
                // The inverse of position(): position 0.8 stores a level of 1.0, and a pan
                // position of 0.5 stores 0.
                case level: return (double) (1.25f * v);
                case pan: return (double) (2.0f * v - 1.0f);
                case amount: return (double) v;
                case none:
                case param: break;
            }
            return {};
        }
    };

    // Recognises "master", "field:<uid>:<x>", "gate:<uid>:<x>" and "param:<uid>:<index>". Any
    // other id resolves to `none`.
    MacroTarget resolve (const Engine& engine, const juce::String& id)
    {
        MacroTarget t;
        if (id == "master")
        {
            t.kind = MacroTarget::master;
            t.node = engine.rig;
            return t;
        }

        juce::StringArray tokens;
        tokens.addTokens (id, ":", "");
        if (tokens.size() != 3)
            return t;

        if (tokens[0] == "field")
        {
            // Any third token other than "pan" is taken as the field's level.
            t.kind = tokens[2] == "pan" ? MacroTarget::pan : MacroTarget::level;
            t.node = findField (engine.rig, tokens[1]);
        }
        else if (tokens[0] == "gate")
        {
            t.kind = MacroTarget::amount;
            t.node = findGate (engine.rig, tokens[1]);
        }
        else if (tokens[0] == "param")
        {
            t.kind = MacroTarget::param;
            // The parameter stays null when the product is not loaded or the index is out of
            // range, so present() is false.
            if (auto* node = engine.fieldNode (tokens[1]); node != nullptr && node->instance != nullptr)
            {
                const auto& parameters = node->instance->getParameters();
                const auto index = tokens[2].getIntValue();
                if (index >= 0 && index < parameters.size())
                    t.parameter = parameters[index];
            }
        }
        return t;
    }

    // The name of the step that is open for writing now, if any.
    juce::String openStepName (const juce::UndoManager& undo)
    {
        // Empty when the current transaction holds no actions yet.
        return undo.getNumActionsInCurrentTransaction() > 0 ? undo.getUndoDescription() : juce::String();
    }

    const juce::String moveAnyControl {
        "  |  MOVE ANY CONTROL: A LEVEL, A PAN, A SEND, THE MASTER, OR A KNOB IN A PRODUCT'S WINDOW"
    };
    const juce::String setItsEnds { "  |  AT 0 / AT 100 SET ITS ENDS (RIGHT-CLICK THE MACRO)" };
} // namespace

bool isMacroSlot (int slot) { return slot >= 1 && slot <= 8; }

juce::String macroName (const juce::ValueTree& rig, int slot)
{
    const auto macro = macroIn (rig, slot);
    // A slot with no macro tree still gets a name, "MACRO n".
    return macro.isValid() ? macro[keys::name].toString() : "MACRO " + juce::String (slot);
}

juce::StringArray macroTargets (const juce::ValueTree& rig, int slot)
{
    juce::StringArray targets;
    // Every child of the macro is read as a map. An absent macro gives an empty list.
    for (const auto& map : macroIn (rig, slot))
        targets.add (map[keys::target].toString());
    return targets;
}

//==================================================================================================
juce::ValueTree Engine::findMacro (int slot, bool create)
{
    auto macro = macroIn (rig, slot);
    // A macro is created only when asked to and only for slots 1..8. Its creation is not recorded
    // for undo.
    if (macro.isValid() || ! create || ! isMacroSlot (slot))
        return macro;

    auto macros = rig.getChildWithName (keys::MACROS);
    if (! macros.isValid())
    {
        macros = juce::ValueTree (keys::MACROS);
        rig.appendChild (macros, nullptr);
    }
    macro = juce::ValueTree (keys::MACRO);
    macro.setProperty (keys::slot, slot, nullptr);
    macro.setProperty (keys::name, "MACRO " + juce::String (slot), nullptr);
    macro.setProperty (keys::value, 0.0, nullptr);
    macros.appendChild (macro, nullptr);
    return macro;
}

float Engine::targetValue (const juce::String& target) const { return resolve (*this, target).position(); }

juce::String Engine::mapLabel (const juce::String& target) const
{
    juce::StringArray tokens;
    tokens.addTokens (target, ":", "");
    // Non-parameter targets share the labels used for MIDI learn.
    if (tokens.size() != 3 || tokens[0] != "param")
        return learnLabel (target);

    const auto product = shortName (findField (rig, tokens[1])[keys::product].toString());
    // The product's own parameter name is used when the product is loaded, and "KNOB <index>"
    // otherwise.
    if (const auto* parameter = resolve (*this, target).parameter)
        return product + " " + parameter->getName (40).toUpperCase();
    return product + " KNOB " + tokens[2];
}

void Engine::applyMacro (int slot, float position, bool newStep)
{
    // NaN is rejected, and infinity is clamped to an end by the jlimit below.
    if (! isMacroSlot (slot) || std::isnan (position))
        return;
    auto macro = findMacro (slot, true);
    const auto x = juce::jlimit (0.0f, 1.0f, position);

    // Where every target goes, worked out first: a move that changes nothing begins no step.
    struct Move
    {
        MacroTarget target;
        float v = 0.0f;
    };
    std::vector<Move> moves;
    bool changes = wouldChange (macro, keys::value, (double) x);
    for (const auto& map : macro)
    {
        // Missing ends read as 0. With lo 0.2, hi 0.8 and x 0.5, v is 0.5. A lo above hi turns the
        // macro's direction around.
        const auto lo = (float) (double) map.getProperty (keys::lo, 0.0);
        const auto hi = (float) (double) map.getProperty (keys::hi, 0.0);
        const auto v = juce::jlimit (0.0f, 1.0f, lo + (hi - lo) * x);
        auto target = resolve (*this, map[keys::target].toString());
        // Maps whose control is absent now are skipped and kept in the tree.
        if (! target.present() || ! std::isfinite (v))
            continue;
        // Parameter moves do not count as changes, so they cannot open a step alone.
        if (target.kind != MacroTarget::param)
            changes = changes || wouldChange (target.node, target.key(), target.stored (v));
        moves.push_back ({ std::move (target), v });
    }

    if (beginsStep (newStep, changes))
        beginUndoStep (undo, macroName (rig, slot));

    // The flag is set while the macro writes and restored afterwards, not cleared, so a nested
    // call keeps it set.
    const auto was = applyingMacro.exchange (true);
    macro.setProperty (keys::value, (double) x, &undo);
    for (auto& move : moves)
    {
        if (move.target.kind == MacroTarget::param)
            move.target.parameter->setValueNotifyingHost (move.v);
        else
            move.target.node.setProperty (move.target.key(), move.target.stored (move.v), &undo);
    }
    applyingMacro = was;
}

void Engine::unmap (int slot, const juce::String& target)
{
    auto macro = findMacro (slot, false);
    const auto map = macro.getChildWithProperty (keys::target, target);
    if (! map.isValid())
        return;
    // An open step at depth above 0 takes the removal, and otherwise the removal gets a step of
    // its own.
    if (stepDepth == 0)
        beginUndoStep (undo, "UNMAP " + mapLabel (target));
    macro.removeChild (map, &undo);
}

void Engine::setMacroEnd (int slot, bool high)
{
    if (! isMacroSlot (slot))
        return;
    auto macro = findMacro (slot, true);
    const auto& end = high ? keys::hi : keys::lo;
    const juce::var value (high ? 1.0 : 0.0);

    // A map whose control is not in the rig, or whose product is not loaded, keeps its end.
    std::vector<std::pair<juce::ValueTree, juce::var>> ends;
    // The macro's value moves to the chosen end as well, so it counts as a change.
    bool changes = wouldChange (macro, keys::value, value);
    for (const auto& map : macro)
    {
        const auto target = resolve (*this, map[keys::target].toString());
        if (! target.present())
            continue;
        // The end becomes the control's current position, which is how "AS NOW" is taken.
        const juce::var now ((double) target.position());
        changes = changes || wouldChange (map, end, now);
        ends.emplace_back (map, now);
    }
    // Nothing is written and no step is opened when every end and the value already match.
    if (! changes)
        return;

    if (stepDepth == 0)
        beginUndoStep (undo, macroName (rig, slot) + (high ? " AT 100 = AS NOW" : " AT 0 = AS NOW"));
    for (auto& [map, now] : ends)
        map.setProperty (end, now, &undo);
    // The macro knob now sits at the end just set, so its mapped controls stay where they are.
    macro.setProperty (keys::value, value, &undo);
}

void Engine::setMapping (int slot)
{
    // Any earlier learn and its watchers are cleared first, so watchers never pile up.
    stopMapLearn();
    if (! isMacroSlot (slot))
        return;

    mappingMacro = slot;
    for (const auto& entry : fieldNodes)
    {
        auto* node = fieldNode (entry.first);
        if (node == nullptr || node->instance == nullptr)
            continue;
        for (auto* parameter : node->instance->getParameters())
        {
            // One watcher is made per parameter of each loaded product.
            auto watch = std::make_shared<ParamWatch> (*this, entry.first, *parameter);
            parameter->addListener (watch.get());
            watches.push_back (std::move (watch));
        }
    }
    if (onStatus)
        onStatus ("MAP  |  " + macroName (rig, slot) + moveAnyControl);
}

void Engine::stopMapLearn()
{
    mappingMacro = 0;
    movedControl = {};

    // Once a watcher is off its parameter no move of it can come in any more, so a move noted
    // before is dropped with the watchers.
    auto dropped = std::move (watches);
    watches.clear();
    dropped.clear();
    touchedParam = -1;
}

void Engine::mapTarget (const juce::String& target)
{
    // The slot is read before stopMapLearn resets `mappingMacro` to 0.
    const auto slot = mappingMacro;
    stopMapLearn();
    if (! isMacroSlot (slot))
        return;

    auto macro = findMacro (slot, true);
    const auto label = mapLabel (target);
    // A target already mapped to this macro is not added again, but the status still reports it.
    if (! macro.getChildWithProperty (keys::target, target).isValid())
    {
        const auto lo = targetValue (target);
        juce::ValueTree map (keys::MAP);
        map.setProperty (keys::target, target, nullptr);
        map.setProperty (keys::lo, (double) lo, nullptr);
        // A control already near the top maps downward: lo 1.0 gets hi 0. Otherwise hi is 1, so lo
        // 0.3 gets hi 1.
        map.setProperty (keys::hi, lo > 0.99f ? 0.0 : 1.0, nullptr);

        // Inside a caller's open step the new map joins that step.
        if (stepDepth > 0)
        {
            macro.appendChild (map, &undo);
        }
        else
        {
            // The mapping is a step of its own. What is still to come of the edit that moved
            // the control (a drag going on) goes into a step of that edit's name after it.
            const auto moving = openStepName (undo);
            beginUndoStep (undo, "MAP " + label + " TO " + macroName (rig, slot));
            macro.appendChild (map, &undo);
            // The next transaction takes the name of the edit that was open, so the rest of that
            // edit undoes apart from the mapping.
            undo.beginNewTransaction (moving);
        }
    }

    if (onStatus)
        onStatus ("MAP  |  " + label + " > " + macroName (rig, slot) + setItsEnds);
}
} // namespace zuno::brenola
