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

bool VLDcFilter::runsBesideOther(const double* buffer, const VLDcFilter& other,
                                 const double* otherBuffer, std::int32_t n) const
{
    return &other != this && buffer != otherBuffer && buffer != nullptr &&
           otherBuffer != nullptr && n > 0 && !passesUnchanged(buffer, n) &&
           !other.passesUnchanged(otherBuffer, n);
}

void VLDcFilter::processPair(double* buffer, VLDcFilter& other, double* otherBuffer, std::int32_t n)
{
    if (processPairWith(buffer, other, otherBuffer, n, [](std::int32_t, double, double) {}))
        return;
    // One after the other: the same filter or buffer, or a side that passes its block
    // unchanged (process leaves that one alone).
    process(buffer, n);
    other.process(otherBuffer, n);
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
