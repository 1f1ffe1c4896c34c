#include "model/WholeFile.h"

#include <algorithm>
#include <string>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zuno::brenola
{
namespace
{
    // A write that did not happen: false, with the reason given when the caller asked for one.
    bool refuse (juce::String* reason, const juce::String& why)
    {
        if (reason != nullptr)
            *reason = why;
        return false;
    }

    // The length of the UTF-8 character at i; 1 for a byte that starts none.
    size_t characterAt (const std::string& bytes, size_t i)
    {
        const auto c = static_cast<unsigned char> (bytes[i]);
        const size_t length = c < 0x80             ? 1
                              : (c & 0xe0) == 0xc0 ? 2
                              : (c & 0xf0) == 0xe0 ? 3
                              : (c & 0xf8) == 0xf0 ? 4
                                                   : 1;
        return length > 1 && i + length <= bytes.size() && isUtf8 (bytes.substr (i, length)) ? length : 1;
    }

    // The bytes cut to at most `maxBytes`, never inside a UTF-8 character (a byte that is not
    // part of one counts alone), and so that the framework's text can still hold them.
    std::string cutBytes (const std::string& bytes, size_t maxBytes)
    {
        if (bytes.size() <= maxBytes)
            return bytes;
        size_t end = 0;
        for (size_t i = 0; i < bytes.size();)
        {
            i += characterAt (bytes, i);
            if (i > maxBytes)
                break;
            end = i;
        }
        auto cut = bytes.substr (0, end);
        while (! cut.empty() && ! frameworkCanHold (cut + "."))
            cut.pop_back();
        return cut;
    }

} // namespace

juce::String shownName (const juce::String& name)
{
    auto seen = name.getCharPointer();
    while (*seen == '.' || seen.isWhitespace())
        ++seen;
    return juce::String (seen);
}

juce::String cutToBytes (const juce::String& text, int maxBytes)
{
    const auto bytes = text.toStdString();
    if ((int) bytes.size() <= maxBytes)
        return text;
    return textOfBytes (cutBytes (bytes, (size_t) juce::jmax (0, maxBytes)));
}

bool writeWholeFile (const juce::File& file, const void* bytes, size_t size, juce::String* reason)
{
    WholeFileWriter writer (file);
    if (! writer.open() || ! writer.stream().write (bytes, size) || ! writer.commit())
        return refuse (reason, writer.failure());
    return true;
}

juce::String leftBehindIn (const juce::String& reason)
{
    return reason.fromFirstOccurrenceOf (WholeFileWriter::leftBehindWords, false, false);
}

WholeFileWriter::WholeFileWriter (const juce::File& file) : named (file) {}

WholeFileWriter::~WholeFileWriter()
{
    out.reset();
    if (! committed)
        removeTemporary();
}

juce::String WholeFileWriter::failure() const
{
    auto why = problem.isNotEmpty() || out == nullptr ? problem : out->failure();
    if (why.isNotEmpty() && ! leftBehind.empty())
        why << leftBehindWords << textOfBytes (leftBehind);
    return why;
}

bool WholeFileWriter::fail (const juce::String& why)
{
    if (problem.isEmpty())
        problem = why;
    // Nothing more reaches the disk, and a temporary that will never take the target's place
    // goes at once.
    if (out != nullptr)
        out->close();
    if (! committed)
        removeTemporary();
    return false;
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
    std::string folderPartOf (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    std::string namePartOf (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    std::string realPathOf (const std::string& path)
    {
        std::unique_ptr<char, decltype (&std::free)> real (::realpath (path.c_str(), nullptr), &std::free);
        return real != nullptr ? std::string (real.get()) : std::string();
    }

    // The path a write to `path` lands on, every link followed as the system follows it: the
    // folder part through realpath, and a link's text counted from the folder the link really
    // lies in. The file itself need not be there; its folder must. 0, or what stops it.
    int resolveForWrite (std::string path, std::string& resolved)
    {
        for (int hops = 0; hops <= 40; ++hops) // as many links as the system itself follows
        {
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();
            const auto slash = path.rfind ('/');
            if (slash == std::string::npos)
                return ENOENT;

            auto folder = realPathOf (slash == 0 ? std::string ("/") : path.substr (0, slash));
            if (folder.empty())
                return errno;
            if (folder.back() != '/')
                folder += '/';
            const auto name = path.substr (slash + 1);
            const auto joined = folder + name;
            if (name.empty() || name == "." || name == "..") // the root, or a link's odd text
            {
                resolved = realPathOf (joined);
                return resolved.empty() ? errno : 0;
            }

            char text[4096];
            const auto n = ::readlink (joined.c_str(), text, sizeof (text));
            if (n < 0)
            {
                if (errno != EINVAL && errno != ENOENT)
                    return errno;
                resolved = joined; // not a link, or nothing there yet: this is the file
                return 0;
            }
            if (n == 0 || (size_t) n >= sizeof (text))
                return ENAMETOOLONG;
            const std::string link (text, (size_t) n);
            path = link.front() == '/' ? link : folder + link;
        }
        return ELOOP;
    }

    // The folder's own entry for a file renamed into it reaches the disk.
    int syncFolder (const std::string& folder)
    {
        const auto fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        const auto error = ::fsync (fd) == 0 || errno == EINVAL ? 0 : errno; // EINVAL: nothing to sync
        ::close (fd);
        return error;
    }

    WriteTarget kindOf (const std::string& resolved)
    {
        struct stat info;
        if (::stat (resolved.c_str(), &info) != 0)
            return WriteTarget::replace; // nothing there yet (or nothing that can be looked at: the write says why)
        if (S_ISREG (info.st_mode))
            return WriteTarget::replace;
        if (S_ISCHR (info.st_mode))
            return WriteTarget::straight;
        return WriteTarget::refused;
    }

    bool isFolder (const std::string& path)
    {
        struct stat info;
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    int longestNameAt (std::string folder)
    {
        for (;;)
        {
            const auto n = ::pathconf (folder.c_str(), _PC_NAME_MAX);
            if (n > 0)
                return (int) std::min (n, (long) 4096);
            if (folder == "/" || folder.empty() || folder.front() != '/')
                return 255;
            folder = folderPartOf (folder);
        }
    }

    // The hidden temporary a write goes to before it takes the target's name, beside the target
    // so that the rename stays on one disk. Its name holds the target's own (cut where the folder
    // would not take it whole: names are counted in the bytes the system counts) and is at most
    // 14 bytes longer.
    std::string temporaryFor (const std::string& target)
    {
        const auto folder = folderPartOf (target);
        const auto room = longestNameAt (folder) - 14; // the dots, the hex digits and ".tmp"
        const auto hex =
            juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8).toStdString();
        return (folder == "/" ? std::string() : folder) + "/."
               + cutBytes (namePartOf (target), (size_t) juce::jmax (0, room)) + "." + hex + ".tmp";
    }
} // namespace

bool makeFolderOf (const juce::File& file)
{
    // Each missing folder of the path is made as the path names it; where a link on the way
    // leads nowhere, making the link's own name fails, so its target is never made.
    const auto path = bytesOf (file);
    if (file == juce::File() || path.empty() || path.front() != '/')
        return false;
    const auto folder = folderPartOf (path);
    for (size_t end = 1; end <= folder.size(); ++end)
    {
        if (end < folder.size() && folder[end] != '/')
            continue;
        const auto part = folder.substr (0, end);
        if (! isFolder (part) && ::mkdir (part.c_str(), 0777) != 0 && ! (errno == EEXIST && isFolder (part)))
            return false;
    }
    return isFolder (folder);
}

void WholeFileWriter::removeTemporary()
{
    if (temporary.empty())
        return;
    if (::unlink (temporary.c_str()) != 0 && errno != ENOENT)
        leftBehind = temporary; // a folder that takes new files but lets none go (append-only)
    temporary.clear();
}

juce::File writeTargetOf (const juce::File& file)
{
    std::string resolved;
    if (file == juce::File() || resolveForWrite (bytesOf (file), resolved) != 0)
        return file;
    const auto target = fileOfBytes (resolved);
    return target != juce::File() ? target : file;
}

WriteTarget writeTargetKind (const juce::File& resolved) { return kindOf (bytesOf (resolved)); }

bool isSameFileOnDisk (const juce::File& a, const juce::File& b)
{
    struct stat one, other;
    return ::stat (bytesOf (a).c_str(), &one) == 0 && ::stat (bytesOf (b).c_str(), &other) == 0
           && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int longestNameIn (const juce::File& folder) { return longestNameAt (bytesOf (folder)); }

bool WholeFileWriter::open()
{
    if (named == juce::File())
        return fail ("no file");
    if (const auto error = resolveForWrite (bytesOf (named), target))
        return fail (systemSays (error));

    switch (kindOf (target))
    {
        case WriteTarget::refused:
            return fail (isFolder (target) ? "it is a folder" : "it is not a file (a pipe or a device)");

        case WriteTarget::straight:
            straight = true;
            out = std::make_unique<DiskStream> (target, DiskStream::Open::existing);
            return out->openedOk() || fail (out->failure());

        case WriteTarget::replace: break;
    }

    const auto made = temporaryFor (target);
    out = std::make_unique<DiskStream> (made, DiskStream::Open::exclusive);
    if (! out->openedOk())
        return fail (out->failure()); // not made: not ours to remove
    temporary = made;
    struct stat old;
    if (::stat (target.c_str(), &old) == 0)
        (void) ::fchmod (out->fd, old.st_mode & 07777);
    return true;
}

bool WholeFileWriter::commit()
{
    if (out == nullptr || committed)
        return committed;
    if (! out->sync())
        return fail (out->failure());
    if (straight)
    {
        if (! out->close())
            return fail (out->failure());
        committed = true;
        return true;
    }

    struct stat written;
    if (::fstat (out->fd, &written) != 0)
        return fail (systemSays (errno));
    if ((juce::int64) written.st_size != out->getEnd())
        return fail (systemSays (ENOSPC));
    if (! out->close())
        return fail (out->failure());
    if (::rename (temporary.c_str(), target.c_str()) != 0)
        return fail (systemSays (errno));
    committed = true;
    temporary.clear();
    if (const auto error = syncFolder (folderPartOf (target)))
        return fail (systemSays (error));
    return true;
}

//==================================================================================================
DiskStream::DiskStream (const juce::File& file, Open how) : DiskStream (bytesOf (file), how) {}

DiskStream::DiskStream (const std::string& path, Open how)
{
    switch (how)
    {
        case Open::fresh: fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); break;
        case Open::existing: fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC); break;
        case Open::exclusive: fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); break;
    }
    if (fd < 0)
    {
        problem = systemSays (errno);
        return;
    }
    struct stat info;
    device = ::fstat (fd, &info) == 0 && S_ISCHR (info.st_mode);
}

DiskStream::~DiskStream() { close(); }

void DiskStream::fail (int error)
{
    if (problem.isEmpty())
        problem = systemSays (error);
}

bool DiskStream::write (const void* data, size_t numBytes)
{
    // Tried also after a failure: a header written over bytes already on the disk still goes.
    if (fd < 0)
        return false;
    auto* bytes = static_cast<const char*> (data);
    auto left = numBytes;
    if (device && position < end)
    {
        // The device has had these bytes already (a header written again at the end).
        const auto skip = (size_t) juce::jmin ((juce::int64) left, end - position);
        bytes += skip;
        left -= skip;
        position += (juce::int64) skip;
    }
    while (left > 0)
    {
        const auto n = ::write (fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            fail (n == 0 ? ENOSPC : errno);
            return false;
        }
        bytes += n;
        left -= (size_t) n;
        position += n;
        end = juce::jmax (end, position);
    }
    return true;
}

bool DiskStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0)
        return false;
    if (newPosition == position)
        return true;
    if (device)
    {
        if (newPosition < 0 || newPosition > end)
            return false;
        position = newPosition;
        return true;
    }
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) != (off_t) newPosition)
        return false;
    position = newPosition;
    return true;
}

bool DiskStream::sync()
{
    if (fd < 0)
        return false;
    if (::fdatasync (fd) != 0 && errno != EINVAL) // a device or pipe has nothing to sync
    {
        fail (errno);
        return false;
    }
    return ! failed();
}

bool DiskStream::close()
{
    if (fd < 0)
        return ! failed();
    if (::close (fd) != 0)
        fail (errno);
    fd = -1;
    return ! failed();
}
#else
// Elsewhere the same promises through the framework's file streams: an unbuffered stream reports
// a short write as a failure, its flush syncs, and the temporary's size is checked before it
// takes the target's place. Links are followed as the framework knows them; devices and pipes
// are not told apart, so only a folder is refused. Permissions and the folder's sync are the
// system's own affair there.
juce::File writeTargetOf (const juce::File& file)
{
    auto target = file;
    for (int hops = 0; hops < 40 && target.isSymbolicLink(); ++hops)
        target = target.getLinkedTarget();
    return target;
}

WriteTarget writeTargetKind (const juce::File& resolved)
{
    return resolved.isDirectory() ? WriteTarget::refused : WriteTarget::replace;
}

bool isSameFileOnDisk (const juce::File& a, const juce::File& b)
{
    return a.exists() && b.exists() && writeTargetOf (a) == writeTargetOf (b);
}

int longestNameIn (const juce::File&) { return 255; }

bool makeFolderOf (const juce::File& file)
{
    return file != juce::File() && file.getParentDirectory().createDirectory().wasOk();
}

void WholeFileWriter::removeTemporary()
{
    if (temporary.empty())
        return;
    const auto file = juce::File (textOfBytes (temporary));
    if (! file.deleteFile())
        leftBehind = temporary;
    temporary.clear();
}

bool WholeFileWriter::open()
{
    if (named == juce::File())
        return fail ("no file");
    const auto resolved = writeTargetOf (named);
    target = bytesOf (resolved);
    if (writeTargetKind (resolved) == WriteTarget::refused)
        return fail ("it is a folder");
    const auto made = bytesOf (resolved.getSiblingFile (
        "." + cutToBytes (resolved.getFileName(), 255 - 14) + "."
        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".tmp"));
    out = std::make_unique<DiskStream> (made, DiskStream::Open::exclusive);
    if (! out->openedOk())
        return fail (out->failure());
    temporary = made;
    return true;
}

bool WholeFileWriter::commit()
{
    if (out == nullptr || committed)
        return committed;
    if (! out->sync())
        return fail (out->failure());
    const auto size = out->getEnd();
    if (! out->close())
        return fail (out->failure());
    const auto written = juce::File (textOfBytes (temporary));
    if (written.getSize() != size)
        return fail ("the disk is full");
    if (! written.replaceFileIn (juce::File (textOfBytes (target))))
        return fail ("the file could not be replaced");
    committed = true;
    temporary.clear();
    return true;
}

//==================================================================================================
DiskStream::DiskStream (const std::string& path, Open how) : DiskStream (juce::File (textOfBytes (path)), how) {}

DiskStream::DiskStream (const juce::File& file, Open how)
{
    if (how == Open::exclusive && file.exists())
    {
        problem = "the file is there already";
        return;
    }
    if (how == Open::fresh)
        file.deleteFile();
    stream = std::make_unique<juce::FileOutputStream> (file, 0);
    if (stream->openedOk())
        fd = 0;
    else
        problem = stream->getStatus().getErrorMessage();
}

DiskStream::~DiskStream() { close(); }

void DiskStream::fail (int) {}

bool DiskStream::write (const void* data, size_t numBytes)
{
    if (fd < 0)
        return false;
    if (! stream->write (data, numBytes))
    {
        if (problem.isEmpty())
            problem = stream->getStatus().failed() ? stream->getStatus().getErrorMessage() : "the disk is full";
        return false;
    }
    position = stream->getPosition();
    end = juce::jmax (end, position);
    return true;
}

bool DiskStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || ! stream->setPosition (newPosition))
        return false;
    position = newPosition;
    return true;
}

bool DiskStream::sync()
{
    if (fd < 0)
        return false;
    stream->flush();
    if (stream->getStatus().failed() && problem.isEmpty())
        problem = stream->getStatus().getErrorMessage();
    return ! failed();
}

bool DiskStream::close()
{
    if (fd >= 0)
        sync();
    stream.reset();
    fd = -1;
    return ! failed();
}
#endif
} // namespace zuno::brenola
