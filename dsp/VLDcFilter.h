#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>

namespace velmora
{

/** The one-pole DC blocker that the render engine applies to each part's output:
    y = (x - x1 + y1) * R, with the pole R multiplying the input difference as well as the
    feedback. Default R is 0.995 in single precision (0.9950000047683716).

    A block that ends with a NaN or infinite state clears the state, so the next block starts
    clean.
    At the end of every block a state that has decayed into the subnormal range is flushed
    to zero, so long silences never run at subnormal speed; values of normal magnitude are
    never touched.

    setActive clears the state and does not store the flag; reset does the same.

    A block of exact zeros (+0.0) met with a cleared state (+0.0) would give exact zeros and
    leave the state as it was, so it is left alone: a silent part costs one scan per block.

    Threads: one thread at a time; process runs on the audio thread without allocation or
    locks. */
class VLDcFilter : public VLDspKind<VLDcFilter>
{
public:
    static constexpr const char* kClassName = "VLDcFilter";

    VLDcFilter();
    /** New id, inactive; pole and state copied. */
    VLDcFilter(const VLDcFilter& other) = default;

    /** setActive (true): clears the state. */
    void reset() override;
    /** Clears the state (last input, last output, current input); the flag is not stored. */
    void setActive(bool active) override;

    /** Filters n samples in place; n of 0 or less does nothing. Audio thread. */
    virtual void process(double* buffer, std::int32_t n);
    /** Filters this filter's buffer and other's buffer, n samples each, in place: the same
        result as process on each, but the two recursions run side by side, so that each
        one's latency hides the other's. The buffers must not overlap unless they are the same
        buffer; the same filter or the same buffer falls back to one after the other. Audio
        thread. */
    void processPair(double* buffer, VLDcFilter& other, double* otherBuffer, std::int32_t n);
    /** processPair's side-by-side loop, handing each frame's two outputs to
        sink(i, y, v) as they are made, so that work on them rides in the time the recursions
        leave free. Runs, and returns true, only where processPair would run the two side by
        side (distinct filters and buffers, n above 0, neither passing its block unchanged);
        otherwise does nothing and returns false. Audio thread. */
    template <typename Sink>
    bool processPairWith(double* buffer, VLDcFilter& other, double* otherBuffer, std::int32_t n,
                         Sink&& sink);
    /** Stores the pole R; NaN is ignored. */
    virtual void setCoefficient(double pole);

    double getCoefficient() const { return m_pole; }
    /** The last output (the feedback state). */
    double getLastOutput() const { return m_lastOutput; }
    double getLastInput() const { return m_lastInput; }
    /** Whether the state is all +0, where a block of +0 samples passes unchanged and leaves
        the state as it was. */
    bool hasClearedState() const;

    /** Stores the state a block left (its last input x1 and last output y1) as process does
        at the end of a block: a subnormal output flushed to 0, a state that is not finite
        cleared. For loops that run the recursion themselves (VLMonoTail). */
    void finishBlock(double x1, double y1);

private:
    /** Whether filtering these n samples would change neither them nor the state. */
    bool passesUnchanged(const double* buffer, std::int32_t n) const;

    bool runsBesideOther(const double* buffer, const VLDcFilter& other, const double* otherBuffer,
                         std::int32_t n) const;

    double m_lastOutput = 0.0;
    double m_lastInput = 0.0;
    double m_currentInput = 0.0;
    double m_pole;
};

template <typename Sink>
bool VLDcFilter::processPairWith(double* buffer, VLDcFilter& other, double* otherBuffer,
                                 std::int32_t n, Sink&& sink)
{
    if (!runsBesideOther(buffer, other, otherBuffer, n))
        return false;
    double x1 = m_lastInput, y1 = m_lastOutput;
    double u1 = other.m_lastInput, v1 = other.m_lastOutput;
    const double pole = m_pole;
    const double otherPole = other.m_pole;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double x = buffer[i];
        const double u = otherBuffer[i];
        const double y = (x - x1 + y1) * pole;
        const double v = (u - u1 + v1) * otherPole;
        buffer[i] = y;
        otherBuffer[i] = v;
        sink(i, y, v);
        x1 = x;
        y1 = y;
        u1 = u;
        v1 = v;
    }
    finishBlock(x1, y1);
    other.finishBlock(u1, v1);
    return true;
}

} // namespace velmora
