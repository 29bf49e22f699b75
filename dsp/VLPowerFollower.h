#pragma once

#include "dsp/VLDspKind.h"
#include "dsp/VLDspResetOnActivate.h"

#include <cstdint>

namespace velmora
{

/** Scales a signal so that its energy follows a reference signal's, one block late.

    Each block ramps the gain linearly from the current gain towards the target computed from
    the previous block, then takes sqrt(reference energy / signal energy) of this block (the
    signal's energy measured before scaling) as the next target; a silent signal block gives
    a target of 1.0. The target is not limited. Both gains start at 1.0, so the first
    computed gain is reached after two blocks.

    reset and setActive set both gains to 1.0 (setActive does not store the flag).

    Threads: one thread at a time; processBlock runs on the audio thread without allocation
    or locks. */
class VLPowerFollower : public VLDspKind<VLPowerFollower, VLDspResetOnActivate>
{
public:
    static constexpr const char* kClassName = "VLPowerFollower";

    VLPowerFollower();
    /** New id, inactive; both gains copied. */
    VLPowerFollower(const VLPowerFollower& other) = default;

    /** Both gains to 1.0. */
    void reset() override;

    /** Scales n samples of signal in place to follow the power of reference (n samples).
        n of 0 or less does nothing. Audio thread. */
    void processBlock(double* signal, const double* reference, std::int32_t n);

    double getCurrentGain() const { return m_currentGain; }
    double getTargetGain() const { return m_targetGain; }

private:
    double m_currentGain = 1.0;
    double m_targetGain = 1.0;
};

} // namespace velmora
