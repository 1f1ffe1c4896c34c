#pragma once

#include "model/GivenPath.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace zuno::brenola
{
// Writing files so that a full disk, a size limit or a read-only folder never passes for
// success and never costs the user the file they had.
//
// What a write lands on: the file the system resolves the path to. Every symbolic link on the
// way, in the folders above as in the file itself, is followed as the system follows it (a
// link's text counts from the folder the link really lies in), so a link stays and its target
// gets the new text. When a folder on the way cannot be resolved, the path as it is given.
juce::File writeTargetOf (const juce::File& file);

// How a write treats what it lands on.
enum class WriteTarget
{
    replace,  // a regular file, or nothing yet: a complete temporary beside it takes its place
    straight, // a character device (/dev/null, a terminal): written into as it is
    refused   // a folder, a pipe, a socket or a block device: not written
};
WriteTarget writeTargetKind (const juce::File& resolved);

// Makes the folder a file is named in, and those above it, as the path names them. A folder that
// only a link leads to (a link to a folder that is not there) is never made: the write that
// follows fails instead. True when the folder is there afterwards.
bool makeFolderOf (const juce::File& file);

// True when both name one and the same file on the disk (its device and inode), however their
// paths reach it: through links, linked folders or another hard link.
bool isSameFileOnDisk (const juce::File& a, const juce::File& b);

// The longest name, in bytes, that the folder (or, while it is not there yet, the nearest folder
// above it that is) takes for a file.
int longestNameIn (const juce::File& folder);

// The text cut to at most `maxBytes` bytes, as the system counts them, on a character boundary
// (a byte that is no UTF-8 counts as one character).
juce::String cutToBytes (const juce::String& text, int maxBytes);

// A name made for a file or folder the user sees: without the dots (which hide it) and blanks it
// would begin with.
juce::String shownName (const juce::String& name);

// An output stream on a file that counts only what the system has taken: every write is handed
// to the system at once and checked (a short write is a failure, as a full disk makes it), and
// the first failure is kept. Seeking works where the file allows it (not on a pipe). On a
// character device there is no going back: a seek is taken, and what would go over bytes the
// device has already had is not sent again. Used where a file grows while it is written (a take,
// a render).
class DiskStream : public juce::OutputStream
{
public:
    enum class Open
    {
        fresh,    // create the file, or empty the one there
        existing, // write into what is there as it is (a device)
        exclusive // create the file; nothing of that name may be there yet
    };
    DiskStream (const juce::File& file, Open how);
    DiskStream (const std::string& path, Open how); // the path as the system's bytes
    ~DiskStream() override;

    bool openedOk() const { return fd >= 0; }
    bool failed() const { return problem.isNotEmpty(); }
    const juce::String& failure() const { return problem; } // the first failure, in plain words

    // The data written so far reaches the disk itself (not only the system's cache); false when
    // the system says it did not.
    bool sync();

    // Closes the file; false when closing reported a failure (or one came before).
    bool close();

    // How far into the file anything was written: its size when it is complete.
    juce::int64 getEnd() const { return end; }

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    friend class WholeFileWriter;
    void fail (int error);

    int fd = -1;
    juce::int64 position = 0, end = 0;
    bool device = false;
#if ! (JUCE_LINUX || JUCE_BSD || JUCE_MAC)
    std::unique_ptr<juce::FileOutputStream> stream; // fd is 0 while it is open
#endif
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (DiskStream)
};

// One whole file, written as it grows (a render) or at once (writeWholeFile), so that it is
// either all there or the old file stays as it was. Opening resolves the target (writeTargetOf)
// and, for a regular file or a new one, opens a hidden temporary beside it with the old file's
// permissions, named within what the folder takes ("." + the name, cut where needed, + "." +
// 8 hex digits + ".tmp"); a character device is written into straight, anything else refused.
// commit() syncs the temporary, checks its size against what was written, renames it over the
// target and syncs the folder, so the new name outlives a power cut. A writer that is not
// committed takes its temporary with it; where the folder does not let it go (an append-only
// folder), its failure says so and names it.
class WholeFileWriter
{
public:
    explicit WholeFileWriter (const juce::File& file);
    ~WholeFileWriter();

    bool open();
    DiskStream& stream() { return *out; } // once open() succeeded
    bool commit();

    // Why open() or commit() failed, or the stream's first failure, in a few plain words;
    // followed by leftBehindWords and the temporary's path when that could not be removed.
    juce::String failure() const;

    static constexpr const char* leftBehindWords = "; left behind: ";

private:
    bool fail (const juce::String& why);
    void removeTemporary();

    juce::File named;
    std::string target, temporary, leftBehind; // as the system's bytes
    std::unique_ptr<DiskStream> out;
    bool straight = false, committed = false;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (WholeFileWriter)
};

// Makes `bytes` the whole content of the file through a WholeFileWriter. The folder is not
// created here (makeFolderOf). On false `reason` (when given) says why, in a few plain words.
bool writeWholeFile (const juce::File& file, const void* bytes, size_t size, juce::String* reason = nullptr);

// The temporary a failed write could not remove, as its reason names it; empty when none.
juce::String leftBehindIn (const juce::String& reason);
} // namespace zuno::brenola
