#pragma once

// Helpers of the bank tests: little-endian fields of file bytes, the container checksum worked
// out independently of the library, and a fault hook that fails the n-th write step.

#include "banks/VLFileWriter.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <vector>

namespace velmora::test
{

inline std::int32_t int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= static_cast<std::uint32_t>(bytes.at(offset + k)) << (8 * k);
    return static_cast<std::int32_t>(v);
}

inline std::int64_t int64At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v |= static_cast<std::uint64_t>(bytes.at(offset + k)) << (8 * k);
    return static_cast<std::int64_t>(v);
}

inline void putInt32At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes.at(offset + k) =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

inline void putInt64At(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int64_t value)
{
    for (int k = 0; k < 8; ++k)
        bytes.at(offset + k) =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * k));
}

/** One checksum step by its definition: the signed byte shifted by its position (mod 8), plus
    the position mod 0x7FFF, added as uint32 and reduced mod 0x7FFFFFF. */
inline std::uint32_t referenceChecksumStep(std::uint32_t s, std::uint8_t byte, std::uint32_t i)
{
    const std::int32_t b = static_cast<std::int8_t>(byte);
    const std::uint32_t term = static_cast<std::uint32_t>(b * (1 << (i & 7)));
    return (s + term + i % 0x7FFFu) % 0x7FFFFFFu;
}

/** The container checksum: bytes 4 to the end, positions counted within each 128-byte block. */
inline std::uint32_t referenceContainerChecksum(const std::vector<std::uint8_t>& file)
{
    std::uint32_t s = 0;
    for (std::size_t p = 4; p < file.size(); ++p)
        s = referenceChecksumStep(s, file[p], static_cast<std::uint32_t>((p - 4) % 128));
    return s;
}

/** The chunk-tree checksum of the first `length` bytes, positions counted from 0. */
inline std::uint32_t referenceChunkChecksum(const std::vector<std::uint8_t>& bytes,
                                            std::size_t length)
{
    std::uint32_t s = 0;
    for (std::size_t p = 0; p < length; ++p)
        s = referenceChecksumStep(s, bytes[p], static_cast<std::uint32_t>(p));
    return s;
}

/** Counts the write steps of the bank code while it lives; with `failAt` > 0 the step of that
    number (from 1) and every later one fail, as after a crash or a full disk. */
class WriteFaults
{
public:
    explicit WriteFaults(int failAt = 0) : failAt(failAt)
    {
        VLFileWriter::setFaultHook([this] { return ++steps < this->failAt || this->failAt <= 0; });
    }
    ~WriteFaults() { VLFileWriter::setFaultHook({}); }
    WriteFaults(const WriteFaults&) = delete;
    WriteFaults& operator=(const WriteFaults&) = delete;

    int steps = 0;

private:
    int failAt;
};

} // namespace velmora::test
