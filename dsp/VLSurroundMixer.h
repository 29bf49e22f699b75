#pragma once

#include "dsp/VLDspKind.h"
#include "dsp/VLSignalDistorter.h"

#include <cstdint>
#include <memory>

namespace velmora
{

/** Pans a mono block into output channels with a constant-power law, for every output
    operator of the process.

    Pan law P(x) = entry trunc(|x * 4096|) (limited to 4095) of a square-root table, so
    P(0) = 0, P(0.5) = sqrt(0.5), P(1) = sqrt(4095/4096); positions outside [0, 1] are
    reflected by the absolute value and clipped at the table's end.

    mix adds into the channels (the caller clears them first), with a gain ramping from g0 by
    (g1 - g0) / n per sample:
    - 1 channel: channel 0 += g * input.
    - 2 channels: with a position scale s ramping from s0 by (s1 - s0) / n and
      x = s * position[i]: left += P(1 - x) * input * g, right += P(x) * input * g.
      Position 0 is hard left, 1 hard right, 0.5 the centre.
    - More channels (an odd count is reduced by one): when the first second-position value is
      exactly 1.0, the input is panned as above between the last two channels with
      x = position[i] (no position scale). Otherwise the channels are taken as front-to-back
      pairs (0, 1), (2, 3), ... placed evenly along the second position from 0 (first pair)
      to 1 (last pair); each sample goes into the two pairs around its second position
      (limited to [0, 1], NaN counting as 0), weighted by P(1 - f) and P(f) with f its place
      between them, and within each pair by P(1 - x) and P(x) as in stereo.

    One process-wide instance, from getInstance. Its first call creates the instance (and
    allocates its table) under the thread-safe initialisation of a function-local static, so
    racing first calls are harmless: make that first call from construction, preparation or
    activation code, never first on the audio thread. The instance lives until process exit.

    setActive stores the flag and passes it to the pan table (clearing it frees the table,
    after which mix adds silence); reset does nothing.

    mix: audio thread, no per-call state (so all output operators of the process may share
    the instance on that thread), two table reads per channel pair and sample, no allocation,
    no lock. */
class VLSurroundMixer : public VLDspKind<VLSurroundMixer>
{
public:
    static constexpr const char* kClassName = "VLSurroundMixer";

    /** The process-wide mixer; never null. See the class comment for where to call it first. */
    static VLSurroundMixer* getInstance();

    /** Creates the pan curve (a power curve with exponent 0.5) and builds its table. */
    VLSurroundMixer();
    /** New id, inactive; a pan curve of its own, built. */
    VLSurroundMixer(const VLSurroundMixer& other);
    ~VLSurroundMixer() override;

    /** Does nothing. */
    void reset() override;
    /** Stores the flag and passes it to the pan curve (clearing frees its table). */
    void setActive(bool active) override;

    /** Adds the panned input (n samples) into channelCount channel buffers; see the class
        comment. position and secondPosition are blocks of n samples. */
    virtual void mix(double* const* channels, std::int32_t channelCount, const double* input,
                     std::int32_t n, const double* position, double positionScale0,
                     double positionScale1, const double* secondPosition, double gain0,
                     double gain1);
    /** mix for channels that hold only sums built up from +0 (which are never -0 and never a
        signalling NaN), as an output operator's mix buffers do: a silent input (every sample
        +0 or -0) into one or two channels with finite gains would add a zero of some sign
        to each sample, which changes no bit of such a sum, so the call returns without
        touching them. Every other call is mix's. */
    void mixIntoSums(double* const* channels, std::int32_t channelCount, const double* input,
                     std::int32_t n, const double* position, double positionScale0,
                     double positionScale1, const double* secondPosition, double gain0,
                     double gain1);
    /** Whether mixIntoSums with these arguments would return without touching the sums. An
        input at zeros (a block the caller knows to hold only zeros) is not scanned. */
    bool addsNothingToSums(std::int32_t channelCount, const double* input, std::int32_t n,
                           const double* position, double gain0, double gain1,
                           const double* zeros = nullptr) const;

    /** The pan law P(x). */
    double panLaw(double x) const { return m_panCurve->lookup(x); }

private:
    void mixPair(double* left, double* right, const double* input, std::int32_t n,
                 const double* position, double positionScale0, double positionScale1, double gain0,
                 double gain1) const;
    void mixPairs(double* const* channels, std::int32_t pairs, const double* input, std::int32_t n,
                  const double* position, double positionScale0, double positionScale1,
                  const double* secondPosition, double gain0, double gain1) const;

    std::unique_ptr<VLSignalDistorter> m_panCurve;
    /** Every pan value is finite and not negative: a silent input may skip the table. */
    bool m_panCurveNonNegative = false;
};

} // namespace velmora
