/*
 * Splits one input at its first NUL byte into a plug-in list and a scan marker, writes them as the
 * two files in a freshly emptied data folder, and then checks a start's promises in order. A start
 * either sets an unreadable list aside byte for byte or has a list that really reads, and it lists
 * no product. A scan then writes a list that reads back, refuses each text line of the marker, and
 * removes a marker that named anything. A second start must take that list and write the same text
 * again. The first broken promise comes back as a static string, else nullptr.
 */
#include "fuzz/CatalogCheck.h"

#include "catalog/Catalog.h"
#include "model/PlainXml.h"
#include "model/RigFileScanner.h"

#include <cstring>

namespace zuno::brenola
{
namespace
{
    // A catalog built with an empty list of plug-in formats, which is what the checks below treat
    // as nothing installed.
    std::unique_ptr<Catalog> startWithNothingInstalled()
    {
        return std::make_unique<Catalog> (std::vector<std::unique_ptr<juce::AudioPluginFormat>>());
    }
} // namespace

const char* checkCatalogBytes (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    const auto* nul = static_cast<const char*> (std::memchr (bytes, 0, size));
    // For the input "ab\0cd" (size 5) the NUL is at 2, so the list is "ab" (2 bytes) and the
    // marker is "cd" from 3 (2 bytes); with no NUL the marker starts at the end and is 0 bytes
    // long.
    const auto listSize = nul != nullptr ? (size_t) (nul - bytes) : size;
    const auto* marker = nul != nullptr ? nul + 1 : bytes + size;
    const auto markerSize = (size_t) (bytes + size - marker);

    const auto list = Catalog::knownListFile(), pedal = Catalog::scanPedalFile();
    // Emptied first, so files left by the previous input never carry over, and an empty part means
    // no file at all.
    dataFolder().deleteRecursively();
    // An input whose files cannot be placed counts as keeping every promise.
    if (! dataFolder().createDirectory() || (listSize > 0 && ! list.replaceWithData (bytes, listSize))
        || (markerSize > 0 && ! pedal.replaceWithData (marker, markerSize)))
        return nullptr; // nothing to check: the test's folder takes no file

    auto catalog = startWithNothingInstalled();
    if (catalog->listWasUnreadable())
    {
        juce::MemoryBlock kept;
        // A copy must exist, must load, and must equal exactly the list bytes as given.
        if (catalog->listKeptAs() == juce::File() || ! catalog->listKeptAs().loadFileAsData (kept)
            || kept != juce::MemoryBlock (bytes, listSize))
            return "a list that does not read is not set aside as it was";
    }
    else if (listSize > 0 && plainXml::read (list) == nullptr)
    {
        return "a list that does not read is taken";
    }
    if (! catalog->products().isEmpty())
        return "a product is listed although nothing is installed";

    catalog->scan (false);
    // An empty File here is taken as every write having succeeded.
    if (catalog->unwritten().file != juce::File())
        return "the list or the marker could not be written";
    const auto xml = plainXml::read (list);
    if (xml == nullptr)
        return "the list written does not read back";

    // Every line of the marker that is text is refused in the list as it stands; a marker that
    // named anything is gone.
    juce::StringArray refused;
    // The refused set is the id attribute of each BLACKLISTED child.
    for (const auto* e : xml->getChildWithTagNameIterator ("BLACKLISTED"))
        refused.add (e->getStringAttribute ("id"));
    auto namedAny = false;
    const auto* line = marker;
    // A leading three-byte UTF-8 byte order mark is not part of the first line.
    if (markerSize >= 3 && juce::CharPointer_UTF8::isByteOrderMark (marker))
        line += 3;
    while (line < marker + markerSize)
    {
        const auto* end = line;
        // Lines end at '\n' or '\r', so "\r\n" yields an empty line between them, which trims to
        // nothing and is skipped.
        while (end < marker + markerSize && *end != '\n' && *end != '\r')
            ++end;
        const auto length = (size_t) (end - line);
        // A clean line must appear untrimmed among the refused ids, while only its trimmed form
        // decides whether it named anything; an unclean line counts as naming something only if it
        // holds a byte of 0x80 or above.
        if (rigtext::isCleanUtf8 (reinterpret_cast<const unsigned char*> (line), length))
        {
            const auto text = juce::String::fromUTF8 (line, (int) length);
            namedAny = namedAny || text.trim().isNotEmpty();
            if (text.trim().isNotEmpty() && ! refused.contains (text))
                return "a file the marker names is not refused in the list";
        }
        else
        {
            for (auto* c = line; c < end; ++c)
                namedAny = namedAny || (juce::uint8) *c >= 0x80;
        }
        // After the last line this steps past the end, which ends the loop.
        line = end + 1;
    }
    // A marker made only of empty lines may stay.
    if (namedAny && pedal.exists())
        return "the marker stays after a whole search";

    // What it writes, it reads back: the next start takes the list and writes the same again.
    const auto written = list.loadFileAsString();
    // A second start with the list the scan wrote.
    catalog = startWithNothingInstalled();
    if (catalog->listWasUnreadable())
        return "the list written is set aside at the next start";
    catalog->scan (false);
    if (list.loadFileAsString() != written)
        return "the list written reads back different";
    return nullptr;
}
} // namespace zuno::brenola
