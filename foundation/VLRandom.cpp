/*
 * Produces pseudo-random numbers from a 48-bit linear congruential generator. Each draw goes
 * through advance, which steps the state and yields 32 bits; the other methods shape those bits
 * into signs, ranges, weighted choices or bytes. The same seed and the same calls therefore repeat
 * the same results, and an extra draw shifts all that follow.
 */
#include "foundation/VLRandom.h"

#include "foundation/VLTime.h"

namespace velmora
{

namespace
{

// The multiplier and increment are those of the drand48 family, with arithmetic modulo 2^48.
constexpr std::uint64_t multiplier = 0x5DEECE66Dull;
constexpr std::uint64_t increment = 11;
constexpr std::uint64_t stateMask = 0xFFFFFFFFFFFFull;

} // namespace

VLRandom::VLRandom()
{
    VLTime::getInstance();
    state = clockNanoseconds();
}

VLRandom::~VLRandom() = default;

const char* VLRandom::getClassName() const
{
    return "VLRandom";
}

void VLRandom::setSeed(std::int64_t seed)
{
    state = seed;
}

std::int64_t VLRandom::getSeed() const
{
    // After a draw this is the current state, not the original seed; passing it to setSeed resumes
    // the sequence from that point.
    return state;
}

bool VLRandom::nextBit()
{
    return (next() & 1u) != 0;
}

int VLRandom::nextSign()
{
    return nextBit() ? -1 : 1;
}

bool VLRandom::chance(double p)
{
    if (p >= 1.0)
        return true;
    if (p > 0.0)
    {
        // With p = 0.25 the answer is true once d reaches 0.75. Certain and impossible cases
        // returned or skipped past without using a draw.
        const double d = nextDouble(VLFRange(0.0, 1.0));
        return p >= 1.0 - d;
    }
    return false;
}

std::uint32_t VLRandom::next()
{
    return advance();
}

int VLRandom::nextSevenBits()
{
    return static_cast<int>(next() & 0x7Fu);
}

std::int32_t VLRandom::nextInt(const VLIRange& range)
{
    const std::int64_t width = range.getWidth();
    const auto minimum = static_cast<std::uint32_t>(range.getMinimum());
    // A width below 1 leaves a single value and does not advance the sequence.
    if (width < 1)
        return static_cast<std::int32_t>(minimum);
    const std::uint64_t r = advance();
    // width + 1 taken unsigned: at the largest width it is 2^63, not an overflow.
    const std::uint64_t offset = r % (static_cast<std::uint64_t>(width) + 1u);
    // Unsigned addition wraps, so negative minimums work: -3 with offset 5 gives 2.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) + minimum);
}

std::uint32_t VLRandom::advance()
{
    const std::uint64_t stepped =
        (static_cast<std::uint64_t>(state) * multiplier + increment) & stateMask;
    state = static_cast<std::int64_t>(stepped);
    // Drops the low 16 bits, which repeat with the shortest periods; the lowest one merely
    // alternates.
    return static_cast<std::uint32_t>(stepped >> 16);
}

double VLRandom::nextDouble(const VLFRange& range)
{
    const double r = static_cast<double>(advance() & 0x7FFFFFFFu);
    return (r * range.getWidth()) * scale + range.getMinimum();
}

std::int32_t VLRandom::weightedIndex(const VLVector<double>* weights)
{
    if (weights == nullptr || weights->size() <= 0)
        return -1;
    const std::int32_t count = weights->size();
    const double* items = weights->begin();

    double sum = 0.0;
    for (std::int32_t i = 0; i < count; ++i)
        sum += items[i];

    // For weights 1 and 3 the sum is 4: b = 0.5 picks index 0, while b = 2.5 exceeds the running
    // total 1 and falls through to index 1.
    const double b = nextDouble(VLFRange(0.0, sum));
    double total = 0.0;
    // Normally the running total reaches sum at the last index; a weight that is not a number
    // keeps both comparisons false, so the walk is bounded by the last index explicitly.
    for (std::int32_t i = 0; i < count - 1; ++i)
    {
        total += items[i];
        if (b <= total || total >= sum)
            return i;
    }
    return count - 1;
}

void VLRandom::flipRandomBit(unsigned char* bytes, std::int32_t count)
{
    if (bytes == nullptr || count <= 0)
        return;
    const std::int32_t position = nextInt(VLIRange(0, count - 1));
    const std::int32_t bit = nextInt(VLIRange(0, 7));
    // The XOR changes exactly one bit: with bit 3, 0x0A becomes 0x02.
    bytes[position] = static_cast<unsigned char>(bytes[position] ^ (1u << bit));
}

void VLRandom::fillRandomBytes(unsigned char* bytes, std::uint32_t count)
{
    if (bytes == nullptr)
        return;
    // Uses one draw per byte, and each value lies between 0 and 127.
    for (std::uint32_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(nextSevenBits());
}

VLSmartPtr<VLRandom> VLRandom::getInstance()
{
    static const VLSmartPtr<VLRandom> holder(new VLRandom());
    return holder;
}

} // namespace velmora
