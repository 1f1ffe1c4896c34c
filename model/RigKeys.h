/*
 * Declares the identifiers the rig tree uses as node types and property names, plus fixed strings
 * compared against across the program. Each key's text is exactly its C++ name, so keys::uid reads
 * "uid" and keys::RIG reads "RIG".
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The vocabulary of the rig tree: every node type and property name, spelled as its text,
// and the few texts the whole program compares with.
namespace zuno::brenola::keys
{
// #k turns the argument into its text, so a key and its spelling cannot drift apart. The macro is
// undefined after the list so the short name does not leak into including files.
#define BRENOLA_KEY(k) inline const juce::Identifier k { #k };
BRENOLA_KEY (RIG)
BRENOLA_KEY (FIELDS)
BRENOLA_KEY (FIELD)
BRENOLA_KEY (GATES)
BRENOLA_KEY (GATE)
BRENOLA_KEY (PORTS)
BRENOLA_KEY (PORT)
BRENOLA_KEY (LEARN)
BRENOLA_KEY (LINK)
BRENOLA_KEY (name)
BRENOLA_KEY (tempo)
BRENOLA_KEY (follow)
BRENOLA_KEY (version)
BRENOLA_KEY (uid)
BRENOLA_KEY (product)
BRENOLA_KEY (format)
BRENOLA_KEY (kind)
BRENOLA_KEY (on)
BRENOLA_KEY (level)
BRENOLA_KEY (state)
BRENOLA_KEY (stateFormat)
BRENOLA_KEY (src)
BRENOLA_KEY (dst)
BRENOLA_KEY (amount)
BRENOLA_KEY (channel)
BRENOLA_KEY (transpose)
BRENOLA_KEY (dir)
BRENOLA_KEY (clock)
BRENOLA_KEY (cc)
BRENOLA_KEY (target)
BRENOLA_KEY (pan)
BRENOLA_KEY (mute)
BRENOLA_KEY (solo)
BRENOLA_KEY (ret)
BRENOLA_KEY (masterLevel)
BRENOLA_KEY (channelOut)
BRENOLA_KEY (lowest)
BRENOLA_KEY (highest)
BRENOLA_KEY (velLow)
BRENOLA_KEY (velHigh)
BRENOLA_KEY (velFixed)
BRENOLA_KEY (octDown)
BRENOLA_KEY (octUp)
BRENOLA_KEY (SCENES)
BRENOLA_KEY (SCENE)
BRENOLA_KEY (FV)
BRENOLA_KEY (GV)
BRENOLA_KEY (slot)
BRENOLA_KEY (sceneBars)
BRENOLA_KEY (MACROS)
BRENOLA_KEY (MACRO)
BRENOLA_KEY (MAP)
BRENOLA_KEY (lo)
BRENOLA_KEY (hi)
BRENOLA_KEY (value)
BRENOLA_KEY (hwPort)
BRENOLA_KEY (hwChannel)
BRENOLA_KEY (hwPair)
BRENOLA_KEY (late)
BRENOLA_KEY (lookahead)
BRENOLA_KEY (loop)
#undef BRENOLA_KEY
} // namespace zuno::brenola::keys

namespace zuno::brenola
{
// audioKind and midiKind are the texts that gateKindOf and gateKindText map to and from GateKind.
inline const juce::String audioKind { "audio" };
inline const juce::String midiKind { "midi" };
inline const juce::String instrumentKind { "INSTRUMENT" };
inline const juce::String effectKind { "EFFECT" };
inline const juce::String midiProductKind { "MIDI" };
inline const juce::String hardwareKind { "HARDWARE" };
inline const juce::String rigExtension { ".brenola" };
// mainOut equals the id endpoints::out (1) builds. everyMidiIn equals endpoints::midiIn ("all"),
// which endpointLabel shows as EVERY MIDI IN.
inline const juce::String mainOut { "out:1" };
inline const juce::String everyMidiIn { "midiin:all" };
} // namespace zuno::brenola
