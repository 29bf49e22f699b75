#include "foundation/VLFibonacci.h"

namespace velmora
{

namespace
{

// The finaliser of SplitMix64: a bijection on 64 bits with full avalanche.
constexpr std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::uint64_t tableWord(int index)
{
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k)
        word |= static_cast<std::uint64_t>(
                    kLockHashTable[static_cast<std::size_t>((index * 8 + k) % 32)])
                << (8 * k);
    return word;
}

constexpr std::array<std::uint64_t, 4> kSalt = {tableWord(0), tableWord(1), tableWord(2),
                                                tableWord(3)};

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

} // namespace

VLFibonacci::~VLFibonacci() = default;

const char* VLFibonacci::getClassName() const
{
    return "VLFibonacci";
}

std::uint64_t VLFibonacci::hash(const std::uint8_t* bytes, std::int32_t length, std::int32_t passes)
{
    if (bytes == nullptr || length < 0)
        length = 0;

    // The length goes in first, so that trailing zero bytes change the result.
    std::uint64_t h =
        mix(kSalt[0] ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(length)));
    std::uint64_t block = 0;
    int filled = 0;
    for (std::int32_t i = 0; i < length; ++i)
    {
        block |= static_cast<std::uint64_t>(bytes[i]) << (8 * filled);
        if (++filled == 8)
        {
            h = mix(h ^ mix(block + kSalt[1]));
            block = 0;
            filled = 0;
        }
    }
    h = mix(h ^ mix(block + kSalt[1] + static_cast<std::uint64_t>(filled)));

    // Each pass depends on the previous one, so the work cannot be shortened or shared
    // between candidate passwords.
    for (std::int32_t pass = 0; pass < passes; ++pass)
        h = mix(h + kSalt[static_cast<std::size_t>(pass) & 3u] +
                kGolden * static_cast<std::uint64_t>(static_cast<std::uint32_t>(pass)));

    return h % kLockHashModulus;
}

} // namespace velmora
