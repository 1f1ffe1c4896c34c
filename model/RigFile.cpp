#include "model/RigFile.h"

#include "model/RigFileScanner.h"
#include "model/WholeFile.h"

namespace zuno::brenola
{
const juce::String RigFile::notARigFile { "NOT A RIG FILE" };
const juce::String RigFile::tooBig { "TOO BIG TO OPEN AGAIN" };

namespace
{
    // The tree of an element: the root is always `RIG` (the file may spell it in any case),
    // every attribute a text property (the first of two with one name wins), text ignored.
    juce::ValueTree treeOf (const juce::XmlElement& xml, bool isRoot)
    {
        juce::ValueTree node (isRoot ? keys::RIG : juce::Identifier (xml.getTagName()));

        const auto count = xml.getNumAttributes();
        for (int i = 0; i < count; ++i)
        {
            const juce::Identifier key (xml.getAttributeName (i));
            if (! node.hasProperty (key))
                node.setProperty (key, xml.getAttributeValue (i), nullptr);
        }

        for (const auto* child : xml.getChildIterator())
            if (! child->isTextElement())
                node.appendChild (treeOf (*child, false), nullptr);

        return node;
    }

    // The bytes of a file of at most maxFileBytes, read in one go. A file that claims no size
    // (empty, or a device or pipe that might never end) is never opened.
    bool loadBytes (const juce::File& file, juce::MemoryBlock& bytes)
    {
        if (! file.existsAsFile())
            return false;

        const auto size = file.getSize();
        if (size <= 0 || size > (juce::int64) RigFile::maxFileBytes)
            return false;

        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;

        bytes.setSize ((size_t) size);
        auto* data = static_cast<char*> (bytes.getData());
        for (juce::int64 done = 0; done < size;)
        {
            const auto n = in.read (data + done, (int) (size - done));
            if (n <= 0)
                return false; // shorter than it said, or a read error
            done += n;
        }
        return ! in.getStatus().failed();
    }
} // namespace

//==============================================================================
juce::String RigFile::toText (const juce::ValueTree& rig)
{
    if (! rig.isValid())
        return {};
    auto xml = rig.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

bool RigFile::write (const juce::ValueTree& rig, const juce::File& file, juce::String* reason)
{
    const auto say = [reason] (const juce::String& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    if (! rig.isValid() || file == juce::File())
        return say ("no rig");

    const auto xml = rig.createXml();
    if (xml == nullptr)
        return say ("no rig");

    juce::MemoryOutputStream text;
    xml->writeTo (text, {});

    // Whatever is written must open again: a rig past the reader's cap is not written at all.
    if (text.getDataSize() > maxFileBytes)
        return say (tooBig);

    // Its result is not looked at: a folder that cannot be made fails the write below.
    makeFolderOf (file);

    return writeWholeFile (file, text.getData(), text.getDataSize(), reason);
}

bool RigFile::read (const juce::File& file, juce::ValueTree& rig, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! loadBytes (file, bytes))
    {
        error = notARigFile;
        return false;
    }
    return readData (bytes.getData(), bytes.getSize(), rig, error);
}

bool RigFile::readData (const void* data, size_t size, juce::ValueTree& rig, juce::String& error)
{
    auto* bytes = static_cast<const char*> (data);
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0 || size > maxFileBytes
        || ! rigtext::isCleanUtf8 (reinterpret_cast<const unsigned char*> (bytes), size))
    {
        error = notARigFile;
        return false;
    }

    return readText (juce::String::fromUTF8 (bytes, (int) size), rig, error);
}

bool RigFile::readText (const juce::String& text, juce::ValueTree& rig, juce::String& error)
{
    const auto size = text.getNumBytesAsUTF8();
    const auto* utf8 = text.toRawUTF8();

    if (size == 0 || size > maxFileBytes || ! rigtext::isCleanUtf8 (reinterpret_cast<const unsigned char*> (utf8), size)
        || ! rigtext::isPlainXml (utf8, size))
    {
        error = notARigFile;
        return false;
    }

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (keys::RIG.toString()))
    {
        error = notARigFile;
        return false;
    }

    auto tree = treeOf (*xml, true);
    sanitize (tree);
    rig = tree;
    return true;
}
} // namespace zuno::brenola
