#include "engine/Macros.h"

#include "engine/Engine.h"
#include "model/MacroReads.h"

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
//==================================================================================================
// Watches one parameter of a loaded product while a macro waits for a control to move, and
// notes the move for the timer. It takes itself off the parameter when it goes.
class Macros::ParamWatch : public juce::AudioProcessorParameter::Listener
{
public:
    ParamWatch (Macros& m, juce::String fieldUid, juce::AudioProcessorParameter& p)
        : macros (m), uid (std::move (fieldUid)), parameter (p)
    {
        parameter.addListener (this);
    }
    ~ParamWatch() override { parameter.removeListener (this); }

    // Any thread, the product's audio thread included: no allocation, one short lock.
    void parameterValueChanged (int parameterIndex, float) override
    {
        // The macro's own moves are not learned.
        if (macros.applyingNow.load())
            return;
        {
            // Called under the parameter's listener lock: nothing else is done under paramLock.
            const juce::ScopedLock sl (macros.paramLock);
            macros.touchedProduct = uid;
        }
        macros.touchedParam = parameterIndex;
    }
    void parameterGestureChanged (int, bool) override {}

private:
    Macros& macros;
    const juce::String uid;
    juce::AudioProcessorParameter& parameter;

    JUCE_DECLARE_NON_COPYABLE (ParamWatch)
};

Macros::Macros (Engine& e) : engine (e) {}

Macros::~Macros() { stopMapping(); }

void Macros::tick()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A control moved in the rig during map learn is mapped here, outside the edit that moved it.
    if (const auto moved = std::exchange (movedControl, {}); moved.isNotEmpty() && mappingSlot > 0)
        map (moved);

    const auto touched = touchedParam.exchange (-1);
    if (touched >= 0 && mappingSlot > 0)
    {
        juce::String product;
        {
            const juce::ScopedLock sl (paramLock);
            product = touchedProduct;
        }
        map (ControlTarget::forParameter (product, touched).id());
    }
}

void Macros::noteMoved (const juce::String& target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mappingSlot > 0 && ! applyingNow && movedControl.isEmpty())
        movedControl = target;
}

juce::ValueTree Macros::find (int slot, bool create)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto macro = macroIn (engine.rig, slot);
    if (macro.isValid() || ! create || ! isMacroSlot (slot))
        return macro;

    auto macros = engine.rig.getChildWithName (keys::MACROS);
    if (! macros.isValid())
    {
        macros = juce::ValueTree (keys::MACROS);
        engine.rig.appendChild (macros, nullptr);
    }
    macro = juce::ValueTree (keys::MACRO);
    macro.setProperty (keys::slot, slot, nullptr);
    macro.setProperty (keys::name, "MACRO " + juce::String (slot), nullptr);
    macro.setProperty (keys::value, 0.0, nullptr);
    macros.appendChild (macro, nullptr);
    return macro;
}

float Macros::positionOf (const juce::String& target) const { return resolve (engine, target).position(); }

juce::String Macros::label (const juce::String& target) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto id = ControlTarget::parse (target);
    if (id.kind != ControlTarget::Kind::param)
        return engine.controllers.label (target);

    const auto product = engine.controllers.fieldName (id.uid);
    if (const auto* parameter = resolve (engine, target).parameter)
        return product + " " + parameter->getName (40).toUpperCase();
    return product + " KNOB " + juce::String (id.number);
}

void Macros::apply (int slot, float position)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isMacroSlot (slot) || std::isnan (position))
        return;
    auto macro = find (slot, true);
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
        auto target = resolve (engine, map[keys::target].toString());
        if (target.present() && std::isfinite (v))
            moves.push_back ({ std::move (target), v });
    }

    UndoSteps::Scope step (engine.steps, macroName (engine.rig, slot));
    const auto was = applyingNow.exchange (true);
    step.set (macro, keys::value, (double) x);
    for (auto& move : moves)
    {
        if (move.target.isParameter())
            move.target.parameter->setValueNotifyingHost (move.v);
        else
            step.set (move.target.node, move.target.property->key, move.target.stored (move.v));
    }
    applyingNow = was;
}

void Macros::unmap (int slot, const juce::String& target)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto macro = find (slot, false);
    const auto map = macro.getChildWithProperty (keys::target, target);
    if (! map.isValid())
        return;
    UndoSteps::Scope step (engine.steps, "UNMAP " + label (target));
    step.removeChild (macro, map);
}

void Macros::setEnd (int slot, bool high)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isMacroSlot (slot))
        return;
    auto macro = find (slot, true);
    const auto& end = high ? keys::hi : keys::lo;
    const juce::var value (high ? 1.0 : 0.0);

    // A map whose control is not in the rig, or whose product is not loaded, keeps its end.
    UndoSteps::Scope step (engine.steps, macroName (engine.rig, slot) + (high ? " AT 100 = AS NOW" : " AT 0 = AS NOW"));
    for (const auto& map : macro)
        if (const auto target = resolve (engine, map[keys::target].toString()); target.present())
            step.set (map, end, (double) target.position());
    step.set (macro, keys::value, value);
}

void Macros::startMapping (int slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopMapping();
    if (! isMacroSlot (slot))
        return;

    mappingSlot = slot;
    for (const auto& entry : engine.fieldNodes)
    {
        auto* node = engine.fieldNode (entry.first);
        if (node == nullptr || node->instance == nullptr)
            continue;
        for (auto* parameter : node->instance->getParameters())
        {
            watches.push_back (std::make_shared<ParamWatch> (*this, entry.first, *parameter));
        }
    }
    if (engine.onStatus)
        engine.onStatus ("MAP  |  " + macroName (engine.rig, slot) + moveAnyControl);
    tell();
}

void Macros::tell()
{
    if (mappingSlot == toldSlot)
        return;
    toldSlot = mappingSlot;
    changes.announce();
}

void Macros::noteMove (const juce::String& target, float positionAfterMove, const juce::String& targetLabel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The control that moves first while a macro maps is mapped, where its move takes it, before
    // the move is written: the mapping comes first in the history, then the gesture's own step.
    if (mappingSlot > 0 && ! applyingNow)
        map (target, positionAfterMove, targetLabel);
}

void Macros::stopMapping()
{
    JUCE_ASSERT_MESSAGE_THREAD
    mappingSlot = 0;
    movedControl = {};

    // Once a watcher is off its parameter no move of it can come in any more, so a move noted
    // before is dropped with the watchers.
    auto dropped = std::move (watches);
    watches.clear();
    dropped.clear();
    touchedParam = -1;
    tell();
}

void Macros::map (const juce::String& target, float position, const juce::String& targetLabel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto slot = mappingSlot;
    stopMapping();
    if (! isMacroSlot (slot))
        return;

    auto macro = find (slot, true);
    const auto text = targetLabel.isNotEmpty() ? targetLabel : label (target);
    if (! macro.getChildWithProperty (keys::target, target).isValid())
    {
        const auto lo = position >= 0.0f ? position : positionOf (target);
        juce::ValueTree map (keys::MAP);
        map.setProperty (keys::target, target, nullptr);
        map.setProperty (keys::lo, (double) lo, nullptr);
        map.setProperty (keys::hi, lo > 0.99f ? 0.0 : 1.0, nullptr);

        // The mapping joins the edit that moved the control; in the middle of a gesture (a drag,
        // a controller's run) it is a step of its own, before the gesture's.
        UndoSteps::Scope step (engine.steps, "MAP " + text + " TO " + macroName (engine.rig, slot),
                               engine.steps.gestureWrites());
        step.append (macro, map);
    }

    if (engine.onStatus)
        engine.onStatus ("MAP  |  " + text + " > " + macroName (engine.rig, slot) + setItsEnds);
}

void Macros::name (int slot, const juce::String& newName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (newName.isEmpty() || ! isMacroSlot (slot))
        return;
    auto macro = find (slot, true);
    UndoSteps::Scope step (engine.steps, "NAME MACRO " + juce::String (slot));
    step.set (macro, keys::name, newName);
}

void Macros::clear (int slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto macro = find (slot, false);
    if (! macro.isValid())
        return;
    UndoSteps::Scope step (engine.steps, "CLEAR " + macroName (engine.rig, slot));
    for (int i = macro.getNumChildren(); --i >= 0;)
        if (macro.getChild (i).hasType (keys::MAP))
            step.removeChild (macro, macro.getChild (i));
}
} // namespace zuno::brenola
