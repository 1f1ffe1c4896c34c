/*
 * Reads outside XML only after its bytes are checked. loadBytes pulls a capped regular file into
 * memory. parse from bytes drops a byte order mark and checks for clean UTF-8. parse from text
 * then checks size, UTF-8 and plain XML through readsBack before the framework parses from memory.
 * read chains these steps, and keepAside renames a file that failed them.
 */
#include "model/PlainXml.h"

#include "model/RigFile.h"
#include "model/RigFileScanner.h"

#include <cstdio>

namespace zuno::brenola::plainXml
{
bool loadBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    if (! file.existsAsFile())
        return false;

    const auto size = file.getSize();
    // A size of zero or below covers an empty file and anything that reports no size, so such a
    // file is never opened.
    if (size <= 0 || size > (juce::int64) RigFile::maxFileBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    bytes.setSize ((size_t) size);
    auto* data = static_cast<char*> (bytes.getData());
    for (juce::int64 done = 0; done < size;)
    {
        // The cast fits because size is at most maxFileBytes; a short read just goes round the
        // loop again.
        const auto n = in.read (data + done, (int) (size - done));
        if (n <= 0)
            return false; // shorter than it said, or a read error
        done += n;
    }
    return ! in.getStatus().failed();
}

bool readsBack (const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    const auto* utf8 = text.toRawUTF8();
    return size > 0 && size <= RigFile::maxFileBytes
           && rigtext::isCleanUtf8 (reinterpret_cast<const unsigned char*> (utf8), size)
           && rigtext::isPlainXml (utf8, size);
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    if (! readsBack (text))
        return {};

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parse (const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0 || size > RigFile::maxFileBytes
        || ! rigtext::isCleanUtf8 (reinterpret_cast<const unsigned char*> (bytes), size))
        return {};

    return parse (juce::String::fromUTF8 (bytes, (int) size));
}

std::unique_ptr<juce::XmlElement> read (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! loadBytes (file, bytes))
        return {};
    return parse (bytes.getData(), bytes.getSize());
}

juce::File keepAside (const juce::File& file)
{
    // A link counts even when what it names is gone, so a dangling link is moved too.
    if (! file.exists() && ! file.isSymbolicLink())
        return {};
    const auto aside =
        file.getSiblingFile (file.getFileNameWithoutExtension() + " unreadable" + file.getFileExtension())
            .getNonexistentSibling (true);
    // rename moves a link itself rather than what it points at; any failure gives no file.
    return std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) == 0 ? aside
                                                                                                      : juce::File();
}
} // namespace zuno::brenola::plainXml
