/*
 * Decodes three-byte steps into MIDI clock ticks, Start, Stop, Continue, song positions and
 * pauses, and feeds them to a Clock whose time comes from the check rather than a real clock.
 * Follow keeps that time in milliseconds, runs audio blocks of the current length whenever time
 * passes a block's start, and remembers whether the device stands and where a Start or song
 * position placed it. Each block checks the block tempo, and checks the position against the
 * placement or the position before it. After the steps, 100 ms more of blocks run, and the first
 * broken promise is returned.
 */
#include "fuzz/ClockCheck.h"

#include "nodes/Clock.h"

#include <algorithm>
#include <cmath>

namespace zuno::brenola
{
namespace
{
    constexpr double rate = 48000.0;
    // In beats: after a block, a running position may lie at most this far behind where it was
    // before.
    constexpr double largestPull = 0.1; // of a beat, in one block

    // The stream's side: what the device did since the last block, and the clock's blocks at
    // their own pace between its messages.
    struct Follow
    {
        Clock clock;
        // Milliseconds on the check's own time base; blocks start here too.
        double now = 1000.0;
        double nextBlockMs = 1000.0;
        int blockLength = 512;
        bool standing = true; // no Start or Continue since the last Stop, or none yet
        // Below zero means nothing was placed since the last block.
        double placed = -1.0; // where the last Start or song position since the last block puts the rig
        const char* broken = nullptr;

        Follow()
        {
            // The clock reads its time through this lambda, so it sees this Follow's now.
            clock.now = [this] { return now; };
            clock.setSampleRate (rate);
        }

        bool tempoInRange() const
        {
            const auto tempo = clock.tempo.load();
            const auto followed = clock.followedTempo.load();
            // A followed tempo of 0 is accepted besides the 30 to 300 range.
            return tempo >= 30.0 && tempo <= 300.0 && (followed == 0.0 || (followed >= 30.0 && followed <= 300.0));
        }

        void block()
        {
            const auto before = clock.position.load();
            clock.beginBlock (blockLength);
            if (! (clock.blockTempo >= 30.0 && clock.blockTempo <= 300.0))
                broken = "a block plays at a tempo out of its range";
            clock.endBlock();
            const auto after = clock.position.load();
            // The baseline is the placement if one came since the last block, else the position
            // before this block.
            const auto from = placed >= 0.0 ? placed : before;
            placed = -1.0;
            if (! std::isfinite (after))
                broken = "the position is not a number";
            else if (standing && after != from)
                broken = "the position moves while the device stands";
            else if (! standing && after < from - largestPull - 1e-9 * std::max (1.0, std::abs (from)))
                broken = "the position jumps back";
        }

        void until (double t)
        {
            // Each block lasts blockLength * 1000 / 48000 ms (512 samples: about 10.67 ms), and
            // now is set to its start before it runs; the loop stops at the first broken promise.
            for (; nextBlockMs <= t && broken == nullptr; nextBlockMs += blockLength * 1000.0 / rate)
            {
                now = nextBlockMs;
                block();
            }
            // Time may end between two block starts; the next block still starts at nextBlockMs.
            now = t;
        }

        void message (const juce::MidiMessage& m)
        {
            clock.follow (m);
            if (! tempoInRange())
                broken = "the tempo leaves its range";
        }
    };
} // namespace

const char* checkClockBytes (const void* data, size_t size)
{
    Follow f;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    // Fewer than three trailing bytes are ignored.
    for (size_t at = 0; at + 3 <= size && f.broken == nullptr; at += 3)
    {
        const auto operation = bytes[at];
        const auto a = bytes[at + 1];
        const auto b = bytes[at + 2];
        // Operations 0, 1 and 2 all fall to the default case of ticks.
        switch (operation & 7)
        {
            case 3:
                f.message (juce::MidiMessage (0xFA));
                f.standing = false;
                // A Start places the rig at beat 0.
                f.placed = 0.0;
                break;
            case 4:
                f.message (juce::MidiMessage (0xFC));
                f.standing = true;
                break;
            case 5:
                f.message (juce::MidiMessage (0xFB));
                // A Continue leaves any placement as it is.
                f.standing = false;
                break;
            case 6:
            {
                // 14 bits of sixteenths, a quarter beat each: a = 0x10 and b = 0x01 give 16 + 128
                // = 144 sixteenths, which is 36 beats.
                const auto sixteenths = (a & 0x7F) | ((b & 0x7F) << 7);
                f.message (juce::MidiMessage::songPositionPointer (sixteenths));
                f.placed = sixteenths / 4.0;
                break;
            }
            case 7:
            {
                const auto k = operation >> 3;
                // The pause runs at the old block length: a = 0, b = 1 gives 256 / 20 = 12.8 ms.
                f.until (f.now + (a + b * 256) / 20.0);
                // k runs 0 to 31 with integer division: k = 0 gives 16 samples, k = 31 gives 16 *
                // (1 + 240) = 3856.
                f.blockLength = 16 * (1 + k * k / 4);
                break;
            }
            default:
            {
                // b = 100 gives 1 + (a & 63) ticks 25 ms apart; b = 200 gives 1 + (a & 3) ticks
                // 160 ms apart.
                const auto apart = b < 192 ? b / 4.0 : (b - 192) * 20.0;
                const auto count = 1 + (b < 192 ? a & 0x3F : a & 3);
                for (int i = 0; i < count && f.broken == nullptr; ++i)
                {
                    f.until (f.now + apart);
                    f.message (juce::MidiMessage (0xF8));
                }
                break;
            }
        }
    }
    if (f.broken == nullptr)
        f.until (f.now + 100.0);
    return f.broken;
}
} // namespace zuno::brenola
