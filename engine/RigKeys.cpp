/*
 * Shared string constants: gate kinds, field kinds, the rig file extension, and the endpoints for
 * the main out and every MIDI input.
 */
#include "engine/RigKeys.h"

namespace zuno::brenola
{
const juce::String audioKind { "audio" };
const juce::String midiKind { "midi" };
const juce::String instrumentKind { "INSTRUMENT" };
const juce::String effectKind { "EFFECT" };
const juce::String midiProductKind { "MIDI" };
const juce::String hardwareKind { "HARDWARE" };
const juce::String rigExtension { ".brenola" };
const juce::String mainOut { "out:1" };
const juce::String everyMidiIn { "midiin:all" };
} // namespace zuno::brenola
