/*
 * Checks raw rig text in two passes before any XML parser reads it. isCleanUtf8 walks the bytes
 * and refuses malformed UTF-8 or a NUL. isPlainXml runs a Scanner over the text once, from start
 * to end. The Scanner moves one cursor forward through misc, startTag, content and reference, each
 * returning false at the first thing it does not accept, and it never backtracks. Its shared state
 * is the stack of open element names, the set of distinct names, the element and attribute counts
 * and the summed reference work, each checked against RigFile's limits as it grows.
 */
#include "model/RigFileScanner.h"

#include "model/RigFile.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace zuno::brenola::rigtext
{
namespace
{
    // The XML parser's work for the references in an attribute value grows with their number
    // times the value's length; this bounds the sum of those products over the whole file
    // (a fraction of a second). A rig's names hold a few references at most.
    constexpr juce::int64 maxReferenceWork = juce::int64 (1) << 30;

    // The check behind isPlainXml: one pass over the text, keeping only the names of the
    // elements still open and the counts that are capped.
    class Scanner
    {
    public:
        // The string_views kept in open and names point into this text, so the text must stay
        // alive as long as the Scanner does.
        Scanner (const char* text, size_t size) : p (text), end (text + size) {}

        // The text must hold a prolog, exactly one root element, then only whitespace, comments or
        // processing instructions up to the last byte. A root closed with "/>" leaves open empty,
        // so the loop is skipped. For "<a><b/></a>" the loop runs content twice: once for "<b/>"
        // and once for "</a>". Anything after the root other than misc, such as a second root,
        // leaves p short of end and fails.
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
        // Holds the distinct element and attribute names seen so far; a name counts once toward
        // RigFile::maxNames however often it repeats.
        std::unordered_set<std::string_view> names;
        // Running totals over the whole file: elements also counts CDATA sections, and attributes
        // counts every attribute of every element.
        int elements = 0, attributes = 0;
        juce::int64 referenceWork = 0;

        bool startsWith (std::string_view s) const
        {
            // The length test comes first, so a partial match at the end of the text reads nothing
            // past end.
            return (size_t) (end - p) >= s.size() && std::string_view (p, s.size()) == s;
        }

        // Moves past the next occurrence of the terminator; false when there is none.
        bool skipPast (std::string_view terminator)
        {
            // On failure p stays where it was, and every caller then returns false.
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
            // ASCII names take letters, digits and _ - : . only. Code points from 0x80 up to 159
            // never count as name characters, and above that the framework's letter-or-digit test
            // decides.
            if (c < 0x80)
                return juce::CharacterFunctions::isLetterOrDigit ((char) c) || c == '_' || c == '-' || c == ':'
                       || c == '.';
            if (c < 160)
                return false;
            return juce::CharacterFunctions::isLetterOrDigit (c);
        }

        // Decodes one UTF-8 character at a time and moves p only once that character is accepted,
        // so p stops on the first non-name character. An empty view means there is no name, which
        // every caller rejects.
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

        // A repeated name succeeds without growing the set; only a new name met once the cap is
        // reached fails.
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
            // Loops until neither a processing instruction nor a comment starts at p; an
            // unterminated one fails the whole document.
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
            // Steps over '&', then tries the named forms in order; for example, "&lt;" leaves p
            // just past the ';'.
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

            // Digits are capped at 8 for hex and 12 for decimal, which allows any real code point
            // plus some leading zeros; a longer run fails inside the loop.
            int digits = 0;
            juce::uint32 code = 0;
            while (p < end && *p != ';')
            {
                const int d = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) *p)
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
                if (d < 0 || ++digits > (hex ? 8 : 12))
                    return false;
                // Saturating at 0x110000 keeps code from overflowing: once above U+10FFFF it stays
                // at 0x110000, which the check below rejects. For "&#99999999;", code passes
                // 0x110000 at the seventh digit and stays there.
                code = juce::jmin (code * (hex ? 16u : 10u) + (juce::uint32) d, 0x110000u);
                ++p;
            }

            // Rejects "&#;", "&#0;", numbers above U+10FFFF, surrogate numbers and a reference
            // with no ';' before the end.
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
            // The depth test counts this element before it is pushed, so an element at depth
            // maxDepth is the deepest allowed. elements grows for self-closing tags too.
            if ((int) open.size() + 1 > RigFile::maxDepth || ++elements > RigFile::maxElements)
                return false;

            int count = 0;
            for (;;)
            {
                // An attribute must follow whitespace, so "<a b='1'c='2'>" fails at c, while "<a
                // >" and "<a/>" pass.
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
                // Each reference costs the value's whole length: a 100-byte value holding 3
                // references adds 300 to referenceWork. A raw '<' inside a value fails, while '>'
                // is taken as text.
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
            // Text may hold any byte but '<', and each '&' must start a full reference. Reaching
            // end here fails, since an element is still open.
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
                // A CDATA section counts toward maxElements like an element; its body is skipped
                // unchecked up to "]]>".
                return ++elements <= RigFile::maxElements && skipPast ("]]>");
            }
            if (startsWith ("</"))
            {
                p += 2;
                // Only the innermost open name can close, so "<a><b></a>" fails here. No space is
                // allowed between "</" and the name, but space is allowed before '>'.
                if (name() != open.back())
                    return false;
                skipSpace();
                if (! startsWith (">"))
                    return false;
                ++p;
                open.pop_back();
                return true;
            }
            // Document types and processing instructions are refused inside elements, although
            // misc accepts instructions outside the root.
            if (startsWith ("<!") || startsWith ("<?"))
                return false;
            return startTag();
        }
    };
} // namespace

// Reads each sequence by its lead byte as one to four bytes, rebuilds the code point from 6 bits
// per continuation byte, then tests its range.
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
        // Lead bytes 0x80 to 0xBF (a stray continuation byte) and 0xF8 and up reach the final else
        // and fail.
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

        // The sequence needs extra bytes after i: with size 5 and i at 3 only one byte remains, so
        // a 3-byte lead (extra 2) there fails.
        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = s[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }
        // lowest catches overlong forms: C0 80 decodes to 0, which is below 0x80. ED A0 80 gives
        // 0xD800, a surrogate. F4 90 80 80 gives 0x110000, past the top.
        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

// Each call builds a fresh Scanner, so no counts or names carry over between calls.
bool isPlainXml (const char* text, size_t size) { return Scanner (text, size).document(); }
} // namespace zuno::brenola::rigtext
