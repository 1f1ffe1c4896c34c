#pragma once

#include <juce_core/juce_core.h>

namespace zuno::brenola
{
// Writing files so that a full disk, a size limit or a read-only folder never passes for
// success and never costs the user the file they had.
//
// What a write lands on: a symbolic link is followed to what it points at (through every link
// on the way), so the link stays and its target gets the new text.
juce::File writeTargetOf (const juce::File& file);

// How a write treats what it lands on.
enum class WriteTarget
{
    replace,  // a regular file, or nothing yet: a complete temporary beside it takes its place
    straight, // a character device (/dev/null, a terminal): written into as it is
    refused   // a folder, a pipe, a socket or a block device: not written
};
WriteTarget writeTargetKind (const juce::File& resolved);

// Makes `bytes` the whole content of the file. A regular file (or a new one) is written under a
// temporary name beside the link's target, every byte checked as the system takes it, synced,
// its size compared with what was meant, and only then renamed over the old file, which keeps
// its permissions; anything short of that leaves the old file as it was and no temporary behind.
// A character device is written into straight; anything else is refused. The folder is not
// created here. On false `reason` (when given) says why, in a few plain words.
bool writeWholeFile (const juce::File& file, const void* bytes, size_t size, juce::String* reason = nullptr);

// An output stream on a file that counts only what the system has taken: every write is handed
// to the system at once and checked (a short write is a failure, as a full disk makes it), and
// the first failure is kept. Seeking works where the file allows it (not on a pipe). Used where a
// file grows while it is written (a take, a render).
class DiskStream : public juce::OutputStream
{
public:
    enum class Open
    {
        fresh,   // create the file, or empty the one there
        existing // write into what is there as it is (a device)
    };
    DiskStream (const juce::File& file, Open how);
    ~DiskStream() override;

    bool openedOk() const { return fd >= 0; }
    bool failed() const { return problem.isNotEmpty(); }
    const juce::String& failure() const { return problem; } // the first failure, in plain words

    // The data written so far reaches the disk itself (not only the system's cache); false when
    // the system says it did not.
    bool sync();

    // Closes the file; false when closing reported a failure (or one came before).
    bool close();

    void flush() override {}
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    void fail (int error);

    int fd = -1;
    juce::int64 position = 0;
#if ! (JUCE_LINUX || JUCE_BSD || JUCE_MAC)
    std::unique_ptr<juce::FileOutputStream> stream; // fd is 0 while it is open
#endif
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (DiskStream)
};
} // namespace zuno::brenola
