#pragma once

#include "network/VLOperatorKind.h"
#include "network/operators/VLOpControlRecord.h"

#include <cstdint>
#include <memory>

namespace velmora
{

class VLControlValue;
class VLSignalDistorter;

/** The attribute block of VLOpSignalShaper as stored in "attr": (x, y) pairs, then the
    count. */
struct VLSignalShaperAttributes
{
    /** Points of the block. */
    static constexpr std::int32_t kMaxPoints = 16;
    /** Full scale of a stored coordinate. */
    static constexpr std::int32_t kFixedOne = 32767;

    std::int32_t points[2 * kMaxPoints] = {0, 0, kFixedOne, kFixedOne};
    std::int32_t count = 2;
};

/** Maps a signal through a transfer curve of 2 to 16 breakpoints: input -1..1 covers the
    curve's x 0..1, and the curve's y 0..1 becomes the output -1..1 (looked up in a
    4096-entry table, so the identity curve returns the input quantised to 4096 steps).

    A control value bound to input 0 (through its control map) scales the input before the
    lookup, ramped per block from its value in the previous block to its current value; the
    per-input scale is not applied. After a reset the remembered values are 0, so the first
    block ramps up from silence. Without a bound control the gain is 1.

    Attribute block, 132 bytes, little-endian: 16 (int32 x, int32 y) points as fractions ×
    32767 (15 bits), then the int32 count 2..16; default the identity curve (0, 0), (32767,
    32767). Applying it folds the count into 2..16 by wrap-around, forces the first x to 0 and
    the last to 32767, masks every coordinate to 15 bits, and writes the curve's points back
    sorted by x without duplicate x (a later point with the same x replaces the earlier one).
    Chunks older than 1.3.0 store the points as doubles 0..1 in two older layouts, which the
    loading constructor converts.

    Ports: input 0 "Input (index) Signal", output 0 "Distorted Output Signal". One breakpoint
    parameter, "Breakpoints".

    The lookup table exists only while the operator is active and is rebuilt by every change
    of the points while active.

    Threads: process on the audio thread (no allocation, no lock); parameters, activation,
    control values, reset and loading on the thread that edits or loads the patch, serialised
    with rendering by the voice. */
class VLOpSignalShaper
    : public VLOperatorKind<VLOpSignalShaper, kOpTypeSignalShaper, VLSignalShaperAttributes>
{
public:
    /** The loading constructor reads the stored block itself: older chunks store another
        layout. */
    static constexpr bool kReadsOwnBlock = true;

    /** Points of the attribute block. */
    static constexpr std::int32_t kMaxPoints = VLSignalShaperAttributes::kMaxPoints;
    /** Full scale of a stored coordinate. */
    static constexpr std::int32_t kFixedOne = VLSignalShaperAttributes::kFixedOne;

    using Attributes = VLSignalShaperAttributes;

    /** 1 parameter: "Breakpoints", which the kind answers itself; 0 choices for every index;
        one input, one output. */
    static const VLOperatorTable kTable;

    /** The identity curve; one input, one output; no table until activation. */
    explicit VLOpSignalShaper(VLRenderEngineAttributes* owner);
    /** The base loader, then the points in the layout the chunk's version selects: 1.3.0 or
        later the 132-byte block of "attr"; 0.9.3 to 1.2.x a 264-byte record of "attr" (16
        double pairs, then the count); older a 264-byte record in the payload of the "op  "
        chunk itself (the count, 4 unused bytes, 16 double pairs). A record shorter than its
        layout leaves the identity curve. */
    VLOpSignalShaper(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk);
    /** The base copy, the block and the points; a curve of its own holding the same points,
        no bound control, inactive. */
    VLOpSignalShaper(const VLOpSignalShaper& other);
    VLOpSignalShaper& operator=(const VLOpSignalShaper&) = delete;
    ~VLOpSignalShaper() override;

    /** The remembered control values := 0. */
    void reset() override;
    /** Stores the flag, builds (or frees) the lookup table and, when activating, looks up the
        control value bound to input 0. */
    void setActive(bool active) override;
    /** Stores the pointer and, while active, looks up the control bound to input 0 again. */
    void setControlValues(VLVector<VLControlValue*>* values) override;

    /** Copies the 132-byte record when given, then brings the points into form as the class
        comment says and rebuilds the curve (and its table while active). */
    void applyAttributes(const void* record) override;
    /** Output 0 := input 0 through the curve; zeros while inactive. Audio thread. */
    void process(std::int32_t inputCount, const double* const* inputs, std::int32_t outputCount,
                 double* const* outputs, std::int32_t frames, VLOpExecDesc* descriptor) override;

    /** Parameter 0: the point count, with `points` at the curve's (x, y) pairs as fractions
        0..1; the base answers the others (0 and null). */
    std::int32_t getBreakpoints(std::int32_t parameter, const double** points) override;
    /** Parameter 0: the first min(count, 16) pairs of `points` are stored as
        trunc(value × 32767) (saturated; NaN gives 0), the count := that number, and the block
        is applied; 1. Another parameter, or null points with a positive count: 17. */
    std::int32_t setBreakpoints(std::int32_t parameter, std::int32_t count,
                                const double* points) override;

    /** The curve's points as (x, y) fractions, as getBreakpoints hands them out. */
    const double* getPoints() const { return pointCopy; }

private:
    void bindGainControl();
    void loadCurveFromPoints();

    std::unique_ptr<VLSignalDistorter> curve;
    double pointCopy[2 * kMaxPoints] = {0.0, 0.0, 1.0, 1.0};
    /** The control value bound to input 0, whose value ramps the gain across each block. */
    VLOpControlRecord gain;
};

} // namespace velmora
