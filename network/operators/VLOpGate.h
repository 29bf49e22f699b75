#pragma once

#include "network/VLOperatorKind.h"

#include <cstdint>

namespace velmora
{

/** The attribute block of VLOpGate: one little-endian int32, the centre mode
    (VLOpGate::kBalancedAtZero or kBalancedAtHalf). */
struct VLGateAttributes
{
    std::int32_t mode = 1;
};

/** Cross-fades continuously between two signals, frame by frame, under a balance signal.

    Inputs: 0 "Signal A", 1 "Signal B", 2 "A/B Mix Balance". Output: 0 "Gate-mixed Signal".
    Per frame y = g × balance, g being input 2's scale times its bound control value (when one
    is bound), and frac(y) = y - trunc(y) (keeping the sign of y). The mix position m is
    (frac(y) + 1) / 2 in mode 1 ("Balanced at zero": y = 0 mixes evenly, towards +1 all A,
    towards -1 all B) and |frac(y)| in mode 2 ("Balanced at Half": 0.5 mixes evenly, 0 is all
    B); the output is m × A + (1 - m) × B.

    Settings: the 4-byte attribute block holds the mode, an int32 folded into 1..2 with the
    integer wrapIntoRange; a stored mode is taken only from chunks of version 1.3.0 or newer
    (no version record counts as 1.4.0), older ones keep mode 1. The choice parameter
    "Center Mix Pos" selects the mode; input 2 may carry a patch parameter.

    Threads: process on the audio thread (allocation-free, lock-free); setters and loading on
    the thread that edits or loads the patch, never concurrently with process. Notes do not
    reach this kind: isFinished is always true. */
class VLOpGate : public VLOperatorKind<VLOpGate, kOpTypeGate, VLGateAttributes>
{
public:
    /** Stored modes are taken from chunks of this version and newer. */
    static constexpr std::uint32_t kFirstStoredVersion = versionValue(1, 3, 0);

    /** Centre modes. */
    static constexpr std::int32_t kBalancedAtZero = 1;
    static constexpr std::int32_t kBalancedAtHalf = 2;

    using GateAttributes = VLGateAttributes;

    /** 1 parameter: "Center Mix Pos", a choice of "Balanced at zero" (1) and "Balanced at
        Half" (2); no choices (0) elsewhere; getIntValue answers -1; input 2 (the balance) may
        carry a patch parameter. */
    static const VLOperatorTable kTable;

    /** Three inputs, one output; the stored mode (folded) when the "attr" payload holds all
        4 bytes and the chunk's version is at least 1.3.0, otherwise mode 1. */
    explicit VLOpGate(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk = nullptr);

    /** Takes the record's mode folded into 1..2 when a record is given; otherwise nothing. */
    void applyAttributes(const void* record) override;
    /** While the operator is inactive, or handed fewer than three inputs or one output, every
        output it was given is zero. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    std::int32_t getMode() const { return attributes.mode; }
};

} // namespace velmora
