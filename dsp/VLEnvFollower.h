#pragma once

#include "dsp/VLDspKind.h"

#include <cstdint>

namespace velmora
{

/** A peak follower with instant attack and linear release: for each sample, a rectified
    input at or above the level sets the level (limited to 32768.0); otherwise the level
    falls by the release per sample, without a floor (it can dip below 0 for one sample,
    until the next input, whose magnitude is then at or above it, resets it). The output is
    the level.

    NaN input samples leave the level falling as if the sample were quieter than the level.

    The release per sample is kept as a fraction of the rate: the constructor stores 1.0,
    prepare divides the stored value by the rate (each time it runs) and setRelease sets it
    to r / rate; callers call setRelease right after prepare. A rate that is not a positive
    number is ignored (the previous rate stays), and so is a release that is not a number.

    Threads: one thread at a time; process runs on the audio thread without allocation or
    locks. */
class VLEnvFollower : public VLDspKind<VLEnvFollower>
{
public:
    static constexpr const char* kClassName = "VLEnvFollower";

    /** Highest level the follower reports. */
    static constexpr double kMaxLevel = 32768.0;

    VLEnvFollower();
    /** New id, inactive; level, release and rate copied. */
    VLEnvFollower(const VLEnvFollower& other);
    ~VLEnvFollower() override;

    /** Level to 0. */
    void reset() override;

    /** Stores the rate (Hz) and the flag, level = 0, release per sample /= rate. */
    virtual void prepare(bool active, double sampleRate);
    /** Follows n samples of in into out (they may be the same array); n of 0 or less does
        nothing. Audio thread. */
    virtual void process(double* out, const double* in, std::int32_t n);

    /** Release per sample = release / stored rate (release in level units per second). */
    void setRelease(double release);

    double getLevel() const { return m_level; }
    double getReleasePerSample() const { return m_releasePerSample; }
    double getSampleRate() const { return m_sampleRate; }

private:
    double m_level = 0.0;
    double m_releasePerSample = 1.0;
    double m_sampleRate = 0.0;
};

} // namespace velmora
