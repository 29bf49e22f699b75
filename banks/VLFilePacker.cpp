#include "banks/VLFilePacker.h"

#include "banks/VLFileLock.h"
#include "banks/VLFileWriter.h"
#include "foundation/VLException.h"
#include "foundation/VLLog.h"
#include "network/VLOperatorChunk.h"

#include <limits>
#include <memory>

namespace velmora
{
namespace
{

constexpr std::size_t kWritePiece = 512;
constexpr std::size_t kReadPiece = 1024;
constexpr std::size_t kChecksumBlock = 128;
/** How long an update waits for another writer of the same file. */
constexpr int lockTimeoutMilliseconds = 20000;
/** Between the container's file name and the random hex digits of its temporaries. */
const char* const temporaryInfix = "_vl_tmp";

/** The 40 header bytes as written: checksum 0, the kind, the table offset, 1.4.0.1, the
    entry count, reserved 0. */
std::array<std::uint8_t, kContainerHeaderSize>
headerBytes(std::int32_t kind, std::int64_t tableOffset, std::int32_t count)
{
    std::array<std::uint8_t, kContainerHeaderSize> header{};
    storeInt32LE(header.data() + 4, kind);
    storeInt64LE(header.data() + 8, tableOffset);
    const VLVersionRecord written;
    storeInt32LE(header.data() + 16, written.majorNumber);
    storeInt32LE(header.data() + 20, written.minorNumber);
    storeInt32LE(header.data() + 24, written.revisionNumber);
    storeInt32LE(header.data() + 28, written.fourthNumber);
    storeInt32LE(header.data() + 32, count);
    return header;
}

/** Writes bytes in pieces of at most 512 bytes. */
bool writePieces(VLFileWriter& writer, const void* bytes, std::size_t length)
{
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    while (length > 0)
    {
        const std::size_t piece = std::min(length, kWritePiece);
        if (!writer.write(next, piece))
            return false;
        next += piece;
        length -= piece;
    }
    return true;
}

/** Copies `size` bytes from the input at `offset` in pieces of at most 512 bytes; false when
    the input ends early or a write fails. */
bool copyPieces(juce::FileInputStream& input, std::int64_t offset, std::int64_t size,
                VLFileWriter& writer)
{
    if (!input.setPosition(offset))
        return false;
    std::uint8_t piece[kWritePiece];
    while (size > 0)
    {
        const int wanted = static_cast<int>(std::min<std::int64_t>(size, kWritePiece));
        const int got = input.read(piece, wanted);
        if (got <= 0 || !writer.write(piece, static_cast<std::size_t>(got)))
            return false;
        size -= got;
    }
    return true;
}

} // namespace

void VLContainerChecksum::add(const std::uint8_t* bytes, std::size_t length)
{
    for (std::size_t k = 0; k < length; ++k, ++position)
        sum = chunkChecksumStep(sum, bytes[k], position % kChecksumBlock);
}

juce::MemoryBlock serialiseTree(const VLSmartPtr<VLRiffPacker>& tree)
{
    if (tree.isNull())
        return {};
    const std::int32_t size = tree->chunkSize();
    if (size <= 0)
        return {};
    juce::MemoryBlock bytes(static_cast<std::size_t>(size), true);
    if (!tree->writeChunk(bytes.getData(), false))
        return {};
    return bytes;
}

VLFilePacker::VLFilePacker() : version{1, 4, 0, 1} {}

VLFilePacker::~VLFilePacker() = default;

bool VLFilePacker::fileExists() const
{
    return path != juce::File() && path.existsAsFile();
}

std::array<std::int32_t, 4> VLFilePacker::getVersion() const
{
    if (path == juce::File())
        return {1, 4, 0, 1};
    return version;
}

void VLFilePacker::close()
{
    path = juce::File();
    tableOffset = 0;
    table.clear();
    identity = {};
}

std::uint32_t VLFilePacker::fileChecksum(const juce::File& file, bool& ok)
{
    ok = false;
    juce::FileInputStream input(file);
    if (!input.openedOk() || !input.setPosition(4))
        return 0;
    VLContainerChecksum checksum;
    std::uint8_t block[kChecksumBlock];
    for (;;)
    {
        const int got = input.read(block, static_cast<int>(kChecksumBlock));
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        // Positions restart in every 128-byte block; a short read in the middle of the file
        // would shift them, so it has to be a whole block unless the file ends here.
        checksum.add(block, static_cast<std::size_t>(got));
        if (got < static_cast<int>(kChecksumBlock) && !input.isExhausted())
            return 0;
    }
    ok = true;
    return checksum.value();
}

std::int32_t VLFilePacker::openPackedFile(const juce::File& file, bool verify)
{
    table.clear();
    checksumMismatch = false;
    const std::int32_t result = readHeaderAndTable(file, verify);
    if (result != kResultSuccess)
        close();
    return result;
}

std::int32_t VLFilePacker::readHeaderAndTable(const juce::File& file, bool verify)
{
    try
    {
        if (file == juce::File() || !file.existsAsFile())
            throw VLException(kErrorFileNotFound, "File does not exist.");
        // Taken before reading: a file replaced while it is read then looks changed at the
        // next look, and is read again, never the other way round.
        const VLFileLock::Identity before = VLFileLock::identityOf(file);
        juce::FileInputStream input(file);
        if (!input.openedOk())
            throw VLException(kErrorFilePermission, "File read access not allowed.");
        std::uint8_t header[kContainerHeaderSize];
        if (input.read(header, static_cast<int>(kContainerHeaderSize)) != kContainerHeaderSize)
            throw VLException(kErrorFileReadDenied, "File read access not allowed.");

        const std::int64_t fileSize = input.getTotalLength();
        const std::int64_t offset = loadInt64LE(header + 8);
        const std::int32_t count = loadInt32LE(header + 32);
        // The table must lie after the header and end inside the file; checked by division so
        // that no product or sum can overflow.
        if (count > 0 && (offset < kContainerHeaderSize || offset > fileSize ||
                          count > (fileSize - offset) / kContainerEntrySize))
            throw VLException(kErrorFileReadDenied, "File read access not allowed.");
        // Without entries the table's end, offset + 24 x count, must still lie in the file.
        if (count <= 0 &&
            offset > fileSize - static_cast<std::int64_t>(count) * kContainerEntrySize)
            throw VLException(kErrorFileReadDenied, "File read access not allowed.");

        if (verify)
        {
            bool ok = false;
            const std::uint32_t computed = fileChecksum(file, ok);
            const auto stored = static_cast<std::uint32_t>(loadInt32LE(header));
            if (!ok || computed != stored)
            {
                // The table is read all the same: refusing it would leave a repair nothing to
                // keep, and the compartments are checked one by one when they are read.
                checksumMismatch = true;
                logMessage("WARNING", "velmora::VLFilePacker::openPackedFile",
                           "File checksum incorrect.  Corrupted? (%s)",
                           file.getFullPathName().toRawUTF8());
            }
        }

        std::vector<vl_file_compartment> entries;
        if (count > 0)
        {
            if (!input.setPosition(offset))
                throw VLException(kErrorFileReadDenied, "File read access not allowed.");
            entries.reserve(static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i)
            {
                std::uint8_t raw[kContainerEntrySize];
                if (input.read(raw, static_cast<int>(kContainerEntrySize)) != kContainerEntrySize)
                    throw VLException(kErrorFileReadDenied, "File read access not allowed.");
                vl_file_compartment entry;
                entry.dataOffset = loadInt64LE(raw);
                entry.dataSize = loadInt64LE(raw + 8);
                entry.type = loadInt32LE(raw + 16);
                entry.contentKind = loadInt32LE(raw + 20);
                // Bytes outside the data area between the header and the table: missing.
                if (entry.dataOffset < kContainerHeaderSize || entry.dataOffset > offset ||
                    entry.dataSize < 0 || entry.dataSize > offset - entry.dataOffset)
                {
                    entry.dataOffset = 0;
                    entry.dataSize = 0;
                }
                entries.push_back(entry);
            }
        }
        tableOffset = offset;
        kind = loadInt32LE(header + 4);
        for (int k = 0; k < 4; ++k)
            version[static_cast<std::size_t>(k)] = loadInt32LE(header + 16 + 4 * k);
        path = file;
        table = std::move(entries);
        identity = before;
        return kResultSuccess;
    }
    catch (const VLException& e)
    {
        switch (e.getCode())
        {
        case kErrorFileNotFound:
            return kResultNoFile;
        case kErrorFilePermission:
            return kResultReadNotAllowed;
        default:
            return kResultDamagedFile;
        }
    }
}

bool VLFilePacker::tableIsCurrent() const
{
    return VLFileLock::identityOf(path) == identity;
}

void VLFilePacker::removeStaleTemporaries() const
{
    const juce::String prefix = path.getFileName() + temporaryInfix;
    for (const juce::File& sibling : path.getParentDirectory().findChildFiles(
             juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        const juce::String name = sibling.getFileName();
        if (name.startsWith(prefix) &&
            name.substring(prefix.length()).containsOnly("0123456789abcdef"))
            sibling.deleteFile();
    }
}

void VLFilePacker::createPackedFile(const juce::File& file)
{
    if (file == juce::File() || !file.getParentDirectory().createDirectory())
        throw VLException(kErrorFilePermission, "Could not create file");
    const auto header = headerBytes(kContainerKindBank, kContainerHeaderSize, 0);
    if (!VLFileWriter::writeFileAtomically(file, header.data(), header.size()))
        throw VLException(kErrorFileIo, "Could not write to file");
    version = {1, 4, 0, 1};
    kind = kContainerKindBank;
    path = file;
    tableOffset = kContainerHeaderSize;
    table.clear();
    identity = VLFileLock::identityOf(file);
    checksumMismatch = false;
}

std::int32_t VLFilePacker::writeCompartment(std::int32_t type, std::int32_t n,
                                            std::int32_t contentKind,
                                            const juce::MemoryBlock& bytes, bool insert)
{
    if (path == juce::File())
        return kResultNoFile;
    VLFileLock lock;
    juce::File temporary;
    std::vector<vl_file_compartment> newTable;
    bool keepTemporary = false;
    try
    {
        // Other objects, instances and processes update the same bank: the lock keeps their
        // updates apart, and a table read before another writer's update is read again, so
        // that the copy carries that writer's compartments too.
        if (!lock.lockExclusive(path, lockTimeoutMilliseconds))
            throw VLException(kErrorFilePermission, "File permission problem");
        if (!tableIsCurrent() && readHeaderAndTable(path, false) != kResultSuccess)
            throw VLException(kErrorFilePermission, "File permission problem");
        // Only the lock's holder writes a temporary of this file, so any other one is left
        // from an interrupted update.
        removeStaleTemporaries();
        VLFileWriter writer;
        for (int attempt = 0; attempt < 16 && temporary == juce::File(); ++attempt)
        {
            const juce::File candidate(
                path.getFullPathName() + temporaryInfix +
                juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
            if (writer.createExclusive(candidate))
                temporary = candidate;
        }
        if (temporary == juce::File())
            throw VLException(kErrorFilePermission, "File permission problem");
        auto input = std::make_unique<juce::FileInputStream>(path);
        if (!input->openedOk())
            throw VLException(kErrorFilePermission, "File permission problem");

        const auto provisional = headerBytes(kind, 0, 0);
        if (!writer.write(provisional.data(), provisional.size()))
            throw VLException(kErrorFileIo, "Unexpected file write failure");

        auto appendNew = [&]
        {
            vl_file_compartment entry{writer.getPosition(),
                                      static_cast<std::int64_t>(bytes.getSize()), type,
                                      contentKind};
            if (!writePieces(writer, bytes.getData(), bytes.getSize()))
                throw VLException(kErrorFileIo, "Unexpected file write failure");
            newTable.push_back(entry);
        };

        std::int32_t seen = 0;
        bool targetFound = false;
        for (const vl_file_compartment& old : table)
        {
            if (old.type == type && seen++ == n)
            {
                targetFound = true;
                if (bytes.getSize() > 0)
                    appendNew();
                if (!insert)
                    continue;
            }
            vl_file_compartment copy = old;
            if (old.dataOffset != 0)
            {
                copy.dataOffset = writer.getPosition();
                if (!copyPieces(*input, old.dataOffset, old.dataSize, writer))
                    throw VLException(kErrorFileIo, "File I/O failure");
            }
            newTable.push_back(copy);
        }
        if (insert && !targetFound)
            appendNew();

        const std::int64_t newTableOffset = writer.getPosition();
        if (newTable.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw VLException(kErrorFileIo, "Unexpected file write failure");
        for (const vl_file_compartment& entry : newTable)
        {
            std::uint8_t raw[kContainerEntrySize];
            storeInt64LE(raw, entry.dataOffset);
            storeInt64LE(raw + 8, entry.dataSize);
            storeInt32LE(raw + 16, entry.type);
            storeInt32LE(raw + 20, entry.contentKind);
            if (!writer.write(raw, sizeof raw))
                throw VLException(kErrorFileIo, "Unexpected file write failure");
        }
        const auto header =
            headerBytes(kind, newTableOffset, static_cast<std::int32_t>(newTable.size()));
        if (!writer.writeAt(0, header.data(), header.size()))
            throw VLException(kErrorFileIo, "Unexpected file write failure");

        bool ok = false;
        const std::uint32_t checksum = fileChecksum(temporary, ok);
        std::uint8_t checksumBytes[4];
        storeInt32LE(checksumBytes, static_cast<std::int32_t>(checksum));
        if (!ok || !writer.writeAt(0, checksumBytes, 4) || !writer.sync() || !writer.close())
            throw VLException(kErrorFileIo, "Unexpected file write failure");
        // The rename keeps the file's identity; taken now, before another writer can replace
        // the file once it is in place.
        const VLFileLock::Identity written = VLFileLock::identityOf(temporary);

        // One rename replaces the old file: there is no moment without a whole bank. Nothing
        // of ours may hold the old file open then (Windows refuses the rename); the lock is
        // kept until the new file is in place.
        input.reset();
        if (!VLFileWriter::replaceFile(temporary, path))
        {
            keepTemporary = true;
            throw VLException(kErrorFileIo, "Unexpected file switch failure.");
        }
        tableOffset = newTableOffset;
        table = std::move(newTable);
        identity = written;
        return kResultSuccess;
    }
    catch (const VLException& e)
    {
        if (keepTemporary)
            logMessage("ERROR", "velmora::VLFilePacker::writeCompartment",
                       "%s The updated content is kept in %s", e.getMessage()->cStr(),
                       temporary.getFullPathName().toRawUTF8());
        else
        {
            logMessage("ERROR", "velmora::VLFilePacker::writeCompartment", "%s (%s)",
                       e.getMessage()->cStr(), path.getFullPathName().toRawUTF8());
            if (temporary != juce::File())
                temporary.deleteFile();
        }
        return kResultUpdateFailed;
    }
}

std::int32_t VLFilePacker::insertRiffCompartment(std::int32_t type, std::int32_t n,
                                                 const VLSmartPtr<VLRiffPacker>& tree)
{
    return writeCompartment(type, n, 2, serialiseTree(tree), true);
}

std::int32_t VLFilePacker::replaceRiffCompartment(std::int32_t type, std::int32_t n,
                                                  const VLSmartPtr<VLRiffPacker>& tree)
{
    return writeCompartment(type, n, 2, serialiseTree(tree), false);
}

std::int32_t VLFilePacker::insertPatchData(std::int32_t n, const juce::MemoryBlock& bytes)
{
    return writeCompartment(kCompartmentPatchData, n, 1, bytes, true);
}

vl_file_compartment VLFilePacker::findCompartment(std::int32_t type, std::int32_t n) const
{
    std::int32_t seen = 0;
    for (const vl_file_compartment& entry : table)
        if (entry.type == type && seen++ == n)
            return entry;
    return {};
}

std::int32_t VLFilePacker::countCompartments(std::int32_t type) const
{
    std::int32_t count = 0;
    for (const vl_file_compartment& entry : table)
        count += entry.type == type ? 1 : 0;
    return count;
}

juce::MemoryBlock VLFilePacker::readCompartment(const vl_file_compartment& entry) const
{
    juce::FileInputStream input(path);
    if (path == juce::File() || !input.openedOk())
        throw VLException(kErrorFileIo, "No input stream.  File moved?");
    return readEntry(input, entry);
}

juce::MemoryBlock VLFilePacker::readEntry(juce::FileInputStream& input,
                                          const vl_file_compartment& entry)
{
    if (entry.dataOffset == 0 || entry.dataSize <= 0)
        return {};
    // The file may have changed since it was opened: never trust the size beyond what the
    // file still holds.
    const std::int64_t available = input.getTotalLength() - entry.dataOffset;
    if (entry.dataOffset < 0 || available < entry.dataSize || !input.setPosition(entry.dataOffset))
        throw VLException(kResultDamagedFile, "Compartment runs past the end of the file.");
    juce::MemoryBlock bytes(static_cast<std::size_t>(entry.dataSize), false);
    auto* out = static_cast<std::uint8_t*>(bytes.getData());
    std::int64_t done = 0;
    while (done < entry.dataSize)
    {
        const int wanted =
            static_cast<int>(std::min<std::int64_t>(entry.dataSize - done, kReadPiece));
        const int got = input.read(out + done, wanted);
        if (got <= 0)
            throw VLException(kResultDamagedFile, "Compartment runs past the end of the file.");
        done += got;
    }
    return bytes;
}

std::int32_t VLFilePacker::readRiffCompartment(std::int32_t type, std::int32_t n,
                                               VLSmartPtr<VLRiffPacker>& tree)
{
    tree = VLSmartPtr<VLRiffPacker>();
    juce::MemoryBlock bytes;
    const std::int32_t result = readPatchBytes(type, n, bytes);
    if (result != kResultSuccess)
        return result;
    VLSmartPtr<VLRiffPacker> parsed(
        new VLRiffPacker(bytes.getData(), static_cast<std::int64_t>(bytes.getSize()), false));
    if (!parsed->isValid())
        return kResultDamagedFile;
    tree = parsed;
    return kResultSuccess;
}

std::int32_t VLFilePacker::readPatchData(std::int32_t n, juce::MemoryBlock& bytes)
{
    return readPatchBytes(kCompartmentPatchData, n, bytes);
}

std::int32_t VLFilePacker::readPatchBytes(std::int32_t type, std::int32_t n,
                                          juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (path == juce::File())
        return kResultNoFile;
    // Another writer may have replaced the file since its table was read: the table is read
    // again, and the bytes are taken only from the file whose table is in hand.
    constexpr int attempts = 8;
    for (int attempt = 1;; ++attempt)
    {
        if (!tableIsCurrent())
        {
            const std::int32_t reread = readHeaderAndTable(path, false);
            if (reread == kResultNoFile || reread == kResultReadNotAllowed)
                throw VLException(kErrorFileIo, "No input stream.  File moved?");
            if (reread != kResultSuccess)
                return reread;
        }
        const vl_file_compartment entry = findCompartment(type, n);
        if (entry.dataOffset == 0)
            return kResultNoFile;
        juce::FileInputStream input(path);
        if (!input.openedOk())
            throw VLException(kErrorFileIo, "No input stream.  File moved?");
        // Replaced between the look and the open: the stream may hold the other file.
        if (!tableIsCurrent() && attempt < attempts)
            continue;
        try
        {
            bytes = readEntry(input, entry);
            return kResultSuccess;
        }
        catch (const VLException& e)
        {
            if (e.getCode() != kResultDamagedFile)
                throw;
            return kResultDamagedFile;
        }
    }
}

} // namespace velmora
