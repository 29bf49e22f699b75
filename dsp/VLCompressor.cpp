#include "dsp/VLCompressor.h"

#include "dsp/VLVectorClones.h"

#include "foundation/VLSaturate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace velmora
{

namespace
{
// Single-precision defaults, used as the exact doubles they widen to.
constexpr double kDefaultThreshold = static_cast<double>(0.8f);
constexpr double kDefaultRollOff = static_cast<double>(0.1f);
constexpr double kPeakSearchStart = VLCompressor::kPeakSearchStart;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
} // namespace

VLCompressor::VLCompressor()
    : m_effectiveThreshold(kDefaultThreshold), m_threshold(kDefaultThreshold),
      m_rollOff(kDefaultRollOff)
{
}

VLCompressor::VLCompressor(const VLCompressor& other)
    : VLObjectIdentity(other), m_effectiveThreshold(other.m_effectiveThreshold),
      m_threshold(other.m_threshold), m_thresholdScale(other.m_thresholdScale),
      m_sampleRate(other.m_sampleRate), m_rollOff(other.m_rollOff),
      m_releaseBlocks(other.m_releaseBlocks), m_releaseCountdown(other.m_releaseCountdown),
      m_releaseStep(other.m_releaseStep), m_ratio(other.m_ratio),
      m_previousLevel(other.m_previousLevel)
{
    std::memcpy(m_delayed, other.m_delayed, sizeof(m_delayed));
    m_delayedStart = other.m_delayedStart;
}

VLCompressor::~VLCompressor() = default;

void VLCompressor::reset()
{
    m_releaseCountdown = 0.0;
    m_releaseStep = 0.0;
    m_previousLevel = 0.0;
    std::fill(std::begin(m_delayed), std::end(m_delayed), 0.0);
    m_delayedStart = 0;
}

void VLCompressor::followState(const VLCompressor& other)
{
    m_releaseCountdown = other.m_releaseCountdown;
    m_releaseStep = other.m_releaseStep;
    m_ratio = other.m_ratio;
    m_previousLevel = other.m_previousLevel;
    std::memcpy(m_delayed, other.m_delayed, sizeof(m_delayed));
    m_delayedStart = other.m_delayedStart;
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
    if (buffer == nullptr || length <= 0)
        return;
    const std::int32_t whole = length - length % kBlockSize;
    processWholeLength(buffer, nullptr, whole, kInPlace);
    if (whole < length)
        processBlock(buffer + whole, length - whole);
}

void VLCompressor::processAdding(double* buffer, double* sum, std::int32_t length)
{
    processIntoSum(buffer, sum, length, kAdding);
}

void VLCompressor::processReplacing(double* buffer, double* dest, std::int32_t length)
{
    processIntoSum(buffer, dest, length, kReplacing);
}

void VLCompressor::processIntoSum(double* buffer, double* sum, std::int32_t length, Destination to)
{
    if (buffer == nullptr || sum == nullptr || length <= 0)
        return;
    if (length % kBlockSize != 0)
    {
        process(buffer, length);
        for (std::int32_t i = 0; i < length; ++i)
            sum[i] = (to == kReplacing ? 0.0 : sum[i]) + buffer[i];
        return;
    }
    processWholeLength(buffer, sum, length, to);
}

void VLCompressor::processWholeLength(double* buffer, double* sum, std::int32_t length,
                                      Destination to)
{
    for (std::int32_t position = 0; position < length;)
    {
        const std::int32_t blocks = std::min(kChunkBlocks, (length - position) / kBlockSize);
        processWholeBlocks(buffer + position, to == kInPlace ? nullptr : sum + position, blocks,
                           to);
        position += blocks * kBlockSize;
    }
}

namespace
{
/** One output sample into its destination: added into a sum, or into a cleared block (the
    same bits as clearing it and adding). */
template <bool Replacing> QV_CLONE_INLINE inline void emit(double& out, double value)
{
    if constexpr (Replacing)
        out = 0.0 + value;
    else
        out += value;
}
} // namespace

template <VLCompressor::Destination To, bool Scaled>
QV_CLONE_INLINE inline void VLCompressor::delayWholeBlocks(double* buffer, double* sum,
                                                           std::int32_t blocks,
                                                           const BlockGain* gains)
{
    // Out: the delayed samples, oldest first, then each block's input one block later, each
    // times its block's gain (the products the block-wise moves would form; unscaled at
    // unity, as those moves leave them). Into the delay: the last 32 inputs, in the slots the
    // block-wise moves would have left them (a whole number of blocks brings the oldest back
    // to the same slot).
    const std::int32_t count = blocks * kBlockSize;
    const std::int32_t slot = m_delayedStart;
    const std::int32_t first = kBlockSize - slot;
    double last[kBlockSize];
    std::copy(buffer + (count - kBlockSize), buffer + count, last);
    const auto gained = [](double x, double gain) { return Scaled ? x * gain : x; };
    const double g0 = gains[0].start;
    if constexpr (To != kInPlace)
    {
        constexpr bool replacing = To == kReplacing;
        for (std::int32_t k = 0; k < first; ++k)
            emit<replacing>(sum[k], gained(m_delayed[slot + k], g0));
        for (std::int32_t k = 0; k < slot; ++k)
            emit<replacing>(sum[first + k], gained(m_delayed[k], g0));
        for (std::int32_t b = 1; b < blocks; ++b)
        {
            const double gain = gains[b].start;
            double* out = sum + b * kBlockSize;
            const double* in = buffer + (b - 1) * kBlockSize;
            for (std::int32_t k = 0; k < kBlockSize; ++k)
                emit<replacing>(out[k], gained(in[k], gain));
        }
    }
    else
    {
        // Backwards, so that each block is read before it is written over.
        for (std::int32_t b = blocks - 1; b > 0; --b)
        {
            const double gain = gains[b].start;
            double* out = buffer + b * kBlockSize;
            const double* in = out - kBlockSize;
            for (std::int32_t k = 0; k < kBlockSize; ++k)
                out[k] = gained(in[k], gain);
        }
        for (std::int32_t k = 0; k < first; ++k)
            buffer[k] = gained(m_delayed[slot + k], g0);
        for (std::int32_t k = 0; k < slot; ++k)
            buffer[first + k] = gained(m_delayed[k], g0);
    }
    std::copy(last, last + first, m_delayed + slot);
    std::copy(last + first, last + kBlockSize, m_delayed);
}

QV_VECTOR_CLONES void VLCompressor::processWholeBlocks(double* buffer, double* sum,
                                                       std::int32_t blocks, Destination to)
{
    // A block's decision reads only its own input samples and the state the block before it
    // left, never the samples written out, so the decisions can all run first. Below the
    // threshold (the usual case) every block then passes at gain 1, and the whole run goes
    // through the delay at once.
    BlockGain gains[kChunkBlocks];
    bool unity = true;
    bool steady = true;
    for (std::int32_t b = 0; b < blocks; ++b)
    {
        gains[b] = nextBlockGain(buffer + b * kBlockSize, kBlockSize);
        unity = unity && gains[b].step == 0.0 && gains[b].start == 1.0;
        steady = steady && gains[b].step == 0.0;
    }
    // A gain that stands still in every block (1 below the threshold, or a ratio resting
    // above 1 after a release) lets the whole run go through the delay at once.
    if (unity || steady)
    {
        switch (to)
        {
        case kInPlace:
            return unity ? delayWholeBlocks<kInPlace, false>(buffer, sum, blocks, gains)
                         : delayWholeBlocks<kInPlace, true>(buffer, sum, blocks, gains);
        case kAdding:
            return unity ? delayWholeBlocks<kAdding, false>(buffer, sum, blocks, gains)
                         : delayWholeBlocks<kAdding, true>(buffer, sum, blocks, gains);
        case kReplacing:
            return unity ? delayWholeBlocks<kReplacing, false>(buffer, sum, blocks, gains)
                         : delayWholeBlocks<kReplacing, true>(buffer, sum, blocks, gains);
        }
    }
    for (std::int32_t b = 0; b < blocks; ++b)
        applyBlockGain(buffer + b * kBlockSize, sum != nullptr ? sum + b * kBlockSize : nullptr,
                       kBlockSize, gains[b], to);
}

QV_VECTOR_CLONES void VLCompressor::processBlock(double* buffer, std::int32_t count)
{
    applyBlockGain(buffer, nullptr, count, nextBlockGain(buffer, count), kInPlace);
}

namespace
{
// The largest magnitude of count samples, NaNs passed over (kPeakSearchStart for none). Four
// running maxima and a select instead of a branch: magnitudes are never -0, so the order of
// the comparisons cannot change the result, and a waveform no longer costs a mispredicted
// branch per sample.
inline double peakMagnitude(const double* buffer, std::int32_t count)
{
    double lanes[4] = {kPeakSearchStart, kPeakSearchStart, kPeakSearchStart, kPeakSearchStart};
    const std::int32_t quads = count > 0 ? count & ~3 : 0;
    std::int32_t i = 0;
    for (; i < quads; i += 4)
        for (std::int32_t l = 0; l < 4; ++l)
        {
            const double magnitude = std::fabs(buffer[i + l]);
            lanes[l] = magnitude > lanes[l] ? magnitude : lanes[l];
        }
    for (; i < count; ++i)
    {
        const double magnitude = std::fabs(buffer[i]);
        lanes[0] = magnitude > lanes[0] ? magnitude : lanes[0];
    }
    // Pairwise, straight from the vector register: a loop over the lanes would read them
    // back from memory just after the vector store, which the processor cannot forward.
    const double low = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
    const double high = lanes[3] > lanes[2] ? lanes[3] : lanes[2];
    const double highest = high > low ? high : low;
    return highest > kPeakSearchStart ? highest : kPeakSearchStart;
}
} // namespace

QV_CLONE_INLINE inline VLCompressor::BlockGain VLCompressor::nextBlockGain(double* buffer,
                                                                           std::int32_t count)
{
    // The look-ahead: the largest magnitude of the samples that enter the delay with this
    // block. An infinity would set the ratio to infinity for good (the release then computes
    // infinity minus infinity): it is taken as silence, in the level and in the delay.
    double peak = peakMagnitude(buffer, count);
    if (peak == kInfinity)
    {
        for (std::int32_t i = 0; i < count; ++i)
            if (std::fabs(buffer[i]) == kInfinity)
                buffer[i] = 0.0;
        peak = peakMagnitude(buffer, count);
    }
    return gainForPeak(peak, count);
}

QV_VECTOR_CLONES VLCompressor::BlockGain VLCompressor::takeBlock(double* block)
{
    return nextBlockGain(block, kBlockSize);
}

void VLCompressor::keepBlock(const double* block)
{
    // Whole blocks leave the ring starting at its first slot: one copy of known size.
    if (m_delayedStart == 0)
    {
        std::memcpy(m_delayed, block, sizeof m_delayed);
        return;
    }
    // The ring from its start: two contiguous runs.
    const std::int32_t untilEnd = kBlockSize - m_delayedStart;
    std::memcpy(m_delayed + m_delayedStart, block, sizeof(double) * untilEnd);
    std::memcpy(m_delayed, block + untilEnd, sizeof(double) * m_delayedStart);
}

inline void VLCompressor::applyBlockGain(double* buffer, double* sum, std::int32_t count,
                                         BlockGain ramp, Destination to)
{
    switch (to)
    {
    case kInPlace:
        return rampBlock<kInPlace>(buffer, nullptr, count, ramp);
    case kAdding:
        return rampBlock<kAdding>(buffer, sum, count, ramp);
    case kReplacing:
        return rampBlock<kReplacing>(buffer, sum, count, ramp);
    }
}

template <VLCompressor::Destination To>
inline void VLCompressor::rampBlock(double* buffer, double* sum, std::int32_t count, BlockGain ramp)
{
    // The oldest samples go out as the new ones take their places in the delay.
    std::int32_t slot = m_delayedStart;
    if (ramp.step == 0.0)
    {
        // A steady gain: exactly 1 below the threshold, or a ratio resting above 1 after a
        // release. The delay and the block trade places in at most two contiguous runs.
        const std::int32_t first = std::min(count, kBlockSize - slot);
        const double gain = ramp.start;
        if (To == kInPlace && gain == 1.0)
        {
            std::swap_ranges(buffer, buffer + first, m_delayed + slot);
            std::swap_ranges(buffer + first, buffer + count, m_delayed);
            m_delayedStart = (slot + count) % kBlockSize;
            return;
        }
        // The same products as the loop below (times 1 changes no bit).
        double out[kBlockSize];
        for (std::int32_t k = 0; k < first; ++k)
            out[k] = m_delayed[slot + k] * gain;
        for (std::int32_t k = first; k < count; ++k)
            out[k] = m_delayed[k - first] * gain;
        std::copy(buffer, buffer + first, m_delayed + slot);
        std::copy(buffer + first, buffer + count, m_delayed);
        for (std::int32_t k = 0; k < count; ++k)
        {
            if constexpr (To == kInPlace)
                buffer[k] = out[k];
            else
                emit<To == kReplacing>(sum[k], out[k]);
        }
        m_delayedStart = (slot + count) % kBlockSize;
        return;
    }
    double gain = ramp.start;
    for (std::int32_t k = 0; k < count; ++k)
    {
        const double input = buffer[k];
        if constexpr (To == kInPlace)
            buffer[k] = m_delayed[slot] * gain;
        else
            emit<To == kReplacing>(sum[k], m_delayed[slot] * gain);
        m_delayed[slot] = input;
        gain += ramp.step;
        if (++slot == kBlockSize)
            slot = 0;
    }
    m_delayedStart = slot;
}

} // namespace velmora
