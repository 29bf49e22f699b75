#pragma once

#include "foundation/VLRange.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLVector.h"

#include <cstdint>

namespace velmora
{

/** The process-wide random-number generator: a 48-bit linear congruential generator
    (state := state × 0x5DEECE66D + 11 modulo 2^48, draws are the state's upper 32 bits) with
    operations for integer and real ranges, coin tosses, weighted choices and random bytes.

    The generator seeds itself from the clock, so every run draws differently; callers that
    need a repeatable sequence set the seed.

    Threads: not synchronised. The singleton is drawn from by the noise generators on the audio
    thread; every draw is allocation-free and lock-free. getInstance may be called from any
    thread, and first calls may race safely. The class is final so that calls through a
    VLRandom pointer are not dispatched at run time. */
class VLRandom final
{
public:
    /** Makes sure the clock exists, then seeds with clockNanoseconds. */
    VLRandom();
    virtual ~VLRandom();

    VLRandom(const VLRandom&) = delete;
    VLRandom& operator=(const VLRandom&) = delete;

    /** "VLRandom". */
    virtual const char* getClassName() const;

    /** state := seed. */
    virtual void setSeed(std::int64_t seed);

    /** The state. */
    virtual std::int64_t getSeed() const;

    /** The lowest bit of next. */
    virtual bool nextBit();

    /** -1 when nextBit gives true, else +1. */
    virtual int nextSign();

    /** True with probability p: always for p >= 1 and never for p <= 0 or NaN (neither
        draws); otherwise one draw d over [0, 1] and true when p >= 1 - d. */
    virtual bool chance(double p);

    /** Same as advance. */
    virtual std::uint32_t next();

    /** next with all but the low 7 bits cleared: 0..127. */
    virtual int nextSevenBits();

    /** A value in minimum..minimum + width inclusive: the draw modulo (width + 1) plus the
        minimum, in 32 bits. A width below 1 answers the minimum's low 32 bits without drawing. */
    virtual std::int32_t nextInt(const VLIRange& range);

    /** Steps the generator and answers the new state shifted right by 16 (0..2^32-1). */
    virtual std::uint32_t advance();

    /** (r × width) × (1/2147483647) + minimum with r the draw's low 31 bits: a value in
        [minimum, minimum + width], both ends included. */
    virtual double nextDouble(const VLFRange& range);

    /** An index chosen with probability proportional to its weight; -1 for a null or empty
        vector (no draw). All-zero weights give 0. Weights that are negative or not numbers
        never make the walk run past the last index. */
    virtual std::int32_t weightedIndex(const VLVector<double>* weights);

    /** Inverts one random bit of one random byte of bytes[0..count-1]; nothing for count <= 0
        or null bytes. */
    virtual void flipRandomBit(unsigned char* bytes, std::int32_t count);

    /** Sets each of the count bytes, in order, to nextSevenBits (so never above 127). */
    virtual void fillRandomBytes(unsigned char* bytes, std::uint32_t count);

    /** The process-wide generator, created on the first call. Never replaced. */
    static VLSmartPtr<VLRandom> getInstance();

    /** 1/2147483647: the double with bit pattern 0x3E00000000200000. */
    static constexpr double scale = 1.0 / 2147483647.0;

private:
    std::int64_t state = 0;
};

} // namespace velmora
