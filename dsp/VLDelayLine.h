#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** Delays a signal by a whole number of samples, set as a fraction of the line's usable
    length.

    Every delay change is reached by a 256-sample linear crossfade from the old read position
    to the new one. A change that arrives during a crossfade is held (the last one wins) and
    started once the crossfade has ended, at the end of the block in which it ended. Long
    delays (at least twice the block length) are served by block copies; short delays and
    crossfades run per sample. For 1 <= D <= N every path gives out[i] = in[i - D]: each
    path reads a sample before it stores the new one, so a delay of the whole length hears the
    oldest sample rather than the one arriving.

    Lengths: the memory is allocated once at construction (at least 5 samples). The usable
    length N is set by setCapacity, at least 5 and never more than the allocation.

    Memory: the line remembers how far it has ever been written since it was last cleared, and
    clears only that much; a line constructed and never cleared or processed (an operator
    kind's prototype) leaves its memory untouched. Clearing with setCapacity and copying write
    the whole usable part, so that its pages are mapped there and not on the audio thread.

    Robustness (the line never reads or writes outside its memory):
    - A crossfade that ends inside a block continues with the new read position alone; the
      crossfade weight never passes 1.0.
    - Shrinking the usable length folds the positions into the new length and limits the
      delay to it, so the line may process at once (the old contents are then heard at other
      delays until the next setDelay or reset).
    - Delay fractions are limited to [0, 1]; NaN counts as 0 (a delay of 1 sample).
    - Before the first setCapacity (N = 0) process writes silence.
    in and out may be the same array.

    Threads: configured and processed from one thread at a time; process runs on the audio
    thread and allocates nothing. */
class VLDelayLine : public VLDspKind<VLDelayLine>
{
public:
    static constexpr const char* kClassName = "VLDelayLine";

    /** Samples of a crossfade. */
    static constexpr std::int32_t kCrossfadeLength = 256;
    /** Smallest usable length. */
    static constexpr std::int32_t kMinimumLength = 5;

    /** Allocates max(allocatedLength, 5) zeroed samples; usable length and delay 0, read
        position 0, write position 1, no crossfade, no pending delay. */
    explicit VLDelayLine(std::int32_t allocatedLength);
    /** New id, inactive; its own copy of the memory, settings and positions. */
    VLDelayLine(const VLDelayLine& other);
    ~VLDelayLine() override;

    /** Zeroes the usable samples (only those written since the last clear need it); write
        position 0, delay N, read position 1, no crossfade and no pending delay. */
    void reset() override;

    /** Drops any pending delay and sets N = max(samples, 5), limited to the allocation;
        with clear set, zeroes the whole allocation. Positions are kept (folded into a smaller
        N). Clearing writes the usable part and whatever was written beyond it. Not on the
        audio thread while it processes. */
    virtual void setCapacity(bool clear, std::int32_t samples);
    /** Delays n samples from in to out; n of 0 or less does nothing. Audio thread. */
    virtual void process(std::int32_t n, const double* in, double* out);
    /** Delay as a fraction of N: D = max(ceil(N * fraction), 1), reached by a crossfade;
        held as pending while a crossfade runs. */
    virtual void setDelay(double fraction);

    std::int32_t getAllocatedLength() const { return m_allocatedLength; }
    std::int32_t getUsableLength() const { return m_usableLength; }
    /** The delay in samples. */
    std::int32_t getDelay() const { return m_delay; }
    std::int32_t getReadPosition() const { return m_readPosition; }
    std::int32_t getWritePosition() const { return m_writePosition; }
    bool isCrossfading() const { return m_crossfading; }
    /** The held delay fraction, or -1.0 when none is pending. */
    double getPendingDelay() const { return m_pendingDelay; }
    /** Weight of the new read position in the running crossfade. */
    double getCrossfadeGain() const { return m_crossfadeGain; }

private:
    void processCrossfade(std::int32_t n, const double* in, double* out);
    void processShort(std::int32_t start, std::int32_t n, const double* in, double* out);
    void processLong(std::int32_t n, const double* in, double* out);
    std::int32_t fold(std::int32_t position) const;

    std::int32_t m_allocatedLength;
    std::int32_t m_usableLength = 0;
    std::int32_t m_delay = 0;
    std::int32_t m_oldReadPosition = 0;
    std::int32_t m_readPosition = 0;
    std::int32_t m_crossfadeCount = 0;
    double m_crossfadeGain = 0.0;
    struct FreeSamples
    {
        void operator()(double* samples) const;
    };
    // From calloc: a long line arrives as zero pages the system maps only when touched, so a
    // line that is never written (an operator kind's prototype) costs no clearing.
    std::unique_ptr<double[], FreeSamples> m_samples;
    std::int32_t m_writePosition = 1;
    bool m_crossfading = false;
    double m_pendingDelay = -1.0;
    // Every sample from here to the end of the allocation is zero.
    std::int32_t m_zeroFrom = 0;
};

} // namespace velmora
