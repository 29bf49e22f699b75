/*
 * Shapes a signal through a breakpoint curve and keeps three forms of the points in step: the
 * integer block that is stored, the curve object that does the mapping, and pointCopy, the
 * fractions handed to callers. Loading and editing both end in applyAttributes, which normalises
 * the block, feeds the curve and reads the result back. The copy constructor instead fills its
 * curve from points already in form. Rendering reads only the curve and the gain record, which
 * activation and new control values bind.
 */
#include "network/operators/VLOpSignalShaper.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLSignalDistorter.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"

#include <algorithm>
#include <cstddef>

namespace velmora
{

namespace
{

/** 1 / 32767: a stored coordinate as a fraction. */
constexpr double kFixedToFraction = 3.051850947599719e-05;
/** A coordinate's low 15 bits, so a negative value wraps into 0..32767. */
std::int32_t maskCoordinate(std::int32_t value)
{
    // Wraps rather than clamps: 32768 becomes 0, 40000 becomes 7232 and -1 becomes 32767.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0x7FFFu);
}

/** Versions from which "attr" holds the current block, and from which it holds the double
    record; older chunks keep the double record in the "op  " payload. */
constexpr std::uint32_t kFixedPointVersion = versionValue(1, 3, 0);
constexpr std::uint32_t kAttrRecordVersion = versionValue(0, 9, 3);

/** Bytes of the older double records (16 pairs of doubles and a count, padded). */
constexpr std::int32_t kDoubleRecordSize = 264;

std::int32_t toFixed(double fraction)
{
    // The fraction is cut, not rounded: 0.5 gives 16383.5 and is stored as 16383.
    return saturateToInt32(fraction * VLOpSignalShaper::kFixedOne);
}

/** Converts an older record of 16 (double x, double y) pairs at `pairs` and an int32 count at
    `countAt` into the current block. */
void convertDoubleRecord(const std::uint8_t* pairs, const std::uint8_t* countAt,
                         VLOpSignalShaper::Attributes& block)
{
    // Reads 256 bytes of pairs without a length check, so the caller must have checked the record
    // size first.
    for (std::int32_t i = 0; i < 2 * VLOpSignalShaper::kMaxPoints; ++i)
        block.points[i] = toFixed(loadDoubleLE(pairs + 8 * i));
    // The count is taken as stored and may be out of range until applyAttributes folds it.
    block.count = loadInt32LE(countAt);
}

const VLParameterEntry kParameters[] = {
    listParameter("Breakpoints", "Segment Breakpoint Editor", VLParameterType::breakpoints),
};

const char* const kInputs[] = {"Input (index) Signal"};
const char* const kOutputs[] = {"Distorted Output Signal"};

} // namespace

const VLOperatorTable VLOpSignalShaper::kTable =
    VLOperatorTable(kParameters, kInputs, kOutputs).withNoChoiceCount(0);

VLOpSignalShaper::VLOpSignalShaper(VLRenderEngineAttributes* owner)
    : VLOperatorKind(owner),
      curve(std::make_unique<VLSignalDistorter>(VLSignalDistorter::kBreakpointCurve, 1.0))
{
    applyAttributes(nullptr);
}

VLOpSignalShaper::VLOpSignalShaper(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk),
      curve(std::make_unique<VLSignalDistorter>(VLSignalDistorter::kBreakpointCurve, 1.0))
{
    // Compared unsigned, as every kind compares stored versions: a wrapped value is large.
    const std::uint32_t version = readOperatorVersion(chunk.get()).value();
    // Starts as the identity curve, which stays in place when an older record is absent or too
    // short.
    Attributes block;
    if (chunk.isNull())
    {
        // Nothing stored: the identity curve.
    }
    else if (version >= kFixedPointVersion)
    {
        readAttributeBlock(chunk.get(), block);
    }
    else if (version >= kAttrRecordVersion)
    {
        const VLSmartPtr<VLRiffPacker> stored = chunk->findChild(kChunkIdAttributes);
        // The size check covers both reads: pairs in bytes 0 to 255, the count at 256.
        if (!stored.isNull() && stored->getPayloadLength() >= kDoubleRecordSize)
            convertDoubleRecord(stored->getPayload(), stored->getPayload() + 256, block);
    }
    else if (chunk->getPayloadLength() >= kDoubleRecordSize)
    {
        // Here the count comes first and the pairs start at byte 8, so they end exactly at 8 + 256
        // = 264.
        convertDoubleRecord(chunk->getPayload() + 8, chunk->getPayload(), block);
    }
    // Whichever layout was read, the values go through the same folding, so the branches above
    // need no range checks of their own.
    applyAttributes(&block);
}

VLOpSignalShaper::VLOpSignalShaper(const VLOpSignalShaper& other)
    : VLOperatorKind(other),
      curve(std::make_unique<VLSignalDistorter>(VLSignalDistorter::kBreakpointCurve, 1.0))
{
    std::copy_n(other.pointCopy, 2 * kMaxPoints, pointCopy);
    // The copied points are already sorted and free of duplicates, so they go straight into the
    // new curve without another pass through the integer form.
    loadCurveFromPoints();
}

VLOpSignalShaper::~VLOpSignalShaper() = default;

void VLOpSignalShaper::reset()
{
    gain.clearValues();
    curve->reset();
}

void VLOpSignalShaper::setActive(bool active)
{
    VLOperator::setActive(active);
    curve->setActive(active);
    if (active)
        bindGainControl();
}

void VLOpSignalShaper::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    // While inactive only the pointer is stored; setActive does the lookup later.
    if (isActive())
        bindGainControl();
}

void VLOpSignalShaper::bindGainControl()
{
    gain.control = boundControl(*this, 0);
}

void VLOpSignalShaper::loadCurveFromPoints()
{
    curve->clearCurve();
    // The second bound keeps the reads inside pointCopy whatever the count says.
    for (std::int32_t i = 0; i < attributes.count && i < kMaxPoints; ++i)
        curve->insertBreakpoint(pointCopy[2 * i], pointCopy[2 * i + 1]);
}

void VLOpSignalShaper::applyAttributes(const void* record)
{
    adoptRecord(record);
    // The folded count stays local for now; the block's own count is written at the end, once the
    // curve has dropped duplicates.
    std::int32_t count = wrapIntoRange(attributes.count, 2, kMaxPoints);
    curve->clearCurve();
    // The ends are pinned before the loop so that they reach the curve too, and masking leaves 0
    // and 32767 unchanged. The last point is the last by index, not by x: with 5 points it is
    // points[8].
    attributes.points[0] = 0;
    attributes.points[2 * (count - 1)] = kFixedOne;
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::int32_t& x = attributes.points[2 * i];
        std::int32_t& y = attributes.points[2 * i + 1];
        x = maskCoordinate(x);
        y = maskCoordinate(y);
        curve->insertBreakpoint(x * kFixedToFraction, y * kFixedToFraction);
    }
    // The curve may hold fewer points than were inserted: x values 0, 100, 100, 32767 leave 3. The
    // two pinned ends differ in x, so at least 2 remain.
    count = std::min(curve->getBreakpointCount(), kMaxPoints);
    for (std::int32_t i = 0; i < count; ++i)
    {
        double x = 0.0;
        double y = 0.0;
        curve->getBreakpoint(i, x, y);
        pointCopy[2 * i] = x;
        pointCopy[2 * i + 1] = y;
        // Writing back from the curve gives the block the same order and number of points as
        // pointCopy. Entries past the new count keep their old contents.
        attributes.points[2 * i] = toFixed(x);
        attributes.points[2 * i + 1] = toFixed(y);
    }
    attributes.count = count;
    // Comes after the last insertion so that an active operator's lookup table is built from the
    // complete new set of points.
    curve->setActive(isActive());
}

void VLOpSignalShaper::process(std::int32_t inputCount, const double* const* inputs,
                               std::int32_t outputCount, double* const* outputs,
                               std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (out != nullptr && n > 0 && isActive() && hasBlocks(inputCount, inputs, 1))
    {
        double g0 = 1.0;
        double g1 = 1.0;
        // With a bound control the gain runs from the last block's value to this one's, say 0.2 to
        // 0.6, which avoids a step at the block boundary. Otherwise both ends stay at 1.
        if (gain.advance())
        {
            g0 = gain.previous;
            g1 = gain.current;
        }
        curve->process(out, inputs[0], n, g0, g1);
        // Starts at output 1, leaving the signal just written to output 0 alone.
        zeroOutputs(outputCount, outputs, n, 1);
    }
    else
    {
        zeroOutputs(outputCount, outputs, n);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpSignalShaper::getBreakpoints(std::int32_t parameter, const double** points)
{
    if (parameter != 0)
        return VLOperator::getBreakpoints(parameter, points);
    // The caller gets the operator's own array, whose contents change with the next
    // applyAttributes.
    if (points != nullptr)
        *points = pointCopy;
    return std::max(attributes.count, 0);
}

std::int32_t VLOpSignalShaper::setBreakpoints(std::int32_t parameter, std::int32_t count,
                                              const double* points)
{
    const std::int32_t taken = std::min(count, kMaxPoints);
    // Checked before anything is written, so a rejected call leaves the block and the curve as
    // they were. Null points pass when the count is zero or negative, since nothing is read then.
    if (parameter != 0 || (taken > 0 && points == nullptr))
        return kResultBadParameter;
    for (std::int32_t i = 0; i < 2 * taken; ++i)
        attributes.points[i] = toFixed(points[i]);
    // May be below 2 at this moment; applyAttributes folds it before it is used as an index.
    attributes.count = taken;
    applyAttributes(nullptr);
    return kResultSuccess;
}

} // namespace velmora
