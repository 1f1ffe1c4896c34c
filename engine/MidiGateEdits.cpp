/*
 * Writes a MIDI gate's settings into the rig as one undo step. Both methods look the gate up by
 * uid and do nothing when the rig lacks it. Each value is clamped through its property, and every
 * key is then set inside a single UndoSteps scope. The scope is named after the gate's two
 * endpoints unless a name is given.
 */
#include "engine/Engine.h"
#include "model/EditHelpers.h"

// Writing a MIDI gate's settings: channel and transposition from the gate menu, the whole set
// from the MIDI gate editor.
namespace zuno::brenola
{
namespace
{
    juce::String defaultLabel (const Engine& engine, const juce::ValueTree& gate)
    {
        return "MIDI " + engine.endpointLabel (gate[keys::src].toString()) + " > "
               + engine.endpointLabel (gate[keys::dst].toString());
    }

    using Writes = std::vector<std::pair<juce::Identifier, juce::var>>;
} // namespace

void Engine::setGateChannelTranspose (const juce::String& uid, int channel, int transpose)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto gate = findGate (rig, uid);
    if (! gate.isValid())
        return;

    // The values are gathered and clamped before the scope opens, so the step holds only writes.
    const Writes writes { { keys::channel, props::gateChannel.clamp (channel) },
                          { keys::transpose, props::gateTranspose.clamp (transpose) } };
    UndoSteps::Scope step (steps, defaultLabel (*this, gate));
    for (const auto& [key, value] : writes)
        step.set (gate, key, value);
}

void Engine::setGateShape (const juce::String& uid, const GateShape& shape, const juce::String& stepName)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto gate = findGate (rig, uid);
    if (! gate.isValid())
        return;

    // The ends of each range are sorted before clamping: lowest 80 with highest 40 stores 40 and
    // 80. The two octave flags are written as given, unclamped.
    const Writes writes {
        { keys::channel, props::gateChannel.clamp (shape.channel) },
        { keys::channelOut, props::gateChannelOut.clamp (shape.channelOut) },
        { keys::transpose, props::gateTranspose.clamp (shape.transpose) },
        { keys::lowest, props::gateLowest.clamp (juce::jmin (shape.lowest, shape.highest)) },
        { keys::highest, props::gateHighest.clamp (juce::jmax (shape.lowest, shape.highest)) },
        { keys::velLow, props::gateVelLow.clamp (juce::jmin (shape.velLow, shape.velHigh)) },
        { keys::velHigh, props::gateVelHigh.clamp (juce::jmax (shape.velLow, shape.velHigh)) },
        { keys::velFixed, props::gateVelFixed.clamp (shape.velFixed) },
        { keys::octDown, shape.octDown },
        { keys::octUp, shape.octUp },
    };
    // An empty stepName falls back on the "MIDI src > dst" label.
    UndoSteps::Scope step (steps, stepName.isNotEmpty() ? stepName : defaultLabel (*this, gate));
    for (const auto& [key, value] : writes)
        step.set (gate, key, value);
}
} // namespace zuno::brenola
