/*
 * Checks takePath against the system's realpath on a small tree of folders, files and symbolic
 * links, built once a process. expected works out from realpath what taking the given bytes must
 * give, and checkPathBytes calls takePath with the same bytes and the tree's top, then compares
 * the two. A path naming a folder is resolved whole, and a file's path is resolved by its folder
 * with the last name kept as given. A folder not yet there is resolved up to its longest existing
 * prefix. Any mismatch becomes a message with unprintable bytes shown as \xNN.
 */
#include "fuzz/PathCheck.h"

#include "model/GivenPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zuno::brenola
{
namespace
{
    // The refusal expected for a NUL byte in the path or for a path frameworkCanHold rejects.
    const std::string notText = "a name in it is not text this program can take";

    struct Real
    {
        std::string path; // empty when the system refused
        int error = 0;
    };

    // realpath with a null buffer allocates the result, which the unique_ptr frees; a failure that
    // leaves errno at 0 is reported as ENOENT.
    Real realPath (const std::string& path)
    {
        errno = 0;
        std::unique_ptr<char, decltype (&std::free)> real (::realpath (path.c_str(), nullptr), &std::free);
        if (real == nullptr)
            return { {}, errno != 0 ? errno : ENOENT };
        return { real.get(), 0 };
    }

    // stat follows links, so a link to a folder counts as a folder.
    bool isFolder (const std::string& path)
    {
        struct stat info;
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    // The tree: its top, as the system names it (its real path).
    std::string& treeTop()
    {
        static std::string top;
        return top;
    }

    // Registered with atexit, so it runs only on a normal exit.
    void removeTree() { std::filesystem::remove_all (treeTop()); }

    // The top is kept as its real path, so it compares equal to realpath's answers even if the
    // base folder is reached through a link.
    const std::string& tree()
    {
        auto& top = treeTop();
        if (! top.empty())
            return top;
        for (const char* base : { "/dev/shm", "/tmp" })
        {
            std::string pattern = std::string (base) + "/brenola-paths-XXXXXX";
            if (::mkdtemp (pattern.data()) != nullptr)
            {
                top = realPath (pattern).path;
                break;
            }
        }
        if (top.empty())
            std::abort();
        const auto at = [&] (const std::string& name) { return top + "/" + name; };
        // Parents come before their children; the names with a lone byte of 0xE9 or 0xFF are not
        // valid UTF-8.
        for (const auto* folder : { "d", "d/e", "caf\xe9", "caf\xe9/in" })
            ::mkdir (at (folder).c_str(), 0755);
        for (const auto* file : { "n.txt", "d/f.txt", "caf\xe9/g.txt", "voil\xe0", "\xff\xff" })
            std::ofstream (at (file)) << "x";
        const std::pair<const char*, const char*> links[] {
            { "d/e", "ld" },     // a folder
            { "d/f.txt", "lf" }, // a file
            { "missing", "lx" }, // nowhere
            { "loop", "loop" },  // itself
            { "..", "d/up" },    // the top, from below
            { "caf\xe9", "lc" }, // a folder not named in UTF-8
        };
        // A link's target is taken from the link's own folder, so "d/up" pointing at ".." leads to
        // the top.
        for (const auto& [target, name] : links)
            if (::symlink (target, at (name).c_str()) != 0)
                std::abort();
        std::atexit (&removeTree);
        return top;
    }

    // Empty and "." names are dropped while ".." is kept: "a//./b/" gives {a, b}.
    std::vector<std::string> namesOf (const std::string& path)
    {
        std::vector<std::string> names;
        size_t begin = 0;
        for (;;)
        {
            const auto end = path.find ('/', begin);
            const auto name = path.substr (begin, end == std::string::npos ? std::string::npos : end - begin);
            if (! name.empty() && name != ".")
                names.push_back (name);
            if (end == std::string::npos)
                return names;
            begin = end + 1;
        }
    }

    // Keeps a name under the root from becoming "//name".
    std::string joined (const std::string& folder, const std::string& name)
    {
        return (folder == "/" ? std::string() : folder) + "/" + name;
    }

    // What taking the path must give: a path, or a refusal (the problem, path empty).
    struct Expected
    {
        std::string path;
        std::string problem;
    };

    Expected expected (const std::string& given, const std::string& top)
    {
        // A path with a NUL byte cannot be passed to the system, so it is expected to be refused.
        if (given.find ('\0') != std::string::npos)
            return { {}, notText };
        // A relative path is taken from the top; an empty one becomes top + "/", which names a
        // folder.
        const auto whole = ! given.empty() && given.front() == '/' ? given : top + "/" + given;
        const auto refused = [] (int error) { return Expected { {}, systemSays (error).toStdString() }; };
        const auto usable = [] (const std::string& path) {
            return frameworkCanHold (path) ? Expected { path, {} } : Expected { {}, notText };
        };

        // A path that names a folder is the system's answer, or its refusal.
        const auto slash = whole.rfind ('/');
        const auto last = whole.substr (slash + 1);
        // A trailing slash, ".", or ".." makes the whole path name a folder.
        if (last.empty() || last == "." || last == "..")
        {
            const auto real = realPath (whole);
            return real.error == 0 ? usable (real.path) : refused (real.error);
        }

        // A file's name: its folder as the system has it, and the name as given.
        const auto folder = whole.substr (0, slash);
        // For "/x" the folder part is empty and stands for the root.
        const auto real = realPath (folder.empty() ? "/" : folder);
        if (real.error == 0)
            return isFolder (real.path) ? usable (joined (real.path, last)) : refused (ENOTDIR);
        // Errors other than a missing name, such as a loop of links, are refused as the system
        // gives them.
        if (real.error != ENOENT)
            return refused (real.error);

        // A folder that is not there: the part before it as the system has it, and the rest as
        // given, unless it steps back out of what is not there.
        const auto names = namesOf (folder);
        std::string there = "/";
        // For "d/new/x/f.txt", "d" resolves and "new" fails, so the result is the real path of d,
        // then "/new/x/f.txt"; "d/new/../f.txt" is refused with the error from "new".
        for (size_t k = 0; k < names.size(); ++k)
        {
            std::string prefix = "/";
            for (size_t i = 0; i <= k; ++i)
                prefix = joined (prefix, names[i]);
            const auto step = realPath (prefix);
            if (step.error == 0)
            {
                there = step.path;
                continue;
            }
            auto path = there;
            for (size_t i = k; i < names.size(); ++i)
            {
                if (names[i] == "..")
                    return refused (step.error);
                path = joined (path, names[i]);
            }
            return usable (joined (path, last));
        }
        // Reached only if realpath fails on the whole folder yet succeeds on every prefix of it.
        std::abort(); // the folder failed as a whole but no part of it did
    }

    // Printable ASCII stays as it is and each other byte becomes \xNN, so a message stays on one
    // readable line.
    std::string shown (const std::string& bytes)
    {
        std::string out;
        for (const auto c : bytes)
        {
            const auto b = (unsigned char) c;
            if (b >= 0x20 && b < 0x7f)
            {
                out += c;
            }
            else
            {
                char hex[8];
                std::snprintf (hex, sizeof (hex), "\\x%02x", b);
                out += hex;
            }
        }
        return out;
    }
} // namespace

const char* checkPathBytes (const void* data, size_t size)
{
    // Static, so the returned pointer stays valid until the next call.
    static std::string broken;
    const auto& top = tree();
    const std::string given (static_cast<const char*> (data), size);
    // Four mismatches are told apart: taken where refused, refused for another reason, refused
    // where usable, or taken as another place, which includes the file's bytes differing from the
    // expected path.
    const auto want = expected (given, top);
    const auto taken = takePath (given, top);

    std::string why;
    if (! want.problem.empty() && taken.usable())
        why = "taken where the system refuses it (" + want.problem + ") as " + taken.path;
    else if (! want.problem.empty() && taken.problem.toStdString() != want.problem)
        why = "refused as \"" + taken.problem.toStdString() + "\" where the system says \"" + want.problem + "\"";
    else if (want.problem.empty() && ! taken.usable())
        why = "refused (" + taken.problem.toStdString() + ") where the system means " + want.path;
    else if (want.problem.empty() && (taken.path != want.path || bytesOf (taken.file) != want.path))
        why = "taken as " + taken.path + " where the system means " + want.path;
    if (why.empty())
        return nullptr;
    broken = "the path " + shown (given) + " is " + shown (why);
    return broken.c_str();
}
} // namespace zuno::brenola
