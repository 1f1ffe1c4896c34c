#include "model/GivenPath.h"

#include "model/RigFileScanner.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    size_t bytesToWrite (std::uint32_t value) { return value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4; }

    // The framework reads its text in two ways: a careful one (the character's value: it takes
    // only the continuation bytes that are there) and a quick one (the step to the next
    // character: it skips as many bytes as the first one announces, whatever they are). On
    // UTF-8 both agree; on other bytes they part, and each must stay within the text.
    size_t carefulStep (const unsigned char* s, size_t i, size_t n, std::uint32_t& value)
    {
        const auto b = s[i];
        if (b < 0x80)
        {
            value = b;
            return 1;
        }
        std::uint32_t mask = 0x7f, bit = 0x40;
        int more = 0;
        while ((b & bit) != 0 && bit > 0x8)
        {
            mask >>= 1;
            bit >>= 1;
            ++more;
        }
        value = b & mask;
        size_t taken = 1;
        while (--more >= 0 && i + taken < n && (s[i + taken] & 0xc0) == 0x80)
            value = (value << 6) | (s[i + taken++] & 0x3fu);
        return taken;
    }

    size_t quickStep (unsigned char b)
    {
        if (b < 0x80)
            return 1;
        size_t step = 1;
        for (unsigned bit = 0x40; (b & bit) != 0 && bit > 0x8; bit >>= 1)
            ++step;
        return step;
    }

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    std::string realPathOf (const std::string& path)
    {
        std::unique_ptr<char, decltype (&std::free)> real (::realpath (path.c_str(), nullptr), &std::free);
        return real != nullptr ? std::string (real.get()) : std::string();
    }

    bool isFolder (const std::string& path)
    {
        struct stat info;
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }
#endif
} // namespace

// No byte left over, no longer form than needed, no surrogate, nothing past U+10FFFF.
bool isUtf8 (const std::string& bytes)
{
    return rigtext::isCleanUtf8 (reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
}

bool frameworkCanHold (const std::string& bytes)
{
    if (isUtf8 (bytes))
        return true;
    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto n = bytes.size();
    // Every place either way of reading can start a character from: each character read there
    // must count as many bytes as it takes (the framework sizes its copies by that count), must
    // not read as the end (a zero), and the quick step must not pass the end.
    std::vector<bool> start (n + 1, false);
    std::vector<size_t> todo { 0 };
    start[0] = true;
    while (! todo.empty())
    {
        const auto i = todo.back();
        todo.pop_back();
        if (i >= n)
            continue;
        if (s[i] == 0)
            return false;
        std::uint32_t value = 0;
        const auto taken = carefulStep (s, i, n, value);
        if (value == 0 || bytesToWrite (value) != taken)
            return false;
        const auto skipped = quickStep (s[i]);
        if (i + skipped > n)
            return false;
        for (const auto next : { i + taken, i + skipped })
            if (! start[next])
            {
                start[next] = true;
                todo.push_back (next);
            }
    }
    return true;
}

juce::String textOfBytes (const std::string& bytes)
{
    if (bytes.empty())
        return {};
    // Copied byte for byte: the framework's UTF-8 conversion would stop at its check first.
    const auto* begin = bytes.data();
    return juce::String (juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (begin + bytes.size()));
}

juce::File fileOfBytes (const std::string& absolutePath)
{
    if (absolutePath.empty() || absolutePath.front() != '/' || ! frameworkCanHold (absolutePath))
        return {};
    return juce::File::createFileWithoutCheckingPath (textOfBytes (absolutePath));
}

std::string bytesOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

std::string workingFolder()
{
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    std::unique_ptr<char, decltype (&std::free)> here (::getcwd (nullptr, 0), &std::free);
    return here != nullptr ? std::string (here.get()) : std::string();
#else
    return bytesOf (juce::File::getCurrentWorkingDirectory());
#endif
}

juce::String systemSays (int error)
{
    switch (error)
    {
        case ENOSPC: return "the disk is full";
        case EDQUOT: return "the disk quota is used up";
        case EFBIG: return "the file would be too big";
        case EACCES:
        case EPERM: return "not allowed";
        case EROFS: return "the disk is read-only";
        case ENOENT: return "no such folder";
        case ENOTDIR: return "not a folder";
        case EIO: return "the disk failed";
        default: return juce::String (std::strerror (error));
    }
}

juce::File childOf (const juce::File& folder, const juce::String& name)
{
    jassert (name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/'));
    auto path = folder.getFullPathName();
    if (! path.endsWithChar ('/'))
        path += "/";
    return juce::File::createFileWithoutCheckingPath (path + name);
}

juce::String readableText (const std::string& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto n = bytes.size();
    juce::String shown;
    for (size_t i = 0; i < n;)
    {
        const auto b = s[i];
        const size_t length = b < 0x80             ? 1u
                              : (b & 0xe0) == 0xc0 ? 2u
                              : (b & 0xf0) == 0xe0 ? 3u
                              : (b & 0xf8) == 0xf0 ? 4u
                                                   : 0u;
        if (length == 1 && b >= 0x20 && b != 0x7f)
        {
            shown += (juce::juce_wchar) b;
            ++i;
        }
        else if (length > 1 && i + length <= n && rigtext::isCleanUtf8 (s + i, length))
        {
            shown += juce::String::fromUTF8 (reinterpret_cast<const char*> (s + i), (int) length);
            i += length;
        }
        else
        {
            shown += (juce::juce_wchar) 0xfffd; // a byte that is not text, or a control character
            ++i;
        }
    }
    return shown;
}

juce::String readableName (const juce::File& file)
{
    const auto path = bytesOf (file);
    const auto slash = path.rfind ('/');
    return readableText (slash == std::string::npos ? path : path.substr (slash + 1));
}

TakenPath takePath (const juce::String& given, const juce::File& from)
{
    return takePath (given.toStdString(), bytesOf (from));
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
TakenPath takePath (const std::string& given, const std::string& from)
{
    TakenPath taken;
    const auto absolute = ! given.empty() && given.front() == '/';
    if (given.find ('\0') != std::string::npos)
    {
        taken.path = given.substr (0, given.find ('\0'));
        taken.problem = "a name in it is not text this program can take";
        return taken;
    }
    if (! absolute && (from.empty() || from.front() != '/'))
    {
        // The working folder was deleted (or cannot be read): there is nothing to count from,
        // and the system refuses such a path too.
        taken.path = given;
        taken.problem = "no working folder to count it from";
        return taken;
    }
    const auto whole = absolute ? given : from + "/" + given;
    const auto namesFolder = (whole.size() > 1 && whole.back() == '/')
                             || (whole.size() > 2 && whole.compare (whole.size() - 2, 2, "/.") == 0);

    std::vector<std::string> names;
    for (size_t begin = 0; begin <= whole.size();)
    {
        auto end = whole.find ('/', begin);
        if (end == std::string::npos)
            end = whole.size();
        const auto name = whole.substr (begin, end - begin);
        if (! name.empty() && name != ".")
            names.push_back (name);
        begin = end + 1;
    }

    // The folders that are there, through the system; from the first that is not, as given.
    std::string path; // "" is the root
    int missing = 0;  // why the path stopped being there
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        const auto last = i + 1 == names.size();
        if (missing != 0)
        {
            if (name == ".." && taken.problem.isEmpty())
                taken.problem = systemSays (missing);
            path += "/" + name;
            continue;
        }
        if (name == "..")
        {
            path = path.substr (0, path.rfind ('/') == std::string::npos ? 0 : path.rfind ('/'));
            continue;
        }
        const auto joined = path + "/" + name;
        if (last && ! namesFolder)
        {
            path = joined; // the name itself, as given
            break;
        }
        errno = 0;
        const auto real = realPathOf (joined);
        if (real.empty())
        {
            missing = errno != 0 ? errno : ENOENT;
            path = joined;
            // Only a folder that is not there yet may be made on the way; the system goes no
            // further through a loop of links or a folder it may not look into.
            if (missing != ENOENT && ! last)
                taken.problem = systemSays (missing);
            continue;
        }
        if (! last && ! isFolder (real))
        {
            // A file on the way: the system goes no further ("notes.txt/../x" is no path).
            missing = ENOTDIR;
            path = joined;
            taken.problem = systemSays (missing);
            continue;
        }
        path = real == "/" ? std::string() : real;
    }
    if (path.empty())
        path = "/";
    taken.path = path;

    if (taken.problem.isEmpty() && namesFolder && ! isFolder (path))
    {
        struct stat info;
        taken.problem = systemSays (::stat (path.c_str(), &info) == 0 ? ENOTDIR : errno);
        taken.path += "/";
    }
    if (taken.problem.isEmpty() && ! frameworkCanHold (path))
        taken.problem = "a name in it is not text this program can take";
    if (taken.problem.isEmpty())
        taken.file = fileOfBytes (path);
    return taken;
}
#else
TakenPath takePath (const std::string& given, const std::string& from)
{
    TakenPath taken;
    const auto base = juce::File (juce::String::fromUTF8 (from.data(), (int) from.size()));
    taken.file = base.getChildFile (juce::String::fromUTF8 (given.data(), (int) given.size()));
    taken.path = bytesOf (taken.file);
    return taken;
}
#endif
} // namespace zuno::brenola
