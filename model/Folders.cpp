/*
 * Finds the user's folders as the system's raw bytes, not as framework text. On Linux, BSD and Mac
 * the home folder comes from HOME or the password file and is resolved by takePath. xdgFolder
 * looks a key up in ~/.config/user-dirs.dirs and falls back to a folder in home, and the program's
 * folders and the application data folder are built on it. findVst3Bundles walks folders depth
 * first, keyed by device and inode. On other systems the framework's special locations and
 * directory iterator are used.
 */
#include "model/Folders.h"

#include "model/PlainXml.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    std::string joined (const std::string& folder, const std::string& name)
    {
        // Keeps the root from doubling its slash: joined ("/", "x") is "/x", while joined ("/a",
        // "x") is "/a/x".
        return (folder == "/" ? std::string() : folder) + "/" + name;
    }

    juce::File fileIn (const std::string& folder, const std::string& path)
    {
        // An empty folder means the home folder could not be used, so there is no file.
        return folder.empty() ? juce::File() : fileOfBytes (joined (folder, path));
    }

    // '\n' is left out because lines are split on it before trimming.
    bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

    std::string trimmed (std::string text)
    {
        while (! text.empty() && isBlank (text.back()))
            text.pop_back();
        size_t start = 0;
        while (start < text.size() && isBlank (text[start]))
            ++start;
        return text.substr (start);
    }

    std::string replacedAll (std::string text, const std::string& what, const std::string& with)
    {
        // The search resumes after the inserted text, so a replacement that itself contains what
        // is not replaced again.
        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + with.size()))
            text.replace (at, what.size(), with);
        return text;
    }

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    bool isFolder (const std::string& path)
    {
        struct stat info;
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    std::string passwordFileHome()
    {
        const auto* entry = ::getpwuid (::getuid());
        return entry != nullptr && entry->pw_dir != nullptr ? std::string (entry->pw_dir) : std::string();
    }
#endif
} // namespace

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
TakenPath homeFolder()
{
    std::string home;
    // An empty HOME counts as unset and falls through to the password entry.
    if (const auto* given = std::getenv ("HOME"); given != nullptr && *given != 0)
        home = given;
    else
        home = passwordFileHome();

    if (home.empty())
    {
        TakenPath none;
        none.problem = "there is none";
        return none;
    }
    // "x/" names the same folder as "x", also while it is not there yet (it is made then). A
    // relative one counts from the working folder, as the system counts it.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // The loop above keeps one byte, so "/home/u//" becomes "/home/u" but "/" stays "/".
    return takePath (home, workingFolder());
}

std::string xdgFolder (const std::string& type, const std::string& fallback)
{
    const auto home = homeFolder();
    if (! home.usable())
        return {};

    juce::MemoryBlock bytes;
    // A missing or unreadable file skips the search and goes straight to the fallback.
    if (plainXml::loadBytes (fileIn (home.path, ".config/user-dirs.dirs"), bytes))
    {
        const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        for (size_t begin = 0; begin < text.size();)
        {
            auto end = text.find ('\n', begin);
            if (end == std::string::npos)
                end = text.size();
            const auto line = trimmed (text.substr (begin, end - begin));
            // Moved on before any continue below, so every pass through the loop advances.
            begin = end + 1;

            // XDG_MUSIC_DIR="$HOME/Music": the whole key, not one that only begins so.
            const auto equals = line.find ('=');
            if (equals == std::string::npos || trimmed (line.substr (0, equals)) != type)
                continue;
            // "$HOME" is replaced before trimming and unquoting. With home "/home/u",
            // "$HOME/Music" in quotes becomes /home/u/Music once the quotes are dropped.
            auto value = trimmed (replacedAll (line.substr (equals + 1), "$HOME", home.path));
            if (! value.empty() && (value.front() == '"' || value.front() == '\''))
            {
                value.erase (0, 1);
                if (! value.empty() && (value.back() == '"' || value.back() == '\''))
                    value.pop_back();
            }
            if (value.empty())
                continue;
            // A relative value counts from the home folder. A line that names no existing folder
            // is passed over, and later lines are still tried.
            const auto folder = takePath (value, home.path);
            if (folder.usable() && isFolder (folder.path))
                return folder.path;
        }
    }
    // No line matched, so the result is fallback in home, whether or not that folder exists.
    return joined (home.path, fallback);
}

std::vector<std::string> findVst3Bundles (const std::vector<std::string>& folders)
{
    std::vector<std::string> found;
    std::set<std::pair<dev_t, ino_t>> searched;
    // Reversed so the first folder given is popped and searched first.
    std::vector<std::string> todo (folders.rbegin(), folders.rend());
    while (! todo.empty())
    {
        const auto folder = todo.back();
        todo.pop_back();
        struct stat info;
        // stat follows links, and the (device, inode) set rejects a folder already searched. That
        // ends loops of links and skips repeated inputs.
        if (::stat (folder.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode)
            || ! searched.emplace (info.st_dev, info.st_ino).second)
            continue;
        auto* dir = ::opendir (folder.c_str());
        if (dir == nullptr)
            continue;

        std::vector<std::string> below;
        while (const auto* entry = ::readdir (dir))
        {
            const std::string name (entry->d_name);
            if (name == "." || name == "..")
                continue;
            const auto path = joined (folder, name);
            if (::stat (path.c_str(), &info) != 0)
                continue; // a link to nothing
            // A name ending in ".vst3", in any case, is taken and not entered, whether it is a
            // folder or a file.
            if (name.size() >= 5 && ::strcasecmp (name.c_str() + name.size() - 5, ".vst3") == 0)
                found.push_back (path);
            else if (S_ISDIR (info.st_mode))
                below.push_back (path);
        }
        ::closedir (dir);
        // Pushed in reverse, so subfolders are searched in the order readdir listed them, each one
        // fully before the next.
        todo.insert (todo.end(), below.rbegin(), below.rend());
    }
    return found;
}
#else
TakenPath homeFolder()
{
    TakenPath taken;
    // problem stays empty, so here the home folder always counts as usable.
    taken.file = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    taken.path = bytesOf (taken.file);
    return taken;
}

std::string xdgFolder (const std::string& type, const std::string& fallback)
{
    // Only XDG_MUSIC_DIR maps to the music folder. Any other type gets the application data
    // folder, and fallback is not used.
    const auto location =
        type == "XDG_MUSIC_DIR" ? juce::File::userMusicDirectory : juce::File::userApplicationDataDirectory;
    juce::ignoreUnused (fallback);
    return bytesOf (juce::File::getSpecialLocation (location));
}

std::vector<std::string> findVst3Bundles (const std::vector<std::string>& folders)
{
    std::vector<std::string> found;
    for (const auto& folder : folders)
        for (const auto& entry :
             juce::RangedDirectoryIterator (fileOfBytes (folder), true, "*.vst3", juce::File::findFilesAndDirectories))
            found.push_back (bytesOf (entry.getFile()));
    return found;
}
#endif

// fileIn gives no file when xdgFolder returned empty.
juce::File userFolder() { return fileIn (xdgFolder ("XDG_MUSIC_DIR", "Music"), "Hylex/ZUNO BRENOLA"); }

juce::File takesFolder() { return fileIn (xdgFolder ("XDG_MUSIC_DIR", "Music"), "Hylex/ZUNO BRENOLA/Takes"); }

juce::File rigsFolder() { return fileIn (xdgFolder ("XDG_MUSIC_DIR", "Music"), "Hylex/ZUNO BRENOLA/Rigs"); }

juce::File applicationDataFolder()
{
    // Looks XDG_CONFIG_HOME up as a key in user-dirs.dirs, falling back to .config in home.
    const auto folder = xdgFolder ("XDG_CONFIG_HOME", ".config");
    return folder.empty() ? juce::File() : fileOfBytes (folder);
}

std::vector<std::string> vst3Folders()
{
    std::vector<std::string> folders;
    // The home folder's .vst3 comes first, and it is left out when home cannot be used.
    if (const auto home = homeFolder(); home.usable())
        folders.push_back (joined (home.path, ".vst3"));
    folders.emplace_back ("/usr/lib/vst3");
    folders.emplace_back ("/usr/local/lib/vst3");
    return folders;
}
} // namespace zuno::brenola
