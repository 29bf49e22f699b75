#include "dsp/VLSurroundMixer.h"

#include "dsp/VLVectorClones.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLSaturate.h"
#include "foundation/VLSmartPtr.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora
{

namespace
{
constexpr double kPanExponent = 0.5;
bool isSilent(const double* input, std::int32_t n)
{
    std::uint64_t bits = 0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        std::uint64_t word;
        std::memcpy(&word, input + i, sizeof(word));
        bits |= word << 1; // the sign bit shifted out: +0 and -0 both give 0
    }
    return bits == 0;
}

// Every entry finite and not below +0 (no -0 either): then pan x (+-0) is a zero whose sign
// is the zero's.
bool isNonNegativeCurve(const VLSignalDistorter& curve)
{
    const double* table = curve.getTable();
    if (table == nullptr)
        return false;
    for (std::int32_t i = 0; i < VLSignalDistorter::kTableSize; ++i)
        if (!std::isfinite(table[i]) || std::signbit(table[i]))
            return false;
    return true;
}

std::unique_ptr<VLSignalDistorter> makePanCurve()
{
    std::unique_ptr<VLSignalDistorter> curve(
        new VLSignalDistorter(VLSignalDistorter::kPowerCurve, kPanExponent));
    curve->setActive(true);
    return curve;
}
} // namespace

VLSurroundMixer* VLSurroundMixer::getInstance()
{
    // The holder is released at process exit, destroying the mixer.
    static const VLSmartPtr<VLSurroundMixer> holder(new VLSurroundMixer());
    return holder.get();
}

VLSurroundMixer::VLSurroundMixer()
    : m_panCurve(makePanCurve()), m_panCurveNonNegative(isNonNegativeCurve(*m_panCurve))
{
}

VLSurroundMixer::VLSurroundMixer(const VLSurroundMixer& other)
    : VLObjectIdentity(other), m_panCurve(makePanCurve()),
      m_panCurveNonNegative(isNonNegativeCurve(*m_panCurve))
{
}

VLSurroundMixer::~VLSurroundMixer() = default;

void VLSurroundMixer::reset() {}

void VLSurroundMixer::setActive(bool active)
{
    VLDspBase::setActive(active);
    m_panCurve->setActive(active);
}

void VLSurroundMixer::mix(double* const* channels, std::int32_t channelCount, const double* input,
                          std::int32_t n, const double* position, double positionScale0,
                          double positionScale1, const double* secondPosition, double gain0,
                          double gain1)
{
    if (channels == nullptr || input == nullptr || n <= 0 || channelCount <= 0)
        return;
    if (channelCount == 1)
    {
        vecAddScaledRamp(n, channels[0], input, gain0, gain1);
        return;
    }
    if (position == nullptr)
        return;
    if (channelCount == 2)
    {
        mixPair(channels[0], channels[1], input, n, position, positionScale0, positionScale1, gain0,
                gain1);
        return;
    }
    const std::int32_t count = channelCount - channelCount % 2;
    if (secondPosition != nullptr && secondPosition[0] == 1.0)
    {
        mixPair(channels[count - 2], channels[count - 1], input, n, position, 1.0, 1.0, gain0,
                gain1);
        return;
    }
    mixPairs(channels, count / 2, input, n, position, positionScale0, positionScale1,
             secondPosition, gain0, gain1);
}

QV_VECTOR_CLONES void VLSurroundMixer::mixIntoSums(double* const* channels,
                                                   std::int32_t channelCount, const double* input,
                                                   std::int32_t n, const double* position,
                                                   double positionScale0, double positionScale1,
                                                   const double* secondPosition, double gain0,
                                                   double gain1)
{
    if (channels != nullptr && addsNothingToSums(channelCount, input, n, position, gain0, gain1))
        return;
    mix(channels, channelCount, input, n, position, positionScale0, positionScale1, secondPosition,
        gain0, gain1);
}

QV_VECTOR_CLONES bool VLSurroundMixer::addsNothingToSums(std::int32_t channelCount,
                                                         const double* input, std::int32_t n,
                                                         const double* position, double gain0,
                                                         double gain1, const double* zeros) const
{
    // Gains this far inside the range keep every step of the ramp finite.
    constexpr double kFiniteRampLimit = 1e300;
    const bool finiteGains =
        std::fabs(gain0) <= kFiniteRampLimit && std::fabs(gain1) <= kFiniteRampLimit;
    // One channel adds input x g; two add P x input x g, a zero of the input's sign when P is
    // finite and not negative (or nothing at all without a position or a table).
    const bool zeroProducts =
        channelCount == 1 || (channelCount == 2 && (m_panCurveNonNegative || position == nullptr));
    return input != nullptr && n > 0 && finiteGains && zeroProducts &&
           (input == zeros || isSilent(input, n));
}

namespace
{
// P(x) read straight from the table.
inline double pan(const double* table, double x)
{
    return table[VLSignalDistorter::tableIndex(std::fabs(x * 4096.0))];
}
} // namespace

QV_VECTOR_CLONES void VLSurroundMixer::mixPair(double* left, double* right, const double* input,
                                               std::int32_t n, const double* position,
                                               double positionScale0, double positionScale1,
                                               double gain0, double gain1) const
{
    const double* table = m_panCurve->getTable();
    if (table == nullptr)
        return; // no pan table: nothing to add
    const double size = static_cast<double>(n);
    const double gainStep = (gain1 - gain0) / size;
    const double scaleStep = (positionScale1 - positionScale0) / size;
    double g = gain0;
    double s = positionScale0;
    if (m_panCurveNonNegative && isSilent(input, n))
    {
        // A silent input (an unconnected group reads zeros): pan x 0 x g is a zero of the
        // sign of 0 x g (or NaN when g is not finite) whatever the pan, so the table need not
        // be read; adding it keeps the exact result, signed zeros included.
        if (gainStep == 0.0 && n > 0)
        {
            // A steady gain: g + 0 is g from the second frame on (a -0 gain turns +0 after
            // the first), and a loop without the running sum vectorises.
            const double v = input[0] * g;
            left[0] += v;
            right[0] += v;
            const double steady = g + gainStep;
            for (std::int32_t i = 1; i < n; ++i)
            {
                const double w = input[i] * steady;
                left[i] += w;
                right[i] += w;
            }
            return;
        }
        for (std::int32_t i = 0; i < n; ++i)
        {
            const double v = input[i] * g;
            left[i] += v;
            right[i] += v;
            g += gainStep;
        }
        return;
    }
    for (std::int32_t i = 0; i < n; ++i)
    {
        const double x = s * position[i];
        left[i] += pan(table, 1.0 - x) * input[i] * g;
        right[i] += pan(table, x) * input[i] * g;
        g += gainStep;
        s += scaleStep;
    }
}

void VLSurroundMixer::mixPairs(double* const* channels, std::int32_t pairs, const double* input,
                               std::int32_t n, const double* position, double positionScale0,
                               double positionScale1, const double* secondPosition, double gain0,
                               double gain1) const
{
    if (pairs < 2)
    {
        // A single pair has nowhere to move front to back.
        mixPair(channels[0], channels[1], input, n, position, positionScale0, positionScale1, gain0,
                gain1);
        return;
    }
    const double* table = m_panCurve->getTable();
    if (table == nullptr)
        return;
    // Pairs sit at 0, 1 / (pairs - 1), ..., 1 along the second position, so the spacing is
    // finite for every pair count.
    const double intervals = static_cast<double>(pairs - 1);
    const double size = static_cast<double>(n);
    const double gainStep = (gain1 - gain0) / size;
    const double scaleStep = (positionScale1 - positionScale0) / size;
    double g = gain0;
    double s = positionScale0;
    for (std::int32_t i = 0; i < n; ++i)
    {
        double depth = secondPosition != nullptr ? secondPosition[i] : 0.0;
        if (!(depth > 0.0))
            depth = 0.0; // also NaN
        else if (depth > 1.0)
            depth = 1.0;
        const double place = depth * intervals;
        std::int32_t pair = saturateToInt32(place);
        if (pair > pairs - 2)
            pair = pairs - 2;
        const double f = place - static_cast<double>(pair);
        const double front = pan(table, 1.0 - f);
        const double back = pan(table, f);

        const double x = s * position[i];
        const double left = pan(table, 1.0 - x);
        const double right = pan(table, x);
        const double sample = input[i] * g;
        channels[2 * pair][i] += left * front * sample;
        channels[2 * pair + 1][i] += right * front * sample;
        channels[2 * pair + 2][i] += left * back * sample;
        channels[2 * pair + 3][i] += right * back * sample;
        g += gainStep;
        s += scaleStep;
    }
}

} // namespace velmora
