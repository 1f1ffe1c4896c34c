#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zuno::brenola::handOver
{
// The messages of the instance pipe as they lie in it, which is also how the framework's
// interprocess connection frames them: a header of two 32-bit little-endian words (the mark that
// starts every message, then the number of bytes that follow), then the message: a few fields,
// each ended by the next one's zero byte. A field is bytes, whatever they are.
constexpr std::uint32_t mark = 0x7a62726e;
constexpr size_t headerBytes = 8;
constexpr size_t largestMessage = 256 * 1024; // a longer one is no start's: dropped unread

// How long a message may take to arrive whole once its first byte is in, in milliseconds.
constexpr std::uint32_t patienceMs = 2000;

// A message that is still coming in is given up for one that begins with a header, when its own
// bytes stopped coming this long before: a start killed in the middle of its message, and the
// next start's message right behind it.
constexpr std::uint32_t quietBeforeNextMs = 20;

using Fields = std::vector<std::string>;

// The message's bytes (without the header), and the fields read back from them by their length.
std::string messageOf (const Fields& fields);
Fields fieldsOf (const char* bytes, size_t size);

// The header and the message, as they go into the pipe.
std::string framed (const Fields& fields);

// Reads the messages out of what comes through the pipe, a piece at a time, whatever comes: a
// message that does not arrive whole within patienceMs is dropped and the bytes after its first
// are looked through for the next header, as are bytes that begin with no header at all; a
// header that claims more than largestMessage is dropped at once. It never holds more than one
// message's bytes and the last piece.
class Reader
{
public:
    // The messages that are whole with these bytes, which came in at nowMs (a millisecond
    // counter that may wrap); no bytes: only the time has passed.
    std::vector<Fields> take (const char* bytes, size_t size, std::uint32_t nowMs);

    size_t dropped() const { return droppedCount; } // the messages and stray bytes given up
    size_t holding() const { return pending.size(); }

private:
    void dropFirstByte();
    void seekMark();

    std::string pending;
    std::uint32_t startedAt = 0, lastBytesAt = 0;
    size_t droppedCount = 0;
};
} // namespace zuno::brenola::handOver
