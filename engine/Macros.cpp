#include "model/MacroReads.h"

#include "engine/ParamWatch.h"
#include "model/ControlTarget.h"
#include "model/EditHelpers.h"
#include "nodes/FieldNode.h"

// Macros: knobs that move many levels, pans, sends and product parameters at once, and map
// learn, which makes the control the user moves next a macro's target.
namespace zuno::brenola
{
namespace
{
    // A macro target id taken apart: the control it names, if the rig has it now. A macro
    // moves the master, a field's level or pan, a gate's amount or a product's parameter.
    struct MacroTarget
    {
        ControlTarget id;
        const Property* property = nullptr; // a control of the rig tree
        juce::ValueTree node;               // its RIG, FIELD or GATE (invalid when the rig has no such one)
        juce::AudioProcessorParameter* parameter = nullptr;

        bool isParameter() const { return id.kind == ControlTarget::Kind::param; }
        bool present() const { return isParameter() ? parameter != nullptr : node.isValid(); }

        // The control's position, 0..1.
        float position() const
        {
            if (isParameter())
                return parameter != nullptr ? parameter->getValue() : 0.0f;
            return property != nullptr ? property->position (node) : 0.0f;
        }

        // What a tree control stores for position v.
        juce::var stored (float v) const { return (double) property->valueAt (v); }
    };

    MacroTarget resolve (const Engine& engine, const juce::String& text)
    {
        using Kind = ControlTarget::Kind;
        using Control = ControlTarget::Control;

        MacroTarget t;
        t.id = ControlTarget::parse (text);
        const auto& id = t.id;
        if (id.kind == Kind::master)
            t.node = engine.rig;
        else if (id.kind == Kind::field && (id.control == Control::level || id.control == Control::pan))
            t.node = findField (engine.rig, id.uid);
        else if (id.kind == Kind::gate && id.control == Control::amount)
            t.node = findGate (engine.rig, id.uid);
        else if (id.kind == Kind::param)
        {
            if (auto* node = engine.fieldNode (id.uid); node != nullptr && node->instance != nullptr)
            {
                const auto& parameters = node->instance->getParameters();
                if (id.number < parameters.size())
                    t.parameter = parameters[id.number];
            }
            return t;
        }
        else
            return {};

        t.property = id.property();
        return t;
    }

    // The name of the step that is open for writing now, if any.
    juce::String openStepName (const juce::UndoManager& undo)
    {
        return undo.getNumActionsInCurrentTransaction() > 0 ? undo.getUndoDescription() : juce::String();
    }

    const juce::String moveAnyControl {
        "  |  MOVE ANY CONTROL: A LEVEL, A PAN, A SEND, THE MASTER, OR A KNOB IN A PRODUCT'S WINDOW"
    };
    const juce::String setItsEnds { "  |  AT 0 / AT 100 SET ITS ENDS (RIGHT-CLICK THE MACRO)" };
} // namespace

//==================================================================================================
juce::ValueTree Engine::findMacro (int slot, bool create)
{
    auto macro = macroIn (rig, slot);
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
    const auto id = ControlTarget::parse (target);
    if (id.kind != ControlTarget::Kind::param)
        return learnLabel (target);

    const auto product = shortName (findField (rig, id.uid)[keys::product].toString());
    if (const auto* parameter = resolve (*this, target).parameter)
        return product + " " + parameter->getName (40).toUpperCase();
    return product + " KNOB " + juce::String (id.number);
}

void Engine::applyMacro (int slot, float position, bool newStep)
{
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
        const auto lo = (float) (double) props::mapLo.stored (map);
        const auto hi = (float) (double) props::mapHi.stored (map);
        const auto v = juce::jlimit (0.0f, 1.0f, lo + (hi - lo) * x);
        auto target = resolve (*this, map[keys::target].toString());
        if (! target.present() || ! std::isfinite (v))
            continue;
        if (! target.isParameter())
            changes = changes || wouldChange (target.node, target.property->key, target.stored (v));
        moves.push_back ({ std::move (target), v });
    }

    if (beginsStep (newStep, changes))
        beginUndoStep (undo, macroName (rig, slot));

    const auto was = applyingMacro.exchange (true);
    macro.setProperty (keys::value, (double) x, &undo);
    for (auto& move : moves)
    {
        if (move.target.isParameter())
            move.target.parameter->setValueNotifyingHost (move.v);
        else
            move.target.node.setProperty (move.target.property->key, move.target.stored (move.v), &undo);
    }
    applyingMacro = was;
}

void Engine::unmap (int slot, const juce::String& target)
{
    auto macro = findMacro (slot, false);
    const auto map = macro.getChildWithProperty (keys::target, target);
    if (! map.isValid())
        return;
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
    bool changes = wouldChange (macro, keys::value, value);
    for (const auto& map : macro)
    {
        const auto target = resolve (*this, map[keys::target].toString());
        if (! target.present())
            continue;
        const juce::var now ((double) target.position());
        changes = changes || wouldChange (map, end, now);
        ends.emplace_back (map, now);
    }
    if (! changes)
        return;

    if (stepDepth == 0)
        beginUndoStep (undo, macroName (rig, slot) + (high ? " AT 100 = AS NOW" : " AT 0 = AS NOW"));
    for (auto& [map, now] : ends)
        map.setProperty (end, now, &undo);
    macro.setProperty (keys::value, value, &undo);
}

void Engine::setMapping (int slot)
{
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
    const auto slot = mappingMacro;
    stopMapLearn();
    if (! isMacroSlot (slot))
        return;

    auto macro = findMacro (slot, true);
    const auto label = mapLabel (target);
    if (! macro.getChildWithProperty (keys::target, target).isValid())
    {
        const auto lo = targetValue (target);
        juce::ValueTree map (keys::MAP);
        map.setProperty (keys::target, target, nullptr);
        map.setProperty (keys::lo, (double) lo, nullptr);
        map.setProperty (keys::hi, lo > 0.99f ? 0.0 : 1.0, nullptr);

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
            undo.beginNewTransaction (moving);
        }
    }

    if (onStatus)
        onStatus ("MAP  |  " + label + " > " + macroName (rig, slot) + setItsEnds);
}
} // namespace zuno::brenola
