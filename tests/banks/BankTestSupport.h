#pragma once

// Helpers of the bank tests: little-endian fields of file bytes, the container checksum worked
// out independently of the library, and a fault hook that fails the n-th write step.

#include "banks/VLFileWriter.h"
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

/** The container checksum by its definition: bytes 4 to the end, each signed byte shifted by
    its position within its 128-byte block (mod 8) plus that position, summed as uint32 and
    reduced mod 0x7FFFFFF at every step. */
inline std::uint32_t referenceContainerChecksum(const std::vector<std::uint8_t>& file)
{
    std::uint32_t s = 0;
    for (std::size_t p = 4; p < file.size(); ++p)
    {
        const std::uint32_t i = static_cast<std::uint32_t>((p - 4) % 128);
        const std::int32_t b = static_cast<std::int8_t>(file[p]);
        const std::uint32_t term = static_cast<std::uint32_t>(b * (1 << (i & 7)));
        s = (s + term + i) % 0x7FFFFFFu;
    }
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
