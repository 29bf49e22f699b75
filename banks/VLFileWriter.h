#pragma once

#include "banks/VLFileLock.h"
#include "foundation/VLPlatform.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace velmora
{

/** The one way the bank code writes files: an exclusively created file written with checked
    writes, synced to disk, and put in its target's place by an atomic rename, so that at any
    moment the target holds either its old or its new content in full.

    Crash-safety seam: every step that changes something on disk (each write, the sync and the
    rename) first asks the process-wide fault hook; a hook that answers false makes that step
    fail as a full disk would. Tests count the steps of an operation and fail each one in turn.

    One writer per file; the hook is set by tests before any writing starts (not synchronised).
    Message thread. */
class VLFileWriter
{
public:
    /** Answers false to make the current write step fail. */
    using FaultHook = std::function<bool()>;

    VLFileWriter() = default;
    /** Closes the file when it is still open (its content stays as written). */
    ~VLFileWriter();
    VLFileWriter(const VLFileWriter&) = delete;
    VLFileWriter& operator=(const VLFileWriter&) = delete;

    /** Creates and opens a new, empty file; false when a file or anything else already exists
        at the path, or it cannot be made. The parent folder must exist. */
    bool createExclusive(const juce::File& file);
    /** Writes all bytes at the current position and advances it; false on any failure. */
    bool write(const void* bytes, std::size_t length);
    /** Writes all bytes at an offset, leaving the current position alone. */
    bool writeAt(std::int64_t offset, const void* bytes, std::size_t length);
    /** The current write position. */
    std::int64_t getPosition() const { return position; }
    /** Forces the written bytes to the disk. */
    bool sync();
    /** Closes the file; false when closing reported an error. */
    bool close();

    /** Puts `replacement` in `target`'s place by one atomic rename (the old target, if any, is
        replaced, never deleted first). False, with both files untouched, on failure. */
    static bool replaceFile(const juce::File& replacement, const juce::File& target);

    /** Writes the bytes as the whole new content of `target`: into a new file with a unique
        name beside it, synced, then renamed over the target. On failure the temporary file is
        removed and the target is unchanged. Two processes writing the same target never mix
        their bytes; the last rename wins. `written`, when given, receives the identity the new
        file has at the target: taken before the rename, so that a file another writer renames
        over it later is never taken for this one. */
    static bool writeFileAtomically(const juce::File& target, const void* bytes, std::size_t length,
                                    VLFileLock::Identity* written = nullptr);

    /** Installs the fault hook (an empty function removes it). */
    static void setFaultHook(FaultHook hook);

private:
    static bool stepAllowed();

    VLPlatform::FileHandle file = VLPlatform::noFile;
    std::int64_t position = 0;
};

} // namespace velmora
