/*
 * Each setter runs on the message thread and returns early on a missing rig or field or a NaN
 * value. Otherwise it writes through an UndoSteps::Scope whose label names what moved. The master
 * level, field level and field pan setters clamp first and, only when the stored value would
 * really change, report the move to the macros at that value's position in the property's range.
 * Mute and solo are written straight to the tree, so they never enter the undo history.
 */
#include "engine/Engine.h"
#include "model/ControlTarget.h"
#include "model/EditHelpers.h"

// Tempo, master level and a field's on state, level, pan, mute and solo.
namespace zuno::brenola
{
namespace
{
    // A value held in its range in single precision and stored as the double of that float.
    juce::var clampedFloat (const Property& property, float value) { return (double) property.clamp (value); }

    // The undo label is the product's short name plus the suffix, such as shortName of the product
    // followed by " LEVEL".
    juce::String fieldLabel (const juce::ValueTree& field, const char* what)
    {
        return shortName (field[keys::product].toString()) + what;
    }
} // namespace

void Engine::setTempo (double bpm)
{
    // NaN is turned away here because it would otherwise reach clamp and be stored as the tempo.
    JUCE_ASSERT_MESSAGE_THREAD
    if (! rig.isValid() || std::isnan (bpm))
        return;
    UndoSteps::Scope step (steps, "TEMPO");
    step.set (rig, keys::tempo, props::tempo.clamp (bpm));
}

void Engine::setMasterLevel (float level)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! rig.isValid() || std::isnan (level))
        return;
    // The value is clamped before the macros hear of it, so they see the level as it will be
    // stored, not as it was asked for.
    const auto value = clampedFloat (props::masterLevel, level);
    // Setting the level it already has reports no move to the macros, though the undo scope below
    // still opens.
    if (wouldChange (rig, keys::masterLevel, value))
        macros.noteMove (ControlTarget::forKind (ControlTarget::Kind::master).id(),
                         props::masterLevel.positionOf (value));
    UndoSteps::Scope step (steps, "MASTER LEVEL");
    step.set (rig, keys::masterLevel, value);
}

void Engine::setFieldOn (const juce::String& uid, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto field = findField (rig, uid);
    // Setting the state it already has returns before any undo scope opens, so no labelled step
    // appears for a no-op.
    if (! field.isValid() || fieldOn (field) == on)
        return;
    UndoSteps::Scope step (steps, fieldLabel (field, on ? " ON" : " OFF"));
    step.set (field, keys::on, on);
}

void Engine::setFieldLevel (const juce::String& uid, float level)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto field = findField (rig, uid);
    if (! field.isValid() || std::isnan (level))
        return;
    const auto value = clampedFloat (props::fieldLevel, level);
    if (wouldChange (field, keys::level, value))
        macros.noteMove (ControlTarget::forField (uid, ControlTarget::Control::level).id(),
                         props::fieldLevel.positionOf (value));
    UndoSteps::Scope step (steps, fieldLabel (field, " LEVEL"));
    step.set (field, keys::level, value);
}

void Engine::setFieldPan (const juce::String& uid, float pan)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto field = findField (rig, uid);
    if (! field.isValid() || std::isnan (pan))
        return;
    const auto value = clampedFloat (props::fieldPan, pan);
    if (wouldChange (field, keys::pan, value))
        macros.noteMove (ControlTarget::forField (uid, ControlTarget::Control::pan).id(),
                         props::fieldPan.positionOf (value));
    UndoSteps::Scope step (steps, fieldLabel (field, " PAN"));
    step.set (field, keys::pan, value);
}

void Engine::setFieldMute (const juce::String& uid, bool mute)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto field = findField (rig, uid);
    // A null undo manager keeps mute out of the history. The same holds for solo below.
    if (field.isValid())
        field.setProperty (keys::mute, mute, nullptr);
}

void Engine::setFieldSolo (const juce::String& uid, bool solo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto field = findField (rig, uid);
    if (field.isValid())
        field.setProperty (keys::solo, solo, nullptr);
}

void Engine::nameRig (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (name.isEmpty() || ! rig.isValid())
        return;
    UndoSteps::Scope step (steps, "NAME " + name);
    step.set (rig, keys::name, name);
}

void Engine::adoptRigName (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // An unnamed rig takes the name of the file it is first saved to, without an undo step.
    const auto now = rig[keys::name].toString();
    // A rig already named by the player keeps its name. On an invalid rig `now` reads empty, and
    // the isValid check stops the write.
    if (rig.isValid() && (now.isEmpty() || now == "NEW RIG"))
        rig.setProperty (keys::name, name, nullptr);
}
} // namespace zuno::brenola
