/*
 * Frames hand-over messages and reads them back out of a byte stream. framed puts the mark and the
 * length, each as four little-endian bytes, before the fields joined by zero bytes, and fieldsOf
 * splits them again. Reader::take appends each piece to pending and checks its front in a loop: a
 * wrong mark or an oversized length drops one byte and seekMark skips to the next mark, a short
 * buffer waits, and a whole message is split off and erased.
 */
#include "app/HandOverMessage.h"

#include <algorithm>

namespace zuno::brenola::handOver
{
namespace
{
    std::uint32_t wordAt (const std::string& bytes, size_t at)
    {
        std::uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i)
            word |= (std::uint32_t) static_cast<unsigned char> (bytes[at + i]) << (8 * i);
        return word;
    }

    void appendWord (std::string& bytes, std::uint32_t word)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes += static_cast<char> ((word >> (8 * i)) & 0xff);
    }

    std::string markBytes()
    {
        std::string bytes;
        appendWord (bytes, mark);
        return bytes;
    }

    bool beginsWithHeader (const char* bytes, size_t size)
    {
        if (size < headerBytes)
            return false;
        const std::string header (bytes, headerBytes);
        // Only a piece whose own first eight bytes hold the mark and a readable length counts as a
        // new sender's start.
        return wordAt (header, 0) == mark && wordAt (header, 4) <= largestMessage;
    }
} // namespace

std::string messageOf (const Fields& fields)
{
    std::string message;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        if (i > 0)
            message += '\0';
        message += fields[i];
    }
    return message;
}

Fields fieldsOf (const char* bytes, size_t size)
{
    Fields fields;
    size_t begin = 0;
    // Running to i == size emits the last field too: empty input gives one empty field, and "a\0"
    // gives "a" and an empty one.
    for (size_t i = 0; i <= size; ++i)
        if (i == size || bytes[i] == '\0')
        {
            fields.emplace_back (bytes + begin, i - begin);
            begin = i + 1;
        }
    return fields;
}

std::string framed (const Fields& fields)
{
    const auto message = messageOf (fields);
    std::string bytes;
    appendWord (bytes, mark);
    appendWord (bytes, (std::uint32_t) message.size());
    return bytes + message;
}

void Reader::seekMark()
{
    static const auto marked = markBytes();
    const auto at = pending.find (marked);
    if (at != std::string::npos)
    {
        pending.erase (0, at);
        return;
    }
    // Nothing but the start of a mark may be worth keeping.
    auto keep = std::min (pending.size(), marked.size() - 1);
    while (keep > 0 && pending.compare (pending.size() - keep, keep, marked, 0, keep) != 0)
        --keep;
    pending.erase (0, pending.size() - keep);
}

void Reader::dropFirstByte()
{
    ++droppedCount;
    pending.erase (0, 1);
    seekMark();
}

std::vector<Fields> Reader::take (const char* bytes, size_t size, std::uint32_t nowMs)
{
    if (! pending.empty())
    {
        // The unsigned differences stay right when the counter wraps between the two times.
        if (size > 0 && nowMs - lastBytesAt >= quietBeforeNextMs && beginsWithHeader (bytes, size))
        {
            ++droppedCount; // its sender stopped in the middle; the next one speaks
            pending.clear();
        }
        else if (nowMs - startedAt >= patienceMs)
        {
            dropFirstByte();
            startedAt = nowMs;
        }
    }
    if (size > 0)
    {
        if (pending.empty())
            startedAt = nowMs;
        pending.append (bytes, size);
        lastBytesAt = nowMs;
    }

    std::vector<Fields> messages;
    while (pending.size() >= 4)
    {
        if (wordAt (pending, 0) != mark)
        {
            dropFirstByte();
            startedAt = nowMs;
            continue;
        }
        if (pending.size() < headerBytes)
            break;
        const auto length = (size_t) wordAt (pending, 4);
        if (length > largestMessage)
        {
            dropFirstByte(); // what it claims to bring is looked through, never waited for
            startedAt = nowMs;
            continue;
        }
        if (pending.size() < headerBytes + length)
            break;
        // A header with length zero is consumed but yields no message.
        if (length > 0)
            messages.push_back (fieldsOf (pending.data() + headerBytes, length));
        pending.erase (0, headerBytes + length);
        startedAt = nowMs;
    }
    return messages;
}
} // namespace zuno::brenola::handOver
