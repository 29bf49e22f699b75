#pragma once

// Chunk-tree bytes put together by hand from the file layout, to check what the writers of
// stored forms produce without going through the chunk writer: a 24-byte header ("FRLV", the
// bytes 1, 4, 0, the checksum flag 0, the id, the total size, the payload length, the child
// count), the children, the payload and a zero 4-byte trailer. Little-endian throughout.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velmora::test
{

using Bytes = std::vector<std::uint8_t>;

inline void appendLE(Bytes& out, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/** The bytes of a chunk with the four-letter id, the payload and the already serialised
    children. */
inline Bytes handChunk(const char* id, const Bytes& payload,
                       const std::vector<Bytes>& children = {})
{
    std::size_t childBytes = 0;
    for (const Bytes& child : children)
        childBytes += child.size();
    Bytes out = {'F', 'R', 'L', 'V', 1, 4, 0, 0};
    // The id is a four-character code stored as a little-endian integer whose first letter
    // is the highest byte.
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(id[i]));
    appendLE(out, 24 + childBytes + payload.size() + 4, 4);
    appendLE(out, payload.size(), 4);
    appendLE(out, children.size(), 4);
    for (const Bytes& child : children)
        out.insert(out.end(), child.begin(), child.end());
    out.insert(out.end(), payload.begin(), payload.end());
    appendLE(out, 0, 4);
    return out;
}

/** Little-endian bytes of a list of int32 values. */
inline Bytes int32s(std::initializer_list<std::int32_t> values)
{
    Bytes out;
    for (std::int32_t v : values)
        appendLE(out, static_cast<std::uint32_t>(v), 4);
    return out;
}

/** The version record every writer of the system adds. */
inline Bytes handVersion()
{
    return handChunk("ver ", int32s({1, 4, 0, 1}));
}

} // namespace velmora::test
