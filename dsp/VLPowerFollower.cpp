/*
 * Steers a signal's level towards a reference by measuring both energies in the same loop that
 * applies the gain ramp.
 */
#include "dsp/VLPowerFollower.h"

#include <cmath>

namespace velmora
{

VLPowerFollower::VLPowerFollower() = default;

void VLPowerFollower::reset()
{
    m_currentGain = 1.0;
    m_targetGain = 1.0;
}

void VLPowerFollower::processBlock(double* signal, const double* reference, std::int32_t n)
{
    if (signal == nullptr || reference == nullptr || n <= 0)
        return;
    double gain = m_currentGain;
    const double step = (m_targetGain - m_currentGain) / static_cast<double>(n);
    double referenceEnergy = 0.0;
    double signalEnergy = 0.0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        referenceEnergy += reference[i] * reference[i];
        // Reads the sample before the gain changes it; otherwise the ratio would include the gain
        // already applied.
        signalEnergy += signal[i] * signal[i];
        signal[i] *= gain;
        gain += step;
    }
    // Stores the exact target, so ramp rounding does not build up across blocks.
    m_currentGain = m_targetGain;
    m_targetGain = signalEnergy == 0.0 ? 1.0 : std::sqrt(referenceEnergy / signalEnergy);
}

} // namespace velmora
