#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>

namespace velmora
{

/** Converts samples from one rate to another by linear interpolation.

    The streaming operation (resampleStream) is what the render engine uses, one resampler per
    input channel: it is handed successive input blocks and keeps, between calls, the last
    input sample it consumed and its read position relative to the next block. A new stream
    starts with the last sample 0 at position -1, so its first output interpolates from 0
    towards the first input. Step = input samples per output sample (1.0: same rate).

    The two block operations (resample, resampleWithGainRamp) keep only a read position in the
    caller's input, never rebased: the caller addresses its input from the same origin until it
    sets a new position. They answer "not enough input" with silence and no advance; status
    is always 0.

    Samples are doubles; counts are samples, negative counts act as 0. Input samples outside
    the block handed over are never read (positions outside it read 0). A step that is not a
    number plays at the last step that was (1.0 before any).

    Threads: one thread at a time, normally the audio thread; nothing allocates, locks or
    logs. */
class VLPcmResampler : public VLDspKind<VLPcmResampler>
{
public:
    static constexpr const char* kClassName = "VLPcmResampler";

    VLPcmResampler() = default;
    /** Copies the positions and the last sample. */
    VLPcmResampler(const VLPcmResampler& other);

    /** Starts a new stream (last sample 0, stream position -1) and rewinds the block
        position to 0. */
    void reset() override;

    /** Stores the flag and rewinds the block position to 0. */
    void setActive(bool active) override;

    /** Sets the block position (NaN keeps the previous one). */
    virtual void setPosition(double position);

    /** Writes n outputs interpolated from in (m samples available) at the block position,
        which grows by step after each. When n x step + position >= m the n outputs are 0 and
        nothing moves. advance receives the growth of the position; status 0. */
    virtual void resample(double* out, const double* in, std::int32_t n, std::int32_t m,
                          double step, double& advance, std::int32_t& status);

    /** As resample, each output multiplied by a gain that starts at startGain and grows by
        (endGain - startGain) / n after each output. */
    virtual void resampleWithGainRamp(double* out, const double* in, std::int32_t n, std::int32_t m,
                                      double step, double startGain, double endGain,
                                      double& advance, std::int32_t& status);

    /** Streaming conversion: writes up to n outputs from the m input samples of this block
        and stops early when the input runs out. produced receives the outputs written;
        consumed the input samples used up (never more than m): the caller's next block must
        start at in[consumed]. The stream position then lies in [-1, 0), unless a step larger
        than the block left it past the end: it then keeps the distance still to skip, and
        the next call starts inside (or again past) its block. It never goes below -1: a
        negative step stops at the last sample, which the outputs then repeat. */
    void resampleStream(double* out, const double* in, std::int32_t n, std::int32_t m, double step,
                        std::int32_t& consumed, std::int32_t& produced);

    double getPosition() const { return m_blockPosition; }
    double getStreamPosition() const { return m_streamPosition; }
    double getLastSample() const { return m_lastSample; }

private:
    double usableStep(double step);
    void render(double* out, const double* in, std::int32_t n, std::int32_t m, double step,
                double startGain, double endGain, double& advance, std::int32_t& status);

    double m_blockPosition = 0.0;
    double m_lastSample = 0.0;
    double m_streamPosition = -1.0;
    double m_lastStep = 1.0;
};

} // namespace velmora
