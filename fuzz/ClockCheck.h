#pragma once

#include <cstddef>

namespace zuno::brenola
{
// What the clock follower promises for any stream of MIDI clock messages at any times, checked
// on one input: a clock at 48 kHz follows the stream on a time base of the check's own, with
// blocks between the messages at their own pace. The input is steps of three bytes, an operation
// and two values:
//   operation & 7 = 0, 1, 2: 1 + (a & 63) ticks, each b / 4 ms after the one before, for b < 192;
//                            else 1 + (a & 3) ticks, (b - 192) * 20 ms apart;
//                   3, 4, 5: Start, Stop, Continue;
//                   6:       a song position of (a & 127) + (b & 127) * 128 sixteenths;
//                   7:       (a + b * 256) / 20 ms without a message, the blocks from then on
//                            16 * (1 + k * k / 4) samples long (k = operation >> 3: 16 to 3856
//                            samples; 512 at first).
// After the last step the blocks run on for 100 ms. The position never jumps back (no block
// moves it back by more than the pull towards the device's count, a tenth of a beat) but at a
// Start or a song position; it does not move while the device stands (it stays, or goes where a
// Start or a song position put it); the tempo stays within 30 to 300 bpm. Gives the promise that
// was broken, or nullptr when none was. The fuzz target runs it on every input it makes, the test
// suite on every file of its corpus (fuzz/corpus-clock).
const char* checkClockBytes (const void* data, size_t size);
} // namespace zuno::brenola
