#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLSignalSmoother;

/** The attribute block of VLOpSmoother: one little-endian int32, the centring
    (VLOpSmoother::kCenterAtZero or kCenterAtHalf). */
struct VLSmootherAttributes
{
    std::int32_t centring = 2;
};

/** A one-pole low-pass smoother whose amount comes from a control input once per block.

    Ports: input 0 "Input Signal" (audio), input 1 "Smoothing Factor" (control, may be bound
    to a patch parameter), output 0 "Smoother Signal". Per block the smoothing amount s is the
    first sample of input 1 times its scale and its bound control value; with the centring
    "Center at zero" a bipolar -1..1 is first mapped onto 0..1. s is limited to 0..0.9999
    (single precision; NaN counts as 0) and the smoother's coefficient becomes (1 - s)^5: an
    amount of 0 passes the input through, amounts near 1 barely move the output.

    One choice parameter, the centring: 1 "Center at zero" or 2 "Center at Half" (default),
    the whole 4-byte attribute block (little-endian int32; a stored value outside 1..2 is
    folded by wrap-around).

    The smoother primitive exists only while the operator is active; its state starts at 0
    on activation and reset and carries from block to block.

    Threads: process on the audio thread (no allocation, no lock); parameters, activation,
    reset and loading on the thread that edits or loads the patch, serialised with rendering
    by the voice. */
class VLOpSmoother : public VLOperatorKind<VLOpSmoother, kOpTypeSmoother, VLSmootherAttributes>
{
public:
    /** Stored centrings older than this version are not read: the default stays. */
    static constexpr std::uint32_t kFirstStoredVersion = versionValue(1, 3, 0);

    using Attributes = VLSmootherAttributes;

    /** 1 parameter: "Center Smooth Pos", a choice of "Center at zero" (1) and "Center at Half"
        (2); no choices (0) elsewhere; getIntValue answers -1; input 1 may carry a patch
        parameter. */
    static const VLOperatorTable kTable;

    static constexpr std::int32_t kCenterAtZero = 1;
    static constexpr std::int32_t kCenterAtHalf = 2;
    /** Highest smoothing amount: 0.9999 in single precision. */
    static constexpr double kMaxAmount = static_cast<double>(0.9999f);

    /** Two inputs, one output; no smoother until activation. The centring from a stored
        block of at least 4 bytes when the chunk's version is 1.3.0 or later (folded);
        otherwise the default 2. */
    explicit VLOpSmoother(VLRenderEngineAttributes* owner,
                          VLSmartPtr<VLRiffPacker> chunk = nullptr);
    /** The base copy and the centring; inactive, no smoother of its own until activated. */
    VLOpSmoother(const VLOpSmoother& other);
    VLOpSmoother& operator=(const VLOpSmoother&) = delete;
    ~VLOpSmoother() override;

    /** Smoother state to 0, when active. */
    void reset() override;
    /** Stores the flag; activation makes a new smoother (coefficient 0.5, state 0),
        deactivation deletes it. */
    void setActive(bool active) override;

    /** Nothing without a record; otherwise the centring := the record's int32, folded into
        1..2. */
    void applyAttributes(const void* record) override;
    /** Output 0 := input 0 smoothed with the block's amount; zeros while inactive. Audio
        thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    std::int32_t getCentring() const { return attributes.centring; }

    /** The smoother's coefficient for a smoothing control value c (already scaled):
        (1 - s)^5 with s as the class comment describes. */
    static double coefficientFor(double control, std::int32_t centring);

private:
    std::unique_ptr<VLSignalSmoother> smoother;
};

} // namespace velmora
