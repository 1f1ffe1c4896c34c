#include "rig/RigFile.h"

#include "engine/StateText.h"

#include <cmath>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zuno::brenola
{
const juce::String RigFile::notARigFile { "NOT A RIG FILE" };

namespace
{
    // The XML parser's work for the references in an attribute value grows with their number
    // times the value's length; this bounds the sum of those products over the whole file
    // (a fraction of a second). A rig's names hold a few references at most.
    constexpr juce::int64 maxReferenceWork = juce::int64 (1) << 30;

    //==============================================================================
    // UTF-8 as the standard has it: no overlong forms, no surrogates, nothing above U+10FFFF,
    // and no NUL byte, which would end the text early.
    bool isCleanUtf8 (const unsigned char* s, size_t size)
    {
        size_t i = 0;
        while (i < size)
        {
            const auto c = s[i];
            if (c == 0)
                return false;
            if (c < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            juce::uint32 code = 0, lowest = 0;
            if ((c & 0xe0) == 0xc0)
            {
                extra = 1;
                code = c & 0x1fu;
                lowest = 0x80;
            }
            else if ((c & 0xf0) == 0xe0)
            {
                extra = 2;
                code = c & 0x0fu;
                lowest = 0x800;
            }
            else if ((c & 0xf8) == 0xf0)
            {
                extra = 3;
                code = c & 0x07u;
                lowest = 0x10000;
            }
            else
                return false;

            if (size - i <= extra)
                return false;
            for (size_t k = 1; k <= extra; ++k)
            {
                const auto next = s[i + k];
                if ((next & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (next & 0x3fu);
            }
            if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += extra + 1;
        }
        return true;
    }

    //==============================================================================
    // Checks that a text is XML of the plain kind the program writes, before the framework's
    // parser sees it: an optional declaration, comments and processing instructions around
    // one root element; elements with quoted attributes; text, comments and character data
    // inside them; end tags that match; references only to amp, lt, gt, quot, apos and to
    // character numbers of real characters. No document type, so nothing can name a file to
    // read and no entity can expand. Nesting, element and attribute counts are capped.
    // Everything it accepts the parser reads with the structure seen here.
    class Scanner
    {
    public:
        Scanner (const char* text, size_t size) : p (text), end (text + size) {}

        bool document()
        {
            if (! misc() || ! startTag())
                return false;

            while (! open.empty())
                if (! content())
                    return false;

            return misc() && p == end;
        }

    private:
        const char* p;
        const char* const end;
        std::vector<std::string_view> open; // names of the elements still open
        std::unordered_set<std::string_view> names;
        int elements = 0, attributes = 0;
        juce::int64 referenceWork = 0;

        bool startsWith (std::string_view s) const
        {
            return (size_t) (end - p) >= s.size() && std::string_view (p, s.size()) == s;
        }

        // Moves past the next occurrence of the terminator; false when there is none.
        bool skipPast (std::string_view terminator)
        {
            const std::string_view rest (p, (size_t) (end - p));
            const auto at = rest.find (terminator);
            if (at == std::string_view::npos)
                return false;
            p += at + terminator.size();
            return true;
        }

        static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

        bool skipSpace()
        {
            const auto* start = p;
            while (p < end && isSpace (*p))
                ++p;
            return p != start;
        }

        // The characters the parser takes into a name.
        static bool isNameChar (juce::juce_wchar c)
        {
            if (c < 0x80)
                return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':'
                       || c == '.';
            if (c < 160)
                return false;
            return juce::CharacterFunctions::isLetterOrDigit (c);
        }

        std::string_view name()
        {
            const auto* start = p;
            while (p < end)
            {
                juce::CharPointer_UTF8 cp (p);
                const auto c = cp.getAndAdvance();
                if (! isNameChar (c))
                    break;
                p = cp.getAddress();
            }
            return { start, (size_t) (p - start) };
        }

        bool noteName (std::string_view n)
        {
            if (names.count (n) > 0)
                return true;
            if ((int) names.size() >= RigFile::maxNames)
                return false;
            names.insert (n);
            return true;
        }

        // Whitespace, comments and processing instructions (the declaration among them).
        bool misc()
        {
            for (;;)
            {
                skipSpace();
                if (startsWith ("<?"))
                {
                    p += 2;
                    if (! skipPast ("?>"))
                        return false;
                }
                else if (startsWith ("<!--"))
                {
                    p += 4;
                    if (! skipPast ("-->"))
                        return false;
                }
                else
                    return true;
            }
        }

        // At '&': one of the five plain entities or a character number.
        bool reference()
        {
            ++p;
            for (std::string_view plain : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                if (startsWith (plain))
                {
                    p += plain.size();
                    return true;
                }

            if (p == end || *p != '#')
                return false;
            ++p;

            const bool hex = p < end && (*p == 'x' || *p == 'X');
            if (hex)
                ++p;

            int digits = 0;
            juce::uint32 code = 0;
            while (p < end && *p != ';')
            {
                const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
                if (d < 0 || ++digits > (hex ? 8 : 12))
                    return false;
                code = juce::jmin (code * (hex ? 16u : 10u) + (juce::uint32) d, 0x110000u);
                ++p;
            }

            if (p == end || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            ++p;
            return true;
        }

        // At '<' of a start tag: the name and the attributes, up to '>' or "/>".
        bool startTag()
        {
            if (! startsWith ("<"))
                return false;
            ++p;
            const auto tag = name();
            if (tag.empty() || ! noteName (tag))
                return false;
            if ((int) open.size() + 1 > RigFile::maxDepth || ++elements > RigFile::maxElements)
                return false;

            int count = 0;
            for (;;)
            {
                const bool spaced = skipSpace();
                if (startsWith ("/>"))
                {
                    p += 2;
                    return true;
                }
                if (startsWith (">"))
                {
                    ++p;
                    open.push_back (tag);
                    return true;
                }
                if (! spaced)
                    return false;

                const auto attribute = name();
                if (attribute.empty() || ! noteName (attribute))
                    return false;
                if (++count > RigFile::maxAttributesPerElement || ++attributes > RigFile::maxAttributes)
                    return false;

                skipSpace();
                if (! startsWith ("="))
                    return false;
                ++p;
                skipSpace();
                if (p == end || (*p != '"' && *p != '\''))
                    return false;

                const char quote = *p++;
                const auto* start = p;
                juce::int64 references = 0;
                while (p < end && *p != quote)
                {
                    if (*p == '<')
                        return false;
                    if (*p == '&')
                    {
                        if (! reference())
                            return false;
                        ++references;
                    }
                    else
                        ++p;
                }
                if (p == end)
                    return false;
                referenceWork += references * (juce::int64) (p - start);
                if (referenceWork > maxReferenceWork)
                    return false;
                ++p;
            }
        }

        // Inside an open element: text up to the next markup, then that markup.
        bool content()
        {
            while (p < end && *p != '<')
            {
                if (*p == '&')
                {
                    if (! reference())
                        return false;
                }
                else
                    ++p;
            }
            if (p == end)
                return false;

            if (startsWith ("<!--"))
            {
                p += 4;
                return skipPast ("-->");
            }
            if (startsWith ("<![CDATA["))
            {
                p += 9;
                return ++elements <= RigFile::maxElements && skipPast ("]]>");
            }
            if (startsWith ("</"))
            {
                p += 2;
                if (name() != open.back())
                    return false;
                skipSpace();
                if (! startsWith (">"))
                    return false;
                ++p;
                open.pop_back();
                return true;
            }
            if (startsWith ("<!") || startsWith ("<?"))
                return false;
            return startTag();
        }
    };

    //==============================================================================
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

    //==============================================================================
    // Integers are read the way the program's readers read them (blanks, an optional minus,
    // digits), but without wrapping round, so a huge number stays out of range.
    juce::int64 integerOf (const juce::var& value)
    {
        if (value.isString())
        {
            const auto text = value.toString();
            auto t = text.getCharPointer();
            t.incrementToEndOfWhitespace();
            const bool negative = *t == '-';
            if (negative)
                ++t;
            juce::int64 n = 0;
            while (juce::CharacterFunctions::isDigit (*t))
            {
                n = juce::jmin (n * 10 + (juce::int64) (*t - '0'), (juce::int64) 1000000000000);
                ++t;
            }
            return negative ? -n : n;
        }

        if (value.isDouble())
        {
            const double d = value;
            return std::isfinite (d) ? (juce::int64) juce::jlimit (-1.0e12, 1.0e12, d) : 0;
        }

        return (juce::int64) value;
    }

    bool integerWithin (const juce::var& value, int lo, int hi)
    {
        const auto n = integerOf (value);
        return n >= lo && n <= hi;
    }

    void keepInteger (juce::ValueTree& node, const juce::Identifier& key, int lo, int hi)
    {
        if (! node.hasProperty (key))
            return;
        const auto& value = node[key];
        const auto n = integerOf (value);
        if (n < lo || n > hi || ! (value.isString() || value.isInt()))
            node.setProperty (key, (int) juce::jlimit ((juce::int64) lo, (juce::int64) hi, n), nullptr);
    }

    // Whether a number text has an exponent of ten or more digits. The framework's reading of
    // such a text overflows an int (undefined behaviour); the value is infinite, or zero when
    // the exponent is negative.
    bool hasHugeExponent (const juce::String& text, bool& negativeExponent)
    {
        auto t = text.getCharPointer();
        t.incrementToEndOfWhitespace();
        if (*t == '-' || *t == '+')
            ++t;

        bool digits = false, point = false;
        for (;; ++t)
        {
            if (t.isDigit())
                digits = true;
            else if (*t == '.' && ! point)
                point = true;
            else
                break;
        }
        if (! digits || (*t != 'e' && *t != 'E'))
            return false;

        ++t;
        negativeExponent = *t == '-';
        if (*t == '-' || *t == '+')
            ++t;
        while (*t == '0')
            ++t;

        int exponentDigits = 0;
        for (; t.isDigit(); ++t)
            ++exponentDigits;
        return exponentDigits > 9;
    }

    void keepNumber (juce::ValueTree& node, const juce::Identifier& key, double lo, double hi, double fallback)
    {
        if (! node.hasProperty (key))
            return;

        bool negativeExponent = false;
        if (node[key].isString() && hasHugeExponent (node[key].toString(), negativeExponent))
        {
            node.setProperty (key, negativeExponent ? juce::jlimit (lo, hi, 0.0) : fallback, nullptr);
            return;
        }

        const double v = node[key];
        if (! std::isfinite (v))
            node.setProperty (key, fallback, nullptr);
        else if (v < lo || v > hi)
            node.setProperty (key, juce::jlimit (lo, hi, v), nullptr);
    }

    // True when the node is to be removed from its parent.
    bool isUnusable (const juce::ValueTree& node)
    {
        const auto type = node.getType();
        if (type == keys::LINK)
            return ! integerWithin (node[keys::channel], 1, 16) || ! integerWithin (node[keys::cc], 0, 127);
        if (type == keys::SCENE || type == keys::MACRO)
            return ! integerWithin (node[keys::slot], 1, 8);
        return false;
    }

    void sanitizeNode (juce::ValueTree& node)
    {
        const auto type = node.getType();

        if (type == keys::RIG)
        {
            keepNumber (node, keys::tempo, 30.0, 300.0, 120.0);
            keepNumber (node, keys::masterLevel, 0.0, 1.25, 1.0);
            keepNumber (node, keys::lookahead, 0.0, 200.0, 0.0);
            keepNumber (node, keys::sceneBars, -1.0, 8.0, 0.0);
        }
        else if (type == keys::FIELD)
        {
            keepNumber (node, keys::level, 0.0, 1.25, 1.0);
            keepNumber (node, keys::pan, -1.0, 1.0, 0.0);
            keepNumber (node, keys::late, 0.0, 250.0, 0.0);
            keepInteger (node, keys::hwChannel, 0, 16);
            keepInteger (node, keys::hwPair, 1, 16);
            if (node.hasProperty (keys::state))
            {
                const auto state = node[keys::state].toString();
                if (state.isNotEmpty() && ! StateText::isValid (state))
                    node.removeProperty (keys::state, nullptr);
            }
        }
        else if (type == keys::GATE)
        {
            keepNumber (node, keys::amount, 0.0, 1.0, 0.0);
            keepInteger (node, keys::channel, 0, 16);
            keepInteger (node, keys::channelOut, 0, 16);
            keepInteger (node, keys::transpose, -48, 48);
            keepInteger (node, keys::lowest, 0, 127);
            keepInteger (node, keys::highest, 0, 127);
            keepInteger (node, keys::velLow, 1, 127);
            keepInteger (node, keys::velHigh, 1, 127);
            keepInteger (node, keys::velFixed, 0, 127);
        }
        else if (type == keys::PORT)
        {
            keepNumber (node, keys::late, 0.0, 250.0, 0.0);
        }
        else if (type == keys::SCENE)
        {
            keepNumber (node, keys::masterLevel, 0.0, 1.25, 1.0);
        }
        else if (type == keys::FV)
        {
            keepNumber (node, keys::level, 0.0, 1.25, 1.0);
            keepNumber (node, keys::pan, -1.0, 1.0, 0.0);
        }
        else if (type == keys::GV)
        {
            keepNumber (node, keys::amount, 0.0, 1.0, 0.0);
        }
        else if (type == keys::MACRO)
        {
            keepNumber (node, keys::value, 0.0, 1.0, 0.0);
        }
        else if (type == keys::MAP)
        {
            keepNumber (node, keys::lo, 0.0, 1.0, 0.0);
            keepNumber (node, keys::hi, 0.0, 1.0, 0.0);
        }

        for (int i = node.getNumChildren(); --i >= 0;)
        {
            auto child = node.getChild (i);
            if (isUnusable (child))
                node.removeChild (i, nullptr);
            else
                sanitizeNode (child);
        }
    }

    //==============================================================================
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

bool RigFile::write (const juce::ValueTree& rig, const juce::File& file)
{
    if (! rig.isValid() || file == juce::File())
        return false;

    const auto xml = rig.createXml();
    if (xml == nullptr)
        return false;

    // Its result is not looked at: a folder that cannot be made fails the write below.
    file.getParentDirectory().createDirectory();

    // The new text goes into a hidden file beside the target, which replaces the target only
    // once it is complete and flushed; the destructor removes what a failure leaves behind.
    const auto temporary =
        file.getSiblingFile ("." + file.getFileName() + "."
                             + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
    juce::TemporaryFile replacement (file, temporary);
    {
        juce::FileOutputStream out (replacement.getFile());
        if (! out.openedOk())
            return false;

        xml->writeTo (out, {});
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return replacement.overwriteTargetFileWithTemporary();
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

    if (size == 0 || size > maxFileBytes || ! isCleanUtf8 (reinterpret_cast<const unsigned char*> (bytes), size))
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

    if (size == 0 || size > maxFileBytes || ! isCleanUtf8 (reinterpret_cast<const unsigned char*> (utf8), size)
        || ! Scanner (utf8, size).document())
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

void RigFile::sanitize (juce::ValueTree& rig)
{
    if (! rig.isValid())
        return;

    sanitizeNode (rig);

    for (const auto& list : { keys::FIELDS, keys::GATES, keys::PORTS, keys::LEARN })
        if (! rig.getChildWithName (list).isValid())
            rig.appendChild (juce::ValueTree (list), nullptr);
}
} // namespace zuno::brenola
