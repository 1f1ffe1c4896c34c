#include "model/RigFile.h"

#include "model/PlainXml.h"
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

    // Counts the bytes written to it and keeps none.
    class ByteCount : public juce::OutputStream
    {
    public:
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return count; }
        bool write (const void*, size_t numBytes) override
        {
            count += (juce::int64) numBytes;
            return true;
        }

    private:
        juce::int64 count = 0;
    };

    // The rig's text in the usual layout (see toText), or on one line without indentation or line
    // ends when that layout would pass the reader's cap: a rig read from a compact file is written
    // back compactly rather than refused. False when the tree makes no XML.
    bool writeText (const juce::ValueTree& rig, juce::MemoryOutputStream& text)
    {
        const auto xml = rig.isValid() ? rig.createXml() : nullptr;
        if (xml == nullptr)
            return false;
        xml->writeTo (text, {});
        if (text.getDataSize() > RigFile::maxFileBytes)
        {
            text.reset();
            xml->writeTo (text, juce::XmlElement::TextFormat().singleLine());
        }
        return true;
    }

    // The size of the rig's text in the compact layout, the smallest the writer makes.
    juce::int64 compactSize (const juce::ValueTree& rig)
    {
        ByteCount count;
        if (const auto xml = rig.createXml())
            xml->writeTo (count, juce::XmlElement::TextFormat().singleLine());
        return count.getPosition();
    }

    int countOf (const juce::ValueTree& rig, const juce::Identifier& list, const juce::Identifier& type)
    {
        int n = 0;
        for (const auto& child : rig.getChildWithName (list))
            if (child.hasType (type))
                ++n;
        return n;
    }

    // The tree of parsed XML, when it is a rig the program takes; else the error, and `rig` untouched.
    bool take (std::unique_ptr<juce::XmlElement> xml, juce::ValueTree& rig, juce::String& error)
    {
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (keys::RIG.toString()))
        {
            error = RigFile::notARigFile;
            return false;
        }

        auto tree = treeOf (*xml, true);
        xml.reset();

        if (countOf (tree, keys::FIELDS, keys::FIELD) > RigFile::maxFields)
        {
            error = RigFile::notARigFile + ": MORE THAN " + juce::String (RigFile::maxFields) + " FIELDS";
            return false;
        }
        if (countOf (tree, keys::GATES, keys::GATE) > RigFile::maxGates)
        {
            error = RigFile::notARigFile + ": MORE THAN " + juce::String (RigFile::maxGates) + " GATES";
            return false;
        }

        RigFile::sanitize (tree);

        // Whatever opens saves back: a rig whose text would grow past the cap when written (the
        // writer escapes characters a file may hold plainly) is not taken.
        if (compactSize (tree) > (juce::int64) RigFile::maxFileBytes)
        {
            error = RigFile::notARigFile;
            return false;
        }

        rig = tree;
        return true;
    }
} // namespace

//==============================================================================
juce::String RigFile::toText (const juce::ValueTree& rig)
{
    juce::MemoryOutputStream text;
    return writeText (rig, text) ? text.toUTF8() : juce::String();
}

bool RigFile::write (const juce::ValueTree& rig, const juce::File& file, juce::String* reason)
{
    const auto say = [reason] (const juce::String& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    juce::MemoryOutputStream text;
    if (file == juce::File() || ! writeText (rig, text))
        return say ("no rig");

    // Whatever is written must open again: a rig past the reader's cap is not written at all.
    if (text.getDataSize() > maxFileBytes)
        return say (tooBig);

    // Its result is not looked at: a folder that cannot be made fails the write below.
    makeFolderOf (file);

    return writeWholeFile (file, text.getData(), text.getDataSize(), reason);
}

bool RigFile::read (const juce::File& file, juce::ValueTree& rig, juce::String& error)
{
    return take (plainXml::read (file), rig, error);
}

bool RigFile::readData (const void* data, size_t size, juce::ValueTree& rig, juce::String& error)
{
    return take (plainXml::parse (data, size), rig, error);
}

bool RigFile::readText (const juce::String& text, juce::ValueTree& rig, juce::String& error)
{
    return take (plainXml::parse (text), rig, error);
}
} // namespace zuno::brenola
