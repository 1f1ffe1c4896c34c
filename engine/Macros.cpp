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

void Engine::applyMacro (int slot, float position)
{
    if (! isMacroSlot (slot) || std::isnan (position))
        return;
    auto macro = findMacro (slot, true);
    const auto x = juce::jlimit (0.0f, 1.0f, position);

    struct Move
    {
        MacroTarget target;
        float v = 0.0f;
    };
    std::vector<Move> moves;
    for (const auto& map : macro)
    {
        const auto lo = (float) (double) props::mapLo.stored (map);
        const auto hi = (float) (double) props::mapHi.stored (map);
        const auto v = juce::jlimit (0.0f, 1.0f, lo + (hi - lo) * x);
        auto target = resolve (*this, map[keys::target].toString());
        if (target.present() && std::isfinite (v))
            moves.push_back ({ std::move (target), v });
    }

    UndoSteps::Scope step (steps, macroName (rig, slot));
    const auto was = applyingMacro.exchange (true);
    step.set (macro, keys::value, (double) x);
    for (auto& move : moves)
    {
        if (move.target.isParameter())
            move.target.parameter->setValueNotifyingHost (move.v);
        else
            step.set (move.target.node, move.target.property->key, move.target.stored (move.v));
    }
    applyingMacro = was;
}

void Engine::unmap (int slot, const juce::String& target)
{
    auto macro = findMacro (slot, false);
    const auto map = macro.getChildWithProperty (keys::target, target);
    if (! map.isValid())
        return;
    UndoSteps::Scope step (steps, "UNMAP " + mapLabel (target));
    step.removeChild (macro, map);
}

void Engine::setMacroEnd (int slot, bool high)
{
    if (! isMacroSlot (slot))
        return;
    auto macro = findMacro (slot, true);
    const auto& end = high ? keys::hi : keys::lo;
    const juce::var value (high ? 1.0 : 0.0);

    // A map whose control is not in the rig, or whose product is not loaded, keeps its end.
    UndoSteps::Scope step (steps, macroName (rig, slot) + (high ? " AT 100 = AS NOW" : " AT 0 = AS NOW"));
    for (const auto& map : macro)
        if (const auto target = resolve (*this, map[keys::target].toString()); target.present())
            step.set (map, end, (double) target.position());
    step.set (macro, keys::value, value);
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

void Engine::mapWhileLearning (const juce::String& target, float positionAfterMove)
{
    // The control that moves first while a macro maps is mapped, where its move takes it, before
    // the move is written: the mapping comes first in the history, then the gesture's own step.
    if (mappingMacro > 0 && ! applyingMacro)
        mapTarget (target, positionAfterMove);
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

void Engine::mapTarget (const juce::String& target, float position)
{
    const auto slot = mappingMacro;
    stopMapLearn();
    if (! isMacroSlot (slot))
        return;

    auto macro = findMacro (slot, true);
    const auto label = mapLabel (target);
    if (! macro.getChildWithProperty (keys::target, target).isValid())
    {
        const auto lo = position >= 0.0f ? position : targetValue (target);
        juce::ValueTree map (keys::MAP);
        map.setProperty (keys::target, target, nullptr);
        map.setProperty (keys::lo, (double) lo, nullptr);
        map.setProperty (keys::hi, lo > 0.99f ? 0.0 : 1.0, nullptr);

        // The mapping is a step of its own, also when it comes in the middle of another edit.
        UndoSteps::Scope step (steps, "MAP " + label + " TO " + macroName (rig, slot), true);
        step.append (macro, map);
    }

    if (onStatus)
        onStatus ("MAP  |  " + label + " > " + macroName (rig, slot) + setItsEnds);
}

void Engine::nameMacro (int slot, const juce::String& name)
{
    if (name.isEmpty() || ! isMacroSlot (slot))
        return;
    auto macro = findMacro (slot, true);
    UndoSteps::Scope step (steps, "NAME MACRO " + juce::String (slot));
    step.set (macro, keys::name, name);
}

void Engine::clearMacro (int slot)
{
    auto macro = findMacro (slot, false);
    if (! macro.isValid())
        return;
    UndoSteps::Scope step (steps, "CLEAR " + macroName (rig, slot));
    for (int i = macro.getNumChildren(); --i >= 0;)
        if (macro.getChild (i).hasType (keys::MAP))
            step.removeChild (macro, macro.getChild (i));
}
} // namespace zuno::brenola
