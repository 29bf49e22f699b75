#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLCircularBuffer;
class VLFreqTweaker;

/** The attribute block of VLOpFreqTweaker: the algorithm, 1..12. */
struct VLFreqTweakerAttributes
{
    std::int32_t algorithm = 1;
};

/** Runs one of twelve spectral algorithms (the spectral processor's modes) over one or two
    signals.

    The processor takes 512 new samples per call while the operator runs blocks of at most
    256, so the operator buffers both inputs and the output in byte rings of 2048 samples and
    processes at most one 512-sample hop per block, when both input rings hold one and the
    output ring has room for it. A block the output ring cannot deliver whole is passed
    through dry (output 0 := input 0). After a reset on an active operator each input ring
    holds 1024 samples of silence, which are processed before the first input sample;
    without a reset the first block after activation is dry.

    Levelling: the processor's output is unscaled (hundreds of times the input), so every
    block is scaled so that it ends no louder than the input by a root-mean-square measure:
    with L the input's level (at most 4) and M the block's level, the target gain is
    g = min(L / M, 1), and the block ramps to g from the smaller of the previous block's gain
    and g. The gain therefore drops at once and only ever rises gradually, so no block after
    a reset, an activation, a dry block or silence bursts above the input's level. A silent
    block (M = 0) is left as it is and keeps the gain; a block whose level cannot be measured
    (an input or output that is not a number) is muted.

    Control: the first sample of input 2, times its scale and its bound control value, is the
    processor's control value for the block's hop. Input 1 is the second signal, or in the
    control modes its first sample is the mode's second control.

    One choice parameter, "Algorithm" (values 1..12), the whole 4-byte attribute block
    (little-endian int32; a stored value outside 1..12 is folded by wrap-around). The input
    names depend on the algorithm; the output is "Tweaked Signal".

    The processor and the rings exist only while the operator is active.

    Threads: process on the audio thread (no allocation, no lock); parameters, activation,
    reset and loading on the thread that edits or loads the patch, serialised with rendering
    by the voice. */
class VLOpFreqTweaker
    : public VLOperatorKind<VLOpFreqTweaker, kOpTypeFreqTweaker, VLFreqTweakerAttributes>
{
public:
    /** Stored algorithms older than this version are not read: the default stays. */
    static constexpr std::uint32_t kFirstStoredVersion = versionValue(1, 0, 0);

    using Attributes = VLFreqTweakerAttributes;

    /** 1 parameter: 0 "Algorithm", a choice of the twelve algorithms (values 1..12); 12 choices
        and the integer value -1 for every index; inputs 1 and 2 may be bound. The port names
        follow the algorithm: the kind answers them. */
    static const VLOperatorTable kTable;

    static constexpr std::int32_t kAlgorithmCount = 12;
    /** Bytes of each ring: 2048 samples. */
    static constexpr std::int32_t kRingBytes = 16384;
    /** Highest input level the output is levelled to. */
    static constexpr double kMaxLevel = 4.0;

    /** Three inputs, one output, output gain 1; no processor until activation. The algorithm
        from a stored block of at least 4 bytes when the chunk's version is 1.0.0 or later
        (folded); otherwise algorithm 1 ("Stretched"). */
    explicit VLOpFreqTweaker(VLRenderEngineAttributes* owner,
                             VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** The base copy, the algorithm and the output gain; inactive, with no processor or rings
        of its own until activated. */
    VLOpFreqTweaker(const VLOpFreqTweaker& other);
    VLOpFreqTweaker& operator=(const VLOpFreqTweaker&) = delete;
    ~VLOpFreqTweaker() override;

    /** Resets the processor and empties the rings (when active, then primes each input ring
        with 1024 samples of silence); output gain 1. */
    void reset() override;
    /** Stores the flag and drops the processor and rings; activation makes new ones (rings
        empty, not primed). Allocates: not on the audio thread. */
    void setActive(bool active) override;

    VLSmartPtr<VLString> getPortName(std::int32_t direction, std::int32_t port) const override;

    /** Copies the record's int32 when given, folds the algorithm into 1..12 and selects it on
        the processor while active. */
    void applyAttributes(const void* record) override;
    /** See the class comment; zeros while inactive. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    std::int32_t getAlgorithm() const { return attributes.algorithm; }
    /** The gain the last levelled block ended at. */
    double getOutputGain() const { return outputGain; }

private:
    void dropProcessing();

    std::unique_ptr<VLCircularBuffer> firstInputRing;
    std::unique_ptr<VLCircularBuffer> secondInputRing;
    std::unique_ptr<VLCircularBuffer> outputRing;
    std::unique_ptr<VLFreqTweaker> processor;
    double outputGain = 1.0;
};

} // namespace velmora
