#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLDelayLine;

/** The attribute block of VLOpDelay: the post-delay scalar and the maximum delay in seconds. */
struct VLDelayAttributes
{
    double postDelayScalar = 0.75;
    double maximumDelay = 0.25;
};

/** Delays a signal (input 0 "Input Signal") by a fraction of a maximum delay time and scales
    the delayed signal (output 0 "Output Signal").

    The fraction is read once per block from the first sample of input 1 "Duration Ratio",
    clamped to [0, 1] (NaN 0) and, when a control value is bound to input 1, multiplied by its
    current value and clamped again; the input scale of input 1 is not applied. A new fraction
    moves the delay by a 256-sample crossfade; a fraction that stays the same never restarts it.

    Attribute block (16 bytes, the "attr" payload, little-endian): bytes 0-7 the post-delay
    scalar (double, default 0.75, folded into [0.001, 0.99]: the range {0.0010000000474974513,
    width 0.9890000094892457}, which ends at the single-precision 0.99), bytes 8-15 the maximum
   delay in seconds (double, default 0.25, folded into [0, 5]). A payload shorter than 16 bytes
   leaves the defaults.

    The delay line is allocated once, at construction, for 5 seconds at the engine rate of that
    moment. Its usable length (the capacity) is the maximum delay in samples, rounded up and
    never more than the allocation, also when the engine rate has risen since. Every capacity
    change (a new maximum delay, activation) resets the line and sets the last fraction again,
    so the delay always matches the fraction in use; while active the delay memory is cleared
    as well. reset clears the memory and sets the last fraction again too.

    Parameters: 0 "Post Delay Scalar" (real, the range above), 1 "Max Delay
    (sec)" (real, {0, 5}, hint 0.0); values outside the half-open range are refused with 17.

    Threads: process on the audio thread (no allocation, no lock); setters, activation and
    reset on the editing thread, serialised with rendering by the voice. An inactive operator
    writes zeros. */
class VLOpDelay : public VLOperatorKind<VLOpDelay, kOpTypeDelay, VLDelayAttributes>
{
public:
    using Attributes = VLDelayAttributes;

    /** 0 "Post Delay Scalar", 1 "Max Delay (sec)" (hint 0.0), both real; {-1, 0} as the
        integer range and 0 choices for every index; input 1 may be bound. */
    static const VLOperatorTable kTable;

    /** Longest maximum delay in seconds, and the length the line is allocated for. */
    static constexpr double kLongestDelay = 5.0;

    /** With a chunk: base loading, then the first 16 bytes of "attr" when it holds at least 16. */
    explicit VLOpDelay(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** Copies the base part, the block, the last fraction and the capacity; the copy owns a
        copy of the delay line. */
    VLOpDelay(const VLOpDelay& other);
    ~VLOpDelay() override;

    /** Resets the line and sets the last fraction again. */
    void reset() override;
    /** Sets the capacity again with the flag (activating clears the delay memory), then
        resets the line and sets the last fraction again. */
    void setActive(bool active) override;

    /** Copies 16 bytes when a record is given, folds both fields and sizes the line for the
        maximum delay (see the class comment). */
    void applyAttributes(const void* record) override;
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** The usable length of the line in samples. */
    std::int32_t getCapacity() const { return capacity; }
    /** The fraction set on the line by the last block (1.0 before the first). */
    double getLastRatio() const { return lastRatio; }
    const VLDelayLine& getDelayLine() const { return *line; }

private:
    /** Sets the capacity with the clear flag, resets the line and sets the last fraction. */
    void sizeLine(bool clear);

    std::unique_ptr<VLDelayLine> line;
    double lastRatio = 1.0;
    std::int32_t capacity = 0;
};

} // namespace velmora
