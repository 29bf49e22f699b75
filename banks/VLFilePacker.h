#pragma once

#include "banks/VLFileLock.h"
#include "foundation/VLException.h"
#include "foundation/VLRiffPacker.h"
#include "foundation/VLSmartPtr.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{

/** One entry of a container's compartment table, 24 bytes in the file. */
struct vl_file_compartment
{
    /** From the start of the file; 0 means the compartment is missing. */
    std::int64_t dataOffset = 0;
    std::int64_t dataSize = 0;
    /** A chunk id ('meta', 'pmta', 'pdat' in bank files). */
    std::int32_t type = 0;
    /** 1 raw bytes, 2 a serialised chunk tree; stored, never examined. */
    std::int32_t contentKind = 0;
};

/** Result codes of the container. */
/** The update failed; the container file and the table in memory are unchanged. */
constexpr std::int32_t kResultUpdateFailed = 9;
/** The file is shorter than its header or its table, or a compartment is damaged. */
constexpr std::int32_t kResultDamagedFile = 14;
/** No file (empty path), the file does not exist, or no such compartment. */
constexpr std::int32_t kResultNoFile = 18;
/** The file exists but cannot be opened for reading. */
constexpr std::int32_t kResultReadNotAllowed = 28;

/** Size of the container header. */
constexpr std::int64_t kContainerHeaderSize = 40;
/** Size of one table entry in the file. */
constexpr std::int64_t kContainerEntrySize = 24;

/** A file of typed byte blocks ("compartments") guarded by a checksum.

    File layout (little-endian): checksum (uint32), kind code (int32), table offset (int64),
    version (4 x int32, written 1, 4, 0, 1), entry count (int32), 4 reserved zero bytes, the
    compartments' bytes back to back from offset 40, then the table of 24-byte entries
    (data offset int64, data size int64, type int32, content kind int32), which ends the file.
    The checksum covers the bytes from offset 4 to the end (containerChecksum).

    Compartment n of type T is the n-th entry of type T in table order. Any change rewrites the
    whole file into a temporary beside it, "<path>_vl_tmp" followed by random hex digits, and
    renames that over the file, so a failed or interrupted update leaves the old file whole. A
    compartment's bytes are never cached.

    Several writers (objects, plug-in instances, processes) may share one file. An update holds
    the file's advisory lock (VLFileLock) from reading the table to the rename, reads header
    and table again first when the file is no longer the one they were read from (identity:
    device, inode, size, modification time), and removes temporaries of the file that an
    interrupted update left. A read that finds the file changed reads the table again and takes
    the bytes from the file whose table it holds.

    Hostile files: the header and the table are checked against the file's size in 64-bit
    arithmetic; entries whose bytes lie outside the data area count as missing; reads stop at
    the end of the file and never allocate more than the file holds. A checksum mismatch is
    logged and remembered (hadChecksumMismatch) but the table is still read, so that callers
    can see, and a repair can keep, what the file holds.

    Errors: open and update answer result codes; create and readCompartment throw VLException
    (codes of foundation/VLException.h).

    One thread per object (the message thread); objects on one file need no coordination of
    their own. An update waits up to 20 s for another writer's lock, then fails. */
class VLFilePacker
{
public:
    VLFilePacker();
    virtual ~VLFilePacker();

    /** Reads the header and the table: 1; 18 for an empty path or a missing file; 28 when it
        cannot be opened; 14 when it is shorter than its header or its table. With `verify`
        the checksum is compared too; a mismatch is logged and still answers 1. */
    std::int32_t openPackedFile(const juce::File& path, bool verify);

    /** Writes an empty container (the header alone) at the path, replacing any file there,
        creating missing parent folders, and keeps it as this object's file. Throws VLException
        12 "Could not create file" or 13 "Could not write to file"; any file there before is
        then untouched. */
    void createPackedFile(const juce::File& path);

    /** The copy-on-write update: with `insert` the bytes become compartment (type, n), before
        the current one or at the end; without it they replace compartment (type, n), and empty
        bytes delete it (a missing target changes nothing). 1; 18 without a file; 9 when
        anything failed (the file and the table are then unchanged; a temporary file that
        could not be renamed into place is kept beside the file and logged). */
    std::int32_t writeCompartment(std::int32_t type, std::int32_t n, std::int32_t contentKind,
                                  const juce::MemoryBlock& bytes, bool insert);
    /** Inserts the tree serialised without checksum, content kind 2. */
    std::int32_t insertRiffCompartment(std::int32_t type, std::int32_t n,
                                       const VLSmartPtr<VLRiffPacker>& tree);
    /** Replaces with the tree serialised without checksum, content kind 2. */
    std::int32_t replaceRiffCompartment(std::int32_t type, std::int32_t n,
                                        const VLSmartPtr<VLRiffPacker>& tree);
    /** Inserts raw bytes as ('pdat', n), content kind 1. */
    std::int32_t insertPatchData(std::int32_t n, const juce::MemoryBlock& bytes);

    /** Compartment (type, n) parsed as a chunk tree (its own checksum not checked): 1 with the
        tree; 14 when the bytes are not a valid tree or run past the end of the file; 18 when
        there is no file or no such compartment. Throws VLException 13 "No input stream.  File
        moved?" when the file cannot be opened. */
    std::int32_t readRiffCompartment(std::int32_t type, std::int32_t n,
                                     VLSmartPtr<VLRiffPacker>& tree);
    /** The raw bytes of ('pdat', n): 1, 14 or 18 as readRiffCompartment; throws the same. */
    std::int32_t readPatchData(std::int32_t n, juce::MemoryBlock& bytes);

    /** The entry's bytes (empty for a missing entry). Throws VLException 13 "No input stream.
        File moved?" when the file cannot be opened, and 14 when the bytes run past the end of
        the file. */
    juce::MemoryBlock readCompartment(const vl_file_compartment& entry) const;

    /** The entry, or an entry of zeros. */
    vl_file_compartment findCompartment(std::int32_t type, std::int32_t n) const;
    std::int32_t countCompartments(std::int32_t type) const;
    /** The whole table, in file order, as last read or written by this object. */
    const std::vector<vl_file_compartment>& getTable() const { return table; }

    juce::File getPath() const { return path; }
    /** The path is set and a file exists there. */
    bool fileExists() const;
    /** The version read from the file; 1, 4, 0, 1 without a file. */
    std::array<std::int32_t, 4> getVersion() const;
    /** The kind code; 0 without a file. */
    std::int32_t getKind() const { return path == juce::File() ? 0 : kind; }
    /** True when the last open with verification found a wrong checksum. */
    bool hadChecksumMismatch() const { return checksumMismatch; }
    /** Forgets the file. */
    void close();

    /** The checksum of a whole container file: bytes 4 to the end, positions counted from 0
        in each 128-byte block. False in `ok` when the file cannot be read. */
    static std::uint32_t fileChecksum(const juce::File& file, bool& ok);

private:
    /** The bytes of compartment (type, n): 1, 14 or 18; throws when the file cannot be
        opened. Reads the table again first when the file has changed. */
    std::int32_t readPatchBytes(std::int32_t type, std::int32_t n, juce::MemoryBlock& bytes);
    /** Reads header and table of the file; on success they (and the path and identity) become
        this object's, on failure nothing changes. 1, 14, 18 or 28 as openPackedFile. */
    std::int32_t readHeaderAndTable(const juce::File& file, bool verify);
    /** The file at the path is still the one the table was read from or written as. */
    bool tableIsCurrent() const;
    /** Deletes "<path>_vl_tmp<hex>" files beside the container (lock held). */
    void removeStaleTemporaries() const;
    /** The entry's bytes from the open stream; throws 14 when they run past its end. */
    static juce::MemoryBlock readEntry(juce::FileInputStream& input,
                                       const vl_file_compartment& entry);

    std::array<std::int32_t, 4> version;
    std::int32_t kind = 0;
    juce::File path;
    std::int64_t tableOffset = 0;
    std::vector<vl_file_compartment> table;
    /** The file the table mirrors. */
    VLFileLock::Identity identity;
    bool checksumMismatch = false;
};

/** Incremental form of the container checksum: feed the bytes from file offset 4 on, in
    order. For each byte b (signed) at position i within its 128-byte block:
    s = (s + (b << (i & 7)) + i) mod 0x7FFFFFF, the sum wrapping as uint32 first. */
class VLContainerChecksum
{
public:
    void add(const std::uint8_t* bytes, std::size_t length);
    std::uint32_t value() const { return sum; }

private:
    std::uint32_t sum = 0;
    std::uint64_t position = 0;
};

/** The bytes of a chunk tree serialised without checksum into a zeroed buffer; empty when
    the tree is null or too large. */
juce::MemoryBlock serialiseTree(const VLSmartPtr<VLRiffPacker>& tree);

} // namespace velmora
