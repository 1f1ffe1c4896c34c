#include "engine/Engine.h"
#include "model/EditHelpers.h"

// Tempo, master level and a field's on state, level, pan, mute and solo.
namespace zuno::brenola
{
bool Engine::beginsStep (bool newStep, bool changes)
{
    // Inside a compound edit everything joins the step it opened.
    if (stepDepth > 0)
        return false;

    // A first move that changes nothing begins no step: a step begun for nothing would leave
    // its name waiting for the next write, whatever that is. The gesture's first real change
    // begins the step instead.
    if (newStep)
    {
        stepWaiting = ! changes;
        return changes;
    }
    if (changes && stepWaiting)
    {
        stepWaiting = false;
        return true;
    }
    return false;
}

namespace
{
    // A value held in its range in single precision and stored as the double of that float.
    juce::var clampedFloat (const Property& property, float value) { return (double) property.clamp (value); }

    juce::String fieldLabel (const juce::ValueTree& field, const char* what)
    {
        return shortName (field[keys::product].toString()) + what;
    }
} // namespace

void Engine::setTempo (double bpm, bool newStep)
{
    if (! rig.isValid() || std::isnan (bpm))
        return;
    const juce::var value (props::tempo.clamp (bpm));
    if (beginsStep (newStep, wouldChange (rig, keys::tempo, value)))
        beginUndoStep (undo, "TEMPO");
    rig.setProperty (keys::tempo, value, &undo);
}

void Engine::setMasterLevel (float level, bool newStep)
{
    if (! rig.isValid() || std::isnan (level))
        return;
    const auto value = clampedFloat (props::masterLevel, level);
    if (beginsStep (newStep, wouldChange (rig, keys::masterLevel, value)))
        beginUndoStep (undo, "MASTER LEVEL");
    rig.setProperty (keys::masterLevel, value, &undo);
}

void Engine::setFieldOn (const juce::String& uid, bool on)
{
    auto field = findField (rig, uid);
    if (! field.isValid() || fieldOn (field) == on)
        return;
    if (stepDepth == 0)
        beginUndoStep (undo, fieldLabel (field, on ? " ON" : " OFF"));
    field.setProperty (keys::on, on, &undo);
}

void Engine::setFieldLevel (const juce::String& uid, float level, bool newStep)
{
    auto field = findField (rig, uid);
    if (! field.isValid() || std::isnan (level))
        return;
    const auto value = clampedFloat (props::fieldLevel, level);
    if (beginsStep (newStep, wouldChange (field, keys::level, value)))
        beginUndoStep (undo, fieldLabel (field, " LEVEL"));
    field.setProperty (keys::level, value, &undo);
}

void Engine::setFieldPan (const juce::String& uid, float pan, bool newStep)
{
    auto field = findField (rig, uid);
    if (! field.isValid() || std::isnan (pan))
        return;
    const auto value = clampedFloat (props::fieldPan, pan);
    if (beginsStep (newStep, wouldChange (field, keys::pan, value)))
        beginUndoStep (undo, fieldLabel (field, " PAN"));
    field.setProperty (keys::pan, value, &undo);
}

void Engine::setFieldMute (const juce::String& uid, bool mute)
{
    auto field = findField (rig, uid);
    if (field.isValid())
        field.setProperty (keys::mute, mute, nullptr);
}

void Engine::setFieldSolo (const juce::String& uid, bool solo)
{
    auto field = findField (rig, uid);
    if (field.isValid())
        field.setProperty (keys::solo, solo, nullptr);
}
} // namespace zuno::brenola
