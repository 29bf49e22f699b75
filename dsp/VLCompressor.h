#pragma once

#include "dsp/VLDspKind.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmora
{

/** A block-wise look-ahead limiter for whole blocks of audio (the output operator and the
    render engine each apply one per channel).

    The signal is handled 32 samples at a time. While a 32-sample block is being read, the
    block before it is written out with a gain that ramps linearly towards
    scale / max(level, previous level), so the block that holds a peak already starts at the
    reduced gain: the output is therefore 32 samples late. The level of a block is
    scale - threshold * scale + peak, above 1.0 exactly when the peak exceeds the threshold.
    After a peak the ratio falls back linearly over the roll-off time (counted in whole
    32-sample blocks). Only the stored ratio decides the next block's starting gain, so after
    a release the gain may rest slightly below unity (the ratio slightly above 1.0) until the
    next peak; this is the limiter's long-standing behaviour and is kept.

    Units: threshold and scale are linear amplitudes, roll-off in seconds, rate in Hz.

    Settings that are not numbers (NaN) are ignored: the previous value stays. NaN samples are
    passed over by the level and come out where they went in; infinite samples (from a faulty
    source) count as silence, in the level and in the delay, so they cannot hold the ratio at
    infinity and silence the limiter for good.

    Lengths that are not a multiple of 32: the last, shorter piece of a call is a block of its
    own. Its samples enter the 32-sample delay and its gain decision reads only them, so every
    sample comes out exactly 32 samples late whatever the call lengths; the gain then changes
    (and a release counts down) once per piece. Streams whose blocks are multiples of 32 (the
    system's 256-frame blocks) are handled in whole 32-sample blocks.

    Threads: configure (prepare, setters, reset) and process from one thread at a time;
    process runs on the audio thread and allocates nothing, takes no lock. */
class VLCompressor : public VLDspKind<VLCompressor>
{
public:
    static constexpr const char* kClassName = "VLCompressor";

    /** Samples per internal block: the granularity of gain changes and the latency. */
    static constexpr std::int32_t kBlockSize = 32;
    /** The level's peak when a block has no sample to measure (all NaN). */
    static constexpr double kPeakSearchStart = -999999999.0;

    /** Threshold 0.8 (single precision), scale 1, roll-off 0.1 s (single precision),
        ratio 1, previous level 1, rate 0 until prepared. */
    VLCompressor();
    /** New id, inactive; every setting and all state copied. */
    VLCompressor(const VLCompressor& other);
    ~VLCompressor() override;

    /** Clears the release, the previous level and the 32 delayed samples; the ratio keeps its
        value. */
    void reset() override;

    /** Recomputes the effective threshold, stores the rate (ignored when NaN), recomputes the
        release length as int(rate * roll-off) / 32 blocks, resets, then stores the flag. */
    virtual void prepare(bool active, double sampleRate);
    /** Roll-off time in seconds; the release length is recomputed from the stored rate. */
    virtual void setRollOff(double seconds);
    /** Threshold t; the effective threshold becomes t * scale. */
    virtual void setThreshold(double threshold);
    /** Threshold scale s; the effective threshold becomes s * threshold. */
    virtual void setThresholdScale(double scale);
    /** Limits length samples in place (delayed by 32 samples). A length of 0 or less does
        nothing. Audio thread. */
    virtual void process(double* buffer, std::int32_t length);
    /** The same limiting, with the output added into sum instead of written over buffer:
        the bits of process (buffer, length) followed by sum[i] += buffer[i], in one pass
        over the samples. buffer is the input; its contents afterwards are unspecified. sum
        must not overlap buffer. Audio thread. */
    void processAdding(double* buffer, double* sum, std::int32_t length);
    /** The same limiting, with the output written into dest as into a cleared block: the
        bits of process (buffer, length) followed by dest[i] = 0.0 + buffer[i] (a -0 comes
        out as +0), in one pass over the samples. buffer is the input; its contents
        afterwards are unspecified. dest's contents before do not matter; it must not overlap
        buffer. Audio thread. */
    void processReplacing(double* buffer, double* dest, std::int32_t length);

    /** Takes other's running state (ratio, release, previous level and the delayed
        samples), not its settings: with settings alike, the two go on giving the same
        output for the same input. */
    void followState(const VLCompressor& other);

    double getThreshold() const { return m_threshold; }
    double getThresholdScale() const { return m_thresholdScale; }
    double getEffectiveThreshold() const { return m_effectiveThreshold; }
    double getRollOff() const { return m_rollOff; }
    double getSampleRate() const { return m_sampleRate; }
    /** Release length in 32-sample blocks. */
    double getReleaseBlocks() const { return m_releaseBlocks; }
    /** The current ratio (1.0 = no reduction); the next block starts at gain 1 / ratio. */
    double getRatio() const { return m_ratio; }

    /** The gain a block goes out with: where it starts and its step per sample. */
    struct BlockGain
    {
        double start;
        double step;
    };
    /** The limiting driven block by block from outside, for a caller that moves the delay's
        samples in a loop of its own (see VLMonoTail). takeBlock reads a 32-sample block
        entering the delay (its peak; infinite samples become 0, as process makes them) and
        advances the gain state, answering the gain of the block that goes out meanwhile:
        its sample k is the delay's sample delayLine()[(delayStart() + k) % 32] for the first
        block taken, the block taken before it for every later one, and goes out as
        0.0 + sample x gain, the gain starting at `start` and growing by `step` after every
        sample: the bits processReplacing writes. keepBlock, after the last block taken,
        leaves the delay as process leaves it. Audio thread. */
    BlockGain takeBlock(double* block);
    /** takeBlock for a caller that has already found the block's peak as it wrote the block:
        the largest magnitude of its samples, NaNs passed over (any order of comparisons
        gives the same). An infinite peak sends the block the way of takeBlock. */
    BlockGain takeBlock(double* block, double peak)
    {
        // Inline: taken once a piece by the loops that write the pieces.
        if (peak == std::numeric_limits<double>::infinity())
            return takeBlock(block);
        return gainForPeak(peak > kPeakSearchStart ? peak : kPeakSearchStart, kBlockSize);
    }
    const double* delayLine() const { return m_delayed; }
    std::int32_t delayStart() const { return m_delayedStart; }
    void keepBlock(const double* block);

private:
    /** Blocks handled by one decision pass before their samples move. */
    static constexpr std::int32_t kChunkBlocks = 8;
    /** Where the output goes: over the input, added into a sum, or into a cleared block. */
    enum Destination
    {
        kInPlace,
        kAdding,
        kReplacing
    };

    void updateReleaseBlocks();
    /** Reads the peak of the count samples entering the delay and advances the gain state
        by one block. */
    BlockGain nextBlockGain(double* buffer, std::int32_t count);
    /** The rest of nextBlockGain, once the peak is known. */
    [[gnu::always_inline]] inline BlockGain gainForPeak(double peak, std::int32_t count);
    /** Moves one block through the delay with the gain decided for it, the output going
        where to says (sum is not read in place). */
    void applyBlockGain(double* buffer, double* sum, std::int32_t count, BlockGain gain,
                        Destination to);
    template <Destination To>
    void rampBlock(double* buffer, double* sum, std::int32_t count, BlockGain gain);
    /** Moves whole blocks through the delay at once when every block's gain stands still
        (Scaled: times that gain; otherwise at unity). */
    template <Destination To, bool Scaled>
    void delayWholeBlocks(double* buffer, double* sum, std::int32_t blocks, const BlockGain* gains);
    /** Whole 32-sample blocks, at most kChunkBlocks of them. */
    void processWholeBlocks(double* buffer, double* sum, std::int32_t blocks, Destination to);
    /** processAdding or processReplacing, as to says. */
    void processIntoSum(double* buffer, double* sum, std::int32_t length, Destination to);
    /** A length that is a multiple of 32 (the other lengths go through process). */
    void processWholeLength(double* buffer, double* sum, std::int32_t length, Destination to);
    void processBlock(double* buffer, std::int32_t count);

    double m_effectiveThreshold;
    double m_threshold;
    double m_thresholdScale = 1.0;
    double m_sampleRate = 0.0;
    double m_rollOff;
    double m_releaseBlocks = 0.0;
    double m_releaseCountdown = 0.0;
    double m_releaseStep = 0.0;
    // The last 32 input samples, oldest at m_delayedStart: what comes out next.
    double m_delayed[kBlockSize] = {};
    std::int32_t m_delayedStart = 0;
    double m_ratio = 1.0;
    double m_previousLevel = 1.0;
};

inline VLCompressor::BlockGain VLCompressor::gainForPeak(double peak, std::int32_t count)
{
    // 1 / 32: spreads a gain change over one 32-sample block.
    constexpr double kRampFraction = 0.03125;
    const double level = m_thresholdScale - m_effectiveThreshold + peak;
    const double gain = 1.0 / m_ratio;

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
        const double change = m_thresholdScale / endRatio - gain;
        gainStep = count == kBlockSize ? change * kRampFraction : change / count;
    }
    m_ratio = std::max(endRatio, 1.0);
    m_previousLevel = level;
    return BlockGain{gain, gainStep};
}

} // namespace velmora
