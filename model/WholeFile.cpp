#include "model/WholeFile.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
} // namespace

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

    // Every byte to the descriptor, through short writes and interruptions; 0 when all went,
    // else the error (a write that takes nothing counts as a full disk).
    int writeAll (int fd, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto n = ::write (fd, bytes, size);
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n == 0)
                return ENOSPC;
            bytes += n;
            size -= (size_t) n;
        }
        return 0;
    }
} // namespace

juce::File writeTargetOf (const juce::File& file)
{
    auto target = file;
    for (int hops = 0; hops < 40; ++hops) // as many as the system itself follows
    {
        char buffer[4096];
        const auto path = target.getFullPathName().toStdString();
        const auto n = ::readlink (path.c_str(), buffer, sizeof (buffer) - 1);
        if (n <= 0)
            break;
        buffer[n] = 0;
        target = target.getParentDirectory().getChildFile (juce::String::fromUTF8 (buffer, (int) n));
    }
    return target;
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

bool writeWholeFile (const juce::File& file, const void* bytes, size_t size, juce::String* reason)
{
    if (file == juce::File())
        return refuse (reason, "no file");

    const auto target = writeTargetOf (file);
    switch (writeTargetKind (target))
    {
        case WriteTarget::refused:
            return refuse (reason, target.isDirectory() ? "it is a folder" : "it is not a file (a pipe or a device)");

        case WriteTarget::straight:
        {
            DiskStream out (target, DiskStream::Open::existing);
            if (! out.openedOk() || ! out.write (bytes, size) || ! out.close())
                return refuse (reason, out.failure());
            return true;
        }

        case WriteTarget::replace: break;
    }

    // The temporary lies beside the target, so that the rename stays on one disk.
    const auto temporary =
        target.getSiblingFile ("." + target.getFileName() + "."
                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");
    const auto temporaryPath = temporary.getFullPathName().toStdString();

    const auto fd = ::open (temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return refuse (reason, plainError (errno));

    struct stat old;
    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0)
        (void) ::fchmod (fd, old.st_mode & 07777);

    auto error = writeAll (fd, bytes, size);
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    if (error == 0)
    {
        struct stat written;
        if (::fstat (fd, &written) != 0)
            error = errno;
        else if ((juce::uint64) written.st_size != (juce::uint64) size)
            error = ENOSPC;
    }
    if (::close (fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename (temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (temporaryPath.c_str());
        return refuse (reason, plainError (error));
    }
    return true;
}

//==================================================================================================
DiskStream::DiskStream (const juce::File& file, Open how)
{
    const auto path = file.getFullPathName().toStdString();
    fd = how == Open::fresh ? ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                            : ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        problem = plainError (errno);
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
    }
    return true;
}

bool DiskStream::setPosition (juce::int64 newPosition)
{
    if (fd < 0)
        return false;
    if (newPosition == position)
        return true;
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
// are not told apart, so only a folder is refused.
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

bool writeWholeFile (const juce::File& file, const void* bytes, size_t size, juce::String* reason)
{
    if (file == juce::File())
        return refuse (reason, "no file");
    const auto target = writeTargetOf (file);
    if (writeTargetKind (target) == WriteTarget::refused)
        return refuse (reason, "it is a folder");

    juce::TemporaryFile replacement (target);
    {
        juce::FileOutputStream out (replacement.getFile(), 0);
        if (! out.openedOk())
            return refuse (reason, out.getStatus().getErrorMessage());
        const auto written = out.write (bytes, size);
        out.flush();
        if (! written || out.getStatus().failed())
            return refuse (reason, out.getStatus().failed() ? out.getStatus().getErrorMessage() : "the disk is full");
    }
    if (replacement.getFile().getSize() != (juce::int64) size)
        return refuse (reason, "the disk is full");
    if (! replacement.overwriteTargetFileWithTemporary())
        return refuse (reason, "the file could not be replaced");
    return true;
}

//==================================================================================================
DiskStream::DiskStream (const juce::File& file, Open how)
{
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
