#include "dsp/VLDcFilter.h"

#include "dsp/VLSubnormal.h"

#include <cmath>
#include <cstring>

namespace velmora
{

VLDcFilter::VLDcFilter() : m_pole(static_cast<double>(0.995f)) {}

void VLDcFilter::reset()
{
    setActive(true);
}

void VLDcFilter::setActive(bool)
{
    m_lastOutput = 0.0;
    m_lastInput = 0.0;
    m_currentInput = 0.0;
}

namespace
{
std::uint64_t bitsOf(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
} // namespace

bool VLDcFilter::hasClearedState() const
{
    // (+0 - +0 + +0) x R is +0, so the state stays +0; -0 samples would come out +0, hence
    // the test on the bits.
    return (bitsOf(m_lastInput) | bitsOf(m_lastOutput) | bitsOf(m_currentInput)) == 0;
}

bool VLDcFilter::passesUnchanged(const double* buffer, std::int32_t n) const
{
    // The state is looked at first: a sounding part never scans.
    if (!hasClearedState())
        return false;
    std::uint64_t bits = 0;
    for (std::int32_t i = 0; i < n; ++i)
        bits |= bitsOf(buffer[i]);
    return bits == 0;
}

void VLDcFilter::process(double* buffer, std::int32_t n)
{
    if (buffer == nullptr || n <= 0 || passesUnchanged(buffer, n))
        return;
    double x1 = m_lastInput;
    double y1 = m_lastOutput;
    // A local copy: the stores into buffer would otherwise make the compiler read the member
    // again in every iteration.
    const double pole = m_pole;
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double x = buffer[i];
        const double y = (x - x1 + y1) * pole;
        buffer[i] = y;
        x1 = x;
        y1 = y;
    }
    finishBlock(x1, y1);
}

void VLDcFilter::processPair(double* buffer, VLDcFilter& other, double* otherBuffer, std::int32_t n)
{
    if (&other == this || buffer == otherBuffer || buffer == nullptr || otherBuffer == nullptr)
    {
        process(buffer, n);
        other.process(otherBuffer, n);
        return;
    }
    if (n <= 0)
        return;
    const bool idle = passesUnchanged(buffer, n);
    const bool otherIdle = other.passesUnchanged(otherBuffer, n);
    if (idle || otherIdle)
    {
        if (!idle)
            process(buffer, n);
        if (!otherIdle)
            other.process(otherBuffer, n);
        return;
    }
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
        x1 = x;
        y1 = y;
        u1 = u;
        v1 = v;
    }
    finishBlock(x1, y1);
    other.finishBlock(u1, v1);
}

void VLDcFilter::finishBlock(double x1, double y1)
{
    m_currentInput = x1;
    m_lastInput = x1;
    m_lastOutput = flushSubnormal(y1);
    // An infinite state would stay infinite for ever (the finite input difference never
    // cancels it), so it is cleared like NaN.
    if (!std::isfinite(m_lastOutput))
        setActive(true);
}

void VLDcFilter::setCoefficient(double pole)
{
    if (!std::isnan(pole))
        m_pole = pole;
}

} // namespace velmora
