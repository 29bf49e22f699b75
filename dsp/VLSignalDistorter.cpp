/*
 * Shapes samples by table lookup, with activation filling the table from a power or breakpoint
 * curve. The audio calls read only that table, so points inserted while active stay unheard until
 * setActive(true) renders the curve again. Deactivating drops the table but keeps the curve,
 * whereas clearCurve discards both.
 */
#include "dsp/VLSignalDistorter.h"

#include <cmath>

namespace velmora
{

namespace
{
constexpr double kTableStep = 0.000244140625; // 1 / 4096
} // namespace

VLSignalDistorter::VLSignalDistorter(std::int32_t type, double exponent)
    : m_type(type), m_exponent(exponent), m_curve(new VLBreakPointEnv())
{
}

VLSignalDistorter::VLSignalDistorter(const VLSignalDistorter& other)
    : VLObjectIdentity(other), m_type(other.m_type), m_exponent(other.m_exponent),
      m_curve(new VLBreakPointEnv())
{
}

VLSignalDistorter::~VLSignalDistorter()
{
    m_table.reset();
    m_curve->resetPoints();
}

void VLSignalDistorter::reset() {}

void VLSignalDistorter::setActive(bool active)
{
    VLDspBase::setActive(active);
    if (active)
        buildTable();
    else
        m_table.reset();
}

void VLSignalDistorter::buildTable()
{
    if (m_type != kPowerCurve && m_type != kBreakpointCurve)
        return;
    // Repeated activation refills the existing array instead of allocating another.
    if (m_table == nullptr)
        m_table.reset(new double[kTableSize]);
    if (m_type == kPowerCurve)
    {
        // The last entry is (4095 / 4096)^exponent, so exponent 1 peaks at 0.99951171875 after
        // process rescales it.
        for (std::int32_t i = 0; i < kTableSize; ++i)
            m_table[i] = std::pow(static_cast<double>(i) * kTableStep, m_exponent);
    }
    else
    {
        m_curve->render(m_table.get(), kTableSize);
    }
}

void VLSignalDistorter::process(double* out, const double* in, std::int32_t n, double g0, double g1)
{
    if (out == nullptr || in == nullptr || n <= 0)
        return;
    const double* table = m_table.get();
    if (table == nullptr)
    {
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = 0.0;
        return;
    }
    const double step = (g1 - g0) / static_cast<double>(n);
    double g = g0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        // With exponent 1, g * in = 0.5 gives index 3072, entry 0.75 and output 0.5.
        out[i] = table[tableIndex((g * in[i] + 1.0) * 0.5 * 4096.0)] * 2.0 - 1.0;
        // The last sample uses g1 - step, so a following block that starts at g1 continues the
        // ramp evenly.
        g += step;
    }
}

void VLSignalDistorter::insertBreakpoint(double x, double y)
{
    if (m_type == kBreakpointCurve)
        m_curve->insertPoint(x, y);
}

std::int32_t VLSignalDistorter::getBreakpointCount() const
{
    return m_type == kBreakpointCurve ? m_curve->getPointCount() : 0;
}

bool VLSignalDistorter::getBreakpoint(std::int32_t i, double& x, double& y) const
{
    return m_curve->getPoint(i, x, y);
}

void VLSignalDistorter::clearCurve()
{
    m_table.reset();
    m_curve->resetPoints();
}

double VLSignalDistorter::lookup(double x) const
{
    const double* table = m_table.get();
    if (table == nullptr)
        return 0.0;
    // Negative x mirrors here, -0.5 reading entry 2048, whereas process clamps negative indices to
    // 0.
    return table[tableIndex(std::fabs(x * 4096.0))];
}

} // namespace velmora
