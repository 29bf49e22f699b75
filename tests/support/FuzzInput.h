#pragma once

// Readers of the input bytes of the fuzz targets, and their failure check. Header-only, no
// GoogleTest: the fuzz programs link no test main.

#include "foundation/VLRiffPacker.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace velmora::test
{

/** The values that break carelessly written arithmetic, named once for the targets' own mixes
    of hostile values. */
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kLargest = std::numeric_limits<double>::max();
inline constexpr double kSmallestSubnormal = std::numeric_limits<double>::denorm_min();

/** The hostile values every target's list of special values holds. */
inline constexpr std::array<double, 7> kHostileValues = {
    kNaN, kInfinity, -kInfinity, kLargest, -kLargest, kSmallestSubnormal, 1e-300};

/** A target's list of special values: its ordinary ones, the hostile ones, then extremes of
    its own, in that order (the order is how an input picks them). */
template <std::size_t A, std::size_t B>
constexpr std::array<double, A + kHostileValues.size() + B>
specialValues(const double (&ordinary)[A], const double (&extremes)[B])
{
    std::array<double, A + kHostileValues.size() + B> all{};
    std::size_t at = 0;
    for (double v : ordinary)
        all[at++] = v;
    for (double v : kHostileValues)
        all[at++] = v;
    for (double v : extremes)
        all[at++] = v;
    return all;
}

/** A fuzz target's check: ends the run (a crash libFuzzer reports) when a promised property
    does not hold. */
inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

/** The bytes of a chunk tree as written to a file, with or without its checksums; ends the
    run when the tree answers a size below an empty chunk's or cannot be written. */
inline std::vector<std::uint8_t> writtenChunk(const VLRiffPacker& tree, bool withChecksum = false)
{
    const std::int32_t size = tree.chunkSize();
    require(size >= kEmptyChunkSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    require(tree.writeChunk(bytes.data(), withChecksum));
    return bytes;
}

/** The chunk tree the bytes parse to, checksums not checked; invalid when they do not parse. */
inline VLSmartPtr<VLRiffPacker> parsedChunk(const std::uint8_t* data, std::size_t size)
{
    return VLSmartPtr<VLRiffPacker>(new VLRiffPacker(data, static_cast<std::int64_t>(size), false));
}

/** The tree that bytes written by our own writer parse back to; ends the run when they do not
    parse. */
inline VLSmartPtr<VLRiffPacker> reparsedChunk(const std::vector<std::uint8_t>& bytes)
{
    VLSmartPtr<VLRiffPacker> tree = parsedChunk(bytes.data(), bytes.size());
    require(tree->isValid());
    return tree;
}

/** The bytes of one fuzz input read front to back as a script of choices; once they run out
    every read gives zeros, so a target never reads past its input and a short input simply
    takes the first choice everywhere. Multi-byte values are little-endian. Targets derive
    from it to add the values of their own mix. */
class FuzzBytes
{
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : next(data), end(data + size) {}

    bool empty() const { return next >= end; }
    std::size_t remaining() const { return static_cast<std::size_t>(end - next); }

    std::uint8_t byte() { return next < end ? *next++ : 0; }
    bool flag() { return (byte() & 1) != 0; }

    std::int16_t int16()
    {
        const std::uint32_t low = byte();
        const std::uint32_t high = byte();
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }

    std::int32_t int32()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= static_cast<std::uint32_t>(byte()) << (8 * k);
        return static_cast<std::int32_t>(v);
    }

    /** A double with the bit pattern of the next 8 bytes: NaNs, infinities, subnormals and
        huge values included. */
    double bitPattern()
    {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k)
            bits |= static_cast<std::uint64_t>(byte()) << (8 * k);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }

    /** A bit pattern half of the time, else a small value (-64 .. 191) / 32. */
    double real()
    {
        if (flag())
            return bitPattern();
        return (static_cast<std::int32_t>(byte()) - 64) / 32.0;
    }

    /** Up to `length` bytes of the input itself (fewer when it runs out: `length` is set to
        the number taken); the bytes are consumed. */
    const std::uint8_t* take(std::int32_t& length)
    {
        if (length < 0)
            length = 0;
        if (static_cast<std::size_t>(length) > remaining())
            length = static_cast<std::int32_t>(remaining());
        const std::uint8_t* taken = next;
        next += length;
        return taken;
    }

private:
    const std::uint8_t* next;
    const std::uint8_t* end;
};

/** libFuzzer's FuzzedDataProvider with the reads the signal-processing targets share. */
class FuzzProvider
{
public:
    FuzzProvider(const std::uint8_t* data, std::size_t size) : provider(data, size) {}

    bool more() { return provider.remaining_bytes() > 0; }
    template <typename T> T in(T lo, T hi) { return provider.ConsumeIntegralInRange<T>(lo, hi); }
    template <typename T> T any() { return provider.ConsumeIntegral<T>(); }
    bool flag() { return provider.ConsumeBool(); }

    /** A quarter of the time one of the target's `special` values, a quarter a raw bit
        pattern, a quarter a value in [-2, 2] and otherwise one in [-1e6, 1e6]. */
    template <std::size_t N> double value(const std::array<double, N>& special)
    {
        switch (in(0, 3))
        {
        case 0:
            return special[in<std::size_t>(0, N - 1)];
        case 1:
        {
            const auto bits = any<std::uint64_t>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 2:
            return provider.ConsumeFloatingPointInRange(-2.0, 2.0);
        default:
            return provider.ConsumeFloatingPointInRange(-1e6, 1e6);
        }
    }

private:
    FuzzedDataProvider provider;
};

/** Runs one of a target's parts, chosen by the input's next value in [0, count). */
template <class Input> void runOneOf(Input& in, std::initializer_list<void (*)(Input&)> parts)
{
    parts.begin()[in.template in<std::size_t>(0, parts.size() - 1)](in);
}

} // namespace velmora::test
