#pragma once

#include <cstddef>

namespace zuno::brenola
{
// What the river promises for any stream of MIDI bytes from a port, checked on one input. The
// input is steps, each a control byte and then up to 64 bytes of the stream: the low six bits
// and one say how many; the bytes go through the framework's MIDI parser into a river node (64
// times over when the top bit is set: a burst); a block follows when the next bit is set, and
// once at the end. Every block passes what was queued since the one before, in order; a release
// of a key, a sustain pedal or a bend that the river let down (and not up since) is always
// queued; a channel message with a data byte of 128 or more never passes. Gives the promise that
// was broken, or nullptr when none was. The fuzz target runs it on every input it makes, the test
// suite on every file of its corpus (fuzz/corpus-river).
const char* checkRiverBytes (const void* data, size_t size);
} // namespace zuno::brenola
