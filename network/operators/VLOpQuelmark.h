#pragma once

#include "network/VLOperatorKind.h"
#include "network/operators/VLOpControlRecord.h"

#include <array>
#include <cstdint>
#include <memory>

namespace velmora
{

class VLBiquadFilter;
class VLControlValue;
class VLNoiseGenerator;
class VLPowerFollower;
class VLPulseWidthMod;

/** The attribute block of VLOpQuelmark (16 bytes, see there). */
struct VLQuelmarkAttributes
{
    std::int32_t topology = 1;
    std::uint32_t quaverDepth = 0;
    std::uint32_t quaverRate = 0;
    std::uint32_t breathiness = 0;
};

/** A vocal filter: a source runs through four band-pass formant filters, in series or in
    parallel, whose centre frequencies come from a vowel chosen on a 32 × 32 formant map; the
    output (output 0 "Vocalized Signal") then takes on the source's level, one block late.

    Source: input 0 "Glottal Source" when it is connected (the execution descriptor gives it a
    buffer); otherwise a phase-distorted glottal pulse made from wavetable 10 at the frequency
    input 5 × g Hz (g = input scale 5 times the value of the control value bound to input 5,
    the scale alone when none), with white noise of amplitude `breathiness` added when that is
    above 0.

    Per block, each control input read at its first sample times the current value of the
    control value bound to it (input scales not applied): X (input 1 "Formant Map X") and Y
    (input 2 "Formant Map Y") pick the map cell [trunc(Y × 31.999) mod 32][trunc(X × 31.999)
    mod 32], wrapping around the map; articulation A (input 3, clamped to [0, 1]) sets the
    filters' glide rate to (0.93 × A + 0.07)^7 when it changes; reduction R (input 4, [0, 1])
    pulls every formant up to 75 % of the way to the F1-F2 midpoint; shift S (input 5 times
    its scale and bound control, [0, 4]) scales every formant by 2 × S + 0.5, so 0.25 leaves
    the formants in place. NaN in any of these counts as 0. The frequencies are set again only
    when R, the vowel or S changed.

    Quaver: with a depth above 0.01 each filter's numerator wobbles at a rate around the quaver
    rate, itself swept by a slow sine that advances once per block.

    Attribute block (16 bytes, the "attr" payload, little-endian): int32 topology (1 series,
    the default; 2 parallel; folded into 1..2), uint32 quaver depth × 32767, uint32 quaver rate
    × 0.0625 × 32767 (rate in Hz, 0..16), uint32 breathiness × 32767 (all truncated, default 0).
    Chunks older than version 1.2.0, and payloads shorter than 16 bytes, keep the defaults.

    Parameters: 0 "Filter Topology" (choice Series = 1, Parallel = 2), 1 "Quaver Depth" (real
    {0, 1}), 2 "Quaver Rate" ({0, 16}), 3 "Breathniess" ({0, 1}); real values outside the
    half-open ranges, NaN included, are refused with 17.

    Activation makes the four filters (band-pass, Q 0.35, glide 0.01, on vowel 6's formants),
    the pulse generator, the breath noise, two 256-sample buffers and the level follower, and
    looks up the control value bound to input 5 (again whenever the control values are handed
    over); deactivation deletes them. In the first kSettlingBlocks blocks after activation or
    reset the formants jump to new settings instead of gliding: the control inputs may reach
    their values only then (a second route from one source reads the previous block, zeros
    right after a load), and a glide from that first guess would smear the vowel for seconds. An
   inactive operator writes zeros.

    Threads: process on the audio thread (no allocation, no lock; the breath noise draws from
    the process-wide random generator, which every noise source uses from the audio thread);
    setters, activation and reset on the editing thread, serialised with rendering by the
    voice. */
class VLOpQuelmark : public VLOperatorKind<VLOpQuelmark, kOpTypeQuelmark, VLQuelmarkAttributes>
{
public:
    /** The loading constructor reads the stored block itself: only a block it finds is
        applied. */
    static constexpr bool kReadsOwnBlock = true;

    using Attributes = VLQuelmarkAttributes;

    /** 0 "Filter Topology" (choice), 1 "Quaver Depth", 2 "Quaver Rate", 3 "Breathniess"
        (real, stored as scaled unsigned fields: the kind answers their values); 0 choices
        outside parameter 0 and the integer value -1 for every index; six inputs, of which 3
        and 4 may be bound; one output. */
    static const VLOperatorTable kTable;

    static constexpr std::int32_t kFilters = 4;
    static constexpr std::int32_t kVowels = 12;
    static constexpr std::int32_t kMapSize = 32;

    explicit VLOpQuelmark(VLRenderEngineAttributes* owner);
    /** Base loading, then "attr" when the chunk's version is 1.2.0 or later and the payload
        holds at least 16 bytes. */
    VLOpQuelmark(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    /** Copies the base part (inactive), the block, the current vowel, the remembered
        articulation, reduction and shift and the derived values; the copy makes its own
        filters, generators, buffers and follower when it is activated. */
    VLOpQuelmark(const VLOpQuelmark& other);
    ~VLOpQuelmark() override;

    /** Clears every filter and its quaver phase, the shift value, the follower and the pulse
        generator. */
    void reset() override;
    /** See the class comment; the current vowel goes back to 6. */
    void setActive(bool active) override;

    /** Nothing without a record. Otherwise copies 16 bytes, folds the topology, recomputes the
        derived values and, while active, restarts the quaver. */
    void applyAttributes(const void* record) override;
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;
    /** Looks the control value bound to input 5 up again (while active). */
    void setControlValues(VLVector<VLControlValue*>* values) override;

    /** The stored field of parameters 1 to 3 as a value (see the class comment); the base
        answers the others. */
    double getRealValue(std::int32_t parameter) override;
    /** Parameters 1 to 3 inside their half-open range: the field is stored, 1; outside it 17.
        The base answers the others. */
    std::int32_t setRealValue(std::int32_t parameter, double value) override;

    /** The vowel (0..11) of map cell [row][column], rows from Y and columns from X (both
        0..31). */
    static std::int32_t vowelAt(std::int32_t row, std::int32_t column);
    /** Centre frequency in Hz of formant filter i (0..3) for vowel v (0..11). */
    static double formantFrequency(std::int32_t vowel, std::int32_t filter);

    std::int32_t getCurrentVowel() const { return currentVowel; }
    double getQuaverDepth() const { return quaverDepth; }
    double getQuaverRate() const { return quaverRate; }
    double getBreathiness() const { return breathiness; }
    /** Formant filter i while active, else null. */
    const VLBiquadFilter* getFilter(std::int32_t i) const;

private:
    void startQuaver();
    double sineAt(double phase) const;
    void releaseObjects();

    std::int32_t currentVowel = 6;
    double lastShift = 0.5;
    double lastArticulation = 0.0;
    double lastReduction = 1.0;
    // Blocks left in which new formant settings apply at once (see the class comment).
    std::int32_t settlingBlocks = 0;
    std::array<std::unique_ptr<VLBiquadFilter>, kFilters> filters;
    std::unique_ptr<VLPulseWidthMod> glottal;
    std::unique_ptr<double[]> scratch;
    std::unique_ptr<double[]> glottalBuffer;
    std::unique_ptr<VLPowerFollower> follower;
    double quaverDepth = 0.0;
    double quaverRate = 0.0;
    double breathiness = 0.0;
    std::unique_ptr<VLNoiseGenerator> breathNoise;
    std::array<double, kFilters> quaverIncrements{};
    const double* sineTable = nullptr;
    std::int32_t sineLength = 0;
    std::array<double, kFilters> quaverPhases{};
    /** Bound to input 5 while active; its current value is the one read in this block. */
    VLOpControlRecord shift;
};

} // namespace velmora
