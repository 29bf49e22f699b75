/*
 * Runs a one-pole recursion over each block on a local copy of the state, stored back once after
 * the loop.
 */
#include "dsp/VLSignalSmoother.h"

#include "dsp/VLSubnormal.h"

#include <cmath>

namespace velmora
{

VLSignalSmoother::VLSignalSmoother() = default;

void VLSignalSmoother::reset()
{
    m_state = 0.0;
}

void VLSignalSmoother::process(double* out, const double* in, std::int32_t n)
{
    if (out == nullptr || in == nullptr || n <= 0)
        return;
    double y = m_state;
    const double k = m_coefficient;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // From state 0 with k = 0.5, inputs of 1 give 0.5, 0.75, 0.875.
        y = y + (in[i] - y) * k;
        out[i] = y;
    }
    m_state = flushSubnormal(y);
}

void VLSignalSmoother::processInPlace(double* buffer, std::int32_t n)
{
    process(buffer, buffer, n);
}

void VLSignalSmoother::setCoefficient(double k)
{
    // A NaN coefficient would stick in the fed-back state.
    if (!std::isnan(k))
        m_coefficient = k;
}

} // namespace velmora
