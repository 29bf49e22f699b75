#pragma once

#include <cstdint>

namespace velmora
{

/** Where a processor that takes its input frame by frame (`at(i)`, i = 0, 1, ... in order)
    reads from. Besides a block, a source may compute each frame as it is asked for: a
    generator run inside its reader's loop costs little where the reader is bound by its own
    recursion, and saves the generator's pass over the block. A computing source still
    stores every frame it gives in its own block, so the block reads afterwards exactly as if
    it had been rendered first, and frames() hands that block to a reader that reads a frame
    again after taking it. */

/** Frames read from a block. */
struct VLBlockSource
{
    const double* in;

    double at(std::int32_t i) const { return in[i]; }
    /** The block that holds the frames given. */
    const double* frames() const { return in; }
};

/** The frames of another source times one gain, stored in `out` as they are given: the same
    products as a gain applied to the other source's whole block. The other source gives its
    frames by next(), which does not store them: a caller that needs its block walks a copy
    of it taken before (the same frames). The other source is held by value, so that a
    reader's copy of the whole keeps it in registers. */
template <class Inner> struct VLScaledSource
{
    Inner inner;
    double gain;
    double* out;

    double at(std::int32_t i)
    {
        const double value = gain * inner.next();
        out[i] = value;
        return value;
    }

    /** The block that holds the frames given. */
    const double* frames() const { return out; }

    /** Takes frames 0..n-1, for a reader that ends up not reading them. */
    void walk(std::int32_t n)
    {
        for (std::int32_t i = 0; i < n; ++i)
            at(i);
    }
};

} // namespace velmora
