#include "model/WholeFile.h"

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

    // The hidden temporary a write goes to before it takes the target's name, beside the target
    // so that the rename stays on one disk. Its name holds the target's own (cut where the folder
    // would not take it whole) and is at most 14 bytes longer.
    juce::File temporaryFor (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        const auto room = longestNameIn (folder) - 14; // the dots, the hex digits and ".tmp"
        return folder.getChildFile (
            "." + cutToBytes (target.getFileName(), room) + "."
            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8) + ".tmp");
    }
} // namespace

juce::String cutToBytes (const juce::String& text, int maxBytes)
{
    if ((int) text.getNumBytesAsUTF8() <= maxBytes)
        return text;
    const auto start = text.getCharPointer();
    auto p = start;
    for (int bytes = 0; ! p.isEmpty(); ++p)
    {
        bytes += (int) juce::CharPointer_UTF8::getBytesRequiredFor (*p);
        if (bytes > maxBytes)
            break;
    }
    return juce::String (start, p);
}

bool makeFolderOf (const juce::File& file)
{
    // The framework makes each missing folder of the path as the path names it; where a link on
    // the way leads nowhere, making the link's own name fails, so its target is never made.
    return file != juce::File() && file.getParentDirectory().createDirectory().wasOk();
}

bool writeWholeFile (const juce::File& file, const void* bytes, size_t size, juce::String* reason)
{
    WholeFileWriter writer (file);
    if (! writer.open() || ! writer.stream().write (bytes, size) || ! writer.commit())
        return refuse (reason, writer.failure());
    return true;
}

WholeFileWriter::WholeFileWriter (const juce::File& file) : named (file) {}

WholeFileWriter::~WholeFileWriter()
{
    out.reset();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

juce::String WholeFileWriter::failure() const
{
    if (problem.isNotEmpty() || out == nullptr)
        return problem;
    return out->failure();
}

bool WholeFileWriter::fail (const juce::String& why)
{
    if (problem.isEmpty())
        problem = why;
    // Nothing more reaches the disk, and a temporary that will never take the target's place
    // goes at once.
    if (out != nullptr)
        out->close();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
    temporary = juce::File();
    return false;
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
namespace
{
    juce::String plainError (int error)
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
            case EIO: return "the disk failed";
            default: return juce::String (std::strerror (error));
        }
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
    int syncFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return errno;
        const auto error = ::fsync (fd) == 0 || errno == EINVAL ? 0 : errno; // EINVAL: nothing to sync
        ::close (fd);
        return error;
    }
} // namespace

juce::File writeTargetOf (const juce::File& file)
{
    std::string resolved;
    if (file == juce::File() || resolveForWrite (file.getFullPathName().toStdString(), resolved) != 0)
        return file;
    return juce::File (juce::String::fromUTF8 (resolved.data(), (int) resolved.size()));
}

WriteTarget writeTargetKind (const juce::File& resolved)
{
    struct stat info;
    if (::stat (resolved.getFullPathName().toRawUTF8(), &info) != 0)
        return WriteTarget::replace; // nothing there yet (or nothing that can be looked at: the write says why)
    if (S_ISREG (info.st_mode))
        return WriteTarget::replace;
    if (S_ISCHR (info.st_mode))
        return WriteTarget::straight;
    return WriteTarget::refused;
}

bool isSameFileOnDisk (const juce::File& a, const juce::File& b)
{
    struct stat one, other;
    return ::stat (a.getFullPathName().toRawUTF8(), &one) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &other) == 0
           && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int longestNameIn (const juce::File& folder)
{
    for (auto f = folder; f != juce::File(); f = f.getParentDirectory())
    {
        const auto n = ::pathconf (f.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
        if (n > 0)
            return (int) juce::jmin (n, (long) 4096);
        if (f.getParentDirectory() == f)
            break;
    }
    return 255;
}

bool WholeFileWriter::open()
{
    if (named == juce::File())
        return fail ("no file");
    std::string resolved;
    if (const auto error = resolveForWrite (named.getFullPathName().toStdString(), resolved))
        return fail (plainError (error));
    target = juce::File (juce::String::fromUTF8 (resolved.data(), (int) resolved.size()));

    switch (writeTargetKind (target))
    {
        case WriteTarget::refused:
            return fail (target.isDirectory() ? "it is a folder" : "it is not a file (a pipe or a device)");

        case WriteTarget::straight:
            straight = true;
            out = std::make_unique<DiskStream> (target, DiskStream::Open::existing);
            return out->openedOk() || fail (out->failure());

        case WriteTarget::replace: break;
    }

    temporary = temporaryFor (target);
    out = std::make_unique<DiskStream> (temporary, DiskStream::Open::exclusive);
    if (! out->openedOk())
    {
        temporary = juce::File(); // not made: not ours to remove
        return fail (out->failure());
    }
    struct stat old;
    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0)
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
        return fail (plainError (errno));
    if ((juce::int64) written.st_size != out->getEnd())
        return fail (plainError (ENOSPC));
    if (! out->close())
        return fail (out->failure());
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail (plainError (errno));
    committed = true;
    temporary = juce::File();
    if (const auto error = syncFolder (target.getParentDirectory()))
        return fail (plainError (error));
    return true;
}

//==================================================================================================
DiskStream::DiskStream (const juce::File& file, Open how)
{
    const auto path = file.getFullPathName().toStdString();
    switch (how)
    {
        case Open::fresh: fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); break;
        case Open::existing: fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC); break;
        case Open::exclusive: fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); break;
    }
    if (fd < 0)
    {
        problem = plainError (errno);
        return;
    }
    struct stat info;
    device = ::fstat (fd, &info) == 0 && S_ISCHR (info.st_mode);
}

DiskStream::~DiskStream() { close(); }

void DiskStream::fail (int error)
{
    if (problem.isEmpty())
        problem = plainError (error);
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

bool WholeFileWriter::open()
{
    if (named == juce::File())
        return fail ("no file");
    target = writeTargetOf (named);
    if (writeTargetKind (target) == WriteTarget::refused)
        return fail ("it is a folder");
    temporary = temporaryFor (target);
    out = std::make_unique<DiskStream> (temporary, DiskStream::Open::exclusive);
    if (! out->openedOk())
    {
        temporary = juce::File();
        return fail (out->failure());
    }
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
    if (temporary.getSize() != size)
        return fail ("the disk is full");
    if (! temporary.replaceFileIn (target))
        return fail ("the file could not be replaced");
    committed = true;
    temporary = juce::File();
    return true;
}

//==================================================================================================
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
