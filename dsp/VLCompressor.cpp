#include "dsp/VLCompressor.h"

#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace velmora
{

namespace
{
// Single-precision defaults, used as the exact doubles they widen to.
constexpr double kDefaultThreshold = static_cast<double>(0.8f);
constexpr double kDefaultRollOff = static_cast<double>(0.1f);
// 1 / 32: spreads a gain change over one 32-sample block.
constexpr double kRampFraction = 0.03125;
// Start value of the peak search.
constexpr double kPeakSearchStart = -999999999.0;
} // namespace

VLCompressor::VLCompressor()
    : m_effectiveThreshold(kDefaultThreshold), m_threshold(kDefaultThreshold),
      m_rollOff(kDefaultRollOff)
{
}

VLCompressor::VLCompressor(const VLCompressor& other)
    : VLDspBase(other), m_effectiveThreshold(other.m_effectiveThreshold),
      m_threshold(other.m_threshold), m_thresholdScale(other.m_thresholdScale),
      m_sampleRate(other.m_sampleRate), m_rollOff(other.m_rollOff),
      m_releaseBlocks(other.m_releaseBlocks), m_releaseCountdown(other.m_releaseCountdown),
      m_releaseStep(other.m_releaseStep), m_ratio(other.m_ratio),
      m_previousLevel(other.m_previousLevel)
{
    std::memcpy(m_delayed, other.m_delayed, sizeof(m_delayed));
    std::memcpy(m_lookAhead, other.m_lookAhead, sizeof(m_lookAhead));
}

VLCompressor::~VLCompressor() = default;

VLObject* VLCompressor::clone() const
{
    return new VLCompressor(*this);
}

const char* VLCompressor::getClassName() const
{
    return "VLCompressor";
}

void VLCompressor::reset()
{
    m_releaseCountdown = 0.0;
    m_releaseStep = 0.0;
    m_previousLevel = 0.0;
    std::fill(std::begin(m_delayed), std::end(m_delayed), 0.0);
    std::fill(std::begin(m_lookAhead), std::end(m_lookAhead), 0.0);
}

void VLCompressor::updateReleaseBlocks()
{
    // Whole samples first, then whole blocks: both divisions truncate towards zero.
    m_releaseBlocks = static_cast<double>(saturateToInt32(m_sampleRate * m_rollOff) / kBlockSize);
}

void VLCompressor::prepare(bool active, double sampleRate)
{
    m_effectiveThreshold = m_threshold * m_thresholdScale;
    if (!std::isnan(sampleRate))
        m_sampleRate = sampleRate;
    updateReleaseBlocks();
    reset();
    setActive(active);
}

void VLCompressor::setRollOff(double seconds)
{
    if (std::isnan(seconds))
        return;
    m_rollOff = seconds;
    updateReleaseBlocks();
}

void VLCompressor::setThreshold(double threshold)
{
    if (std::isnan(threshold))
        return;
    m_threshold = threshold;
    m_effectiveThreshold = threshold * m_thresholdScale;
}

void VLCompressor::setThresholdScale(double scale)
{
    if (std::isnan(scale))
        return;
    m_thresholdScale = scale;
    m_effectiveThreshold = scale * m_threshold;
}

void VLCompressor::process(double* buffer, std::int32_t length)
{
    if (buffer == nullptr)
        return;
    for (std::int32_t position = 0; position < length; position += kBlockSize)
    {
        const std::int32_t count = std::min(kBlockSize, length - position);
        processBlock(buffer + position, buffer + position, count);
    }
}

void VLCompressor::processBlock(double* out, const double* in, std::int32_t count)
{
    // A partial last block reads only what the caller owns; the rest of the look-ahead is
    // taken as silence.
    std::memcpy(m_lookAhead, in, sizeof(double) * static_cast<std::size_t>(count));
    std::fill(m_lookAhead + count, m_lookAhead + kBlockSize, 0.0);

    // The largest magnitude, NaNs passed over. Four running maxima and a select instead of a
    // branch: magnitudes are never -0, so the order of the comparisons cannot change the
    // result, and a waveform no longer costs a mispredicted branch per sample.
    double lanes[4] = {kPeakSearchStart, kPeakSearchStart, kPeakSearchStart, kPeakSearchStart};
    for (std::int32_t k = 0; k < kBlockSize; k += 4)
        for (std::int32_t l = 0; l < 4; ++l)
        {
            const double magnitude = std::fabs(m_lookAhead[k + l]);
            lanes[l] = magnitude > lanes[l] ? magnitude : lanes[l];
        }
    double peak = kPeakSearchStart;
    for (double lane : lanes)
        peak = lane > peak ? lane : peak;

    const double level = m_thresholdScale - m_effectiveThreshold + peak;
    double gain = 1.0 / m_ratio;

    double nextRatio = 1.0;
    if (m_releaseCountdown > 0.0)
    {
        m_releaseCountdown -= 1.0;
        nextRatio = m_ratio - m_releaseStep;
    }

    double endRatio = m_ratio;
    double gainStep = 0.0;
    if (!(m_previousLevel <= 1.0 && level <= 1.0 && nextRatio <= 1.0))
    {
        if (m_releaseBlocks > 0.0 && nextRatio > m_previousLevel && nextRatio > level)
        {
            endRatio = nextRatio;
        }
        else
        {
            if (level > m_previousLevel)
                endRatio = level;
            else if (m_previousLevel > level)
                endRatio = m_previousLevel;
            else
                endRatio = m_ratio;
            m_releaseCountdown = m_releaseBlocks;
            // The step only matters while the countdown runs, which needs release blocks.
            m_releaseStep = m_releaseBlocks > 0.0 ? endRatio / m_releaseBlocks : 0.0;
        }
        gainStep = (m_thresholdScale / endRatio - gain) * kRampFraction;
    }

    if (gainStep == 0.0 && gain == 1.0)
    {
        // Below the threshold: x * 1.0 is x, bit for bit.
        std::memcpy(out, m_delayed, sizeof(double) * static_cast<std::size_t>(count));
    }
    else
    {
        for (std::int32_t k = 0; k < count; ++k)
        {
            out[k] = m_delayed[k] * gain;
            gain += gainStep;
        }
    }

    m_ratio = std::max(endRatio, 1.0);
    m_previousLevel = level;
    std::memcpy(m_delayed, m_lookAhead, sizeof(m_delayed));
}

} // namespace velmora
