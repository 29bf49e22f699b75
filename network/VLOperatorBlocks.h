#pragma once

#include "foundation/VLRange.h"
#include "foundation/VLSmartPtr.h"
#include "foundation/VLString.h"
#include "network/VLControlValue.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperator.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace velmora
{

/** What every operator kind does with the blocks its process is handed and with what it reads
    from its engine: safe access to inputs and outputs, the frame count, silence, the control
    value bound to an input, parameter ranges and port names.

    A voice always hands over as many blocks as the kind has ports, each of kInternalBlockFrames
    frames, and a descriptor. These helpers keep a kind well-behaved when a caller hands over
    fewer (a short count, a null array or a null block), claims more frames than a block holds
    or gives no descriptor.

    Threads: everything except makePortName and fixedPortName is audio-thread safe: no
    allocation, no lock, no logging. The port-name helpers allocate and run on the thread that
    edits or shows the patch. */

/** kInternalBlockFrames zeros: what a missing input reads. Independent of any engine, so that
    a kind made without an owner reads silence too. Never written. */
extern const double kSilentBlock[kInternalBlockFrames];

/** The frame count process works with: `frames` clamped to 0 .. kInternalBlockFrames, the most
    a voice ever hands over and the length of every block. */
inline std::int32_t clampBlockFrames(std::int32_t frames)
{
    return std::clamp(frames, 0, kInternalBlockFrames);
}

/** Input `index` of a process call, or kSilentBlock when the call has no such input (a short
    count, a null array or a null block): a kind reads a missing input as silence. */
inline const double* inputOrZeros(std::int32_t inputCount, const double* const* inputs,
                                  std::int32_t index)
{
    if (inputs == nullptr || index < 0 || index >= inputCount || inputs[index] == nullptr)
        return kSilentBlock;
    return inputs[index];
}

/** The first sample of input `index` (0.0 for a missing input). */
inline double firstSample(std::int32_t inputCount, const double* const* inputs, std::int32_t index)
{
    return inputOrZeros(inputCount, inputs, index)[0];
}

/** Output `index` of a process call, or null when the call has no such output. The block
    itself may be null too. */
inline double* outputOrNull(std::int32_t outputCount, double* const* outputs, std::int32_t index)
{
    if (outputs == nullptr || index < 0 || index >= outputCount)
        return nullptr;
    return outputs[index];
}

/** Whether a call hands over at least `needed` blocks on one side, none of them null: for
    kinds that render nothing unless every port they use has its block. */
template <class Block> bool hasBlocks(std::int32_t count, const Block* blocks, std::int32_t needed)
{
    if (blocks == nullptr || count < needed)
        return false;
    for (std::int32_t k = 0; k < needed; ++k)
    {
        if (blocks[k] == nullptr)
            return false;
    }
    return true;
}

/** Writes zeros into the first `frames` frames of each of `count` blocks (null blocks
    skipped). Out of line, so that the blocks are cleared by the library's memset: an inlined
    string store, which the compiler picks for a count it knows to be at most one block, is
    slow for blocks of this size on some processors. */
void zeroBlocks(std::int32_t count, double* const* blocks, std::int32_t frames);

/** Writes zeros into the first `frames` frames of outputs `first` .. outputCount - 1, `first`
    being 0 or more (null blocks, a null array and a frame count of 0 or less write nothing). */
inline void zeroOutputs(std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        std::int32_t first = 0)
{
    if (outputs != nullptr && frames > 0 && first < outputCount)
        zeroBlocks(outputCount - first, outputs + first, frames);
}

/** Output 0 of a process call when the operator is active and the call hands it over;
    otherwise every output the call hands over is zeroed for `frames` frames and the answer is
    null. */
inline double* activeOutputOrZeros(const VLOperator& op, std::int32_t outputCount,
                                   double* const* outputs, std::int32_t frames)
{
    double* out = outputOrNull(outputCount, outputs, 0);
    if (op.isActive() && out != nullptr)
        return out;
    zeroOutputs(outputCount, outputs, frames);
    return nullptr;
}

/** The opening of a kind that renders only while active and handed at least `inputsNeeded`
    inputs and `outputsNeeded` outputs, none of them null: whether it renders this call. When
    it does not, every output the call hands over is zeroed for `frames` frames. */
inline bool readyToRender(const VLOperator& op, std::int32_t inputCount,
                          const double* const* inputs, std::int32_t inputsNeeded,
                          std::int32_t outputCount, double* const* outputs,
                          std::int32_t outputsNeeded, std::int32_t frames)
{
    if (op.isActive() && hasBlocks(inputCount, inputs, inputsNeeded) &&
        hasBlocks(outputCount, outputs, outputsNeeded))
        return true;
    zeroOutputs(outputCount, outputs, frames);
    return false;
}

/** Whether the descriptor gives input `input` a source block (a buffer id of 0 or more). No
    descriptor (a call from outside a voice) connects nothing. */
inline bool isInputConnected(const VLOpExecDesc* descriptor, std::int32_t input)
{
    return descriptor != nullptr && descriptor->getInputBufferId(input) >= 0;
}

/** The control value bound to input `input` through the operator's control map, or null when
    none is bound or the engine has no such control value. */
inline VLControlValue* boundControl(const VLOperator& op, std::int32_t input)
{
    return op.controlValueAt(op.getInputControlMap(input));
}

/** The current value of the control value bound to input `input`, or 1.0 when there is none:
    the factor an unbound input is read with. */
inline double boundFactor(const VLOperator& op, std::int32_t input)
{
    const VLControlValue* control = boundControl(op, input);
    return control != nullptr ? control->getCurrentValue() : 1.0;
}

/** Blocks after an activation or reset in which an operator's control inputs may still read
    less than their settled values: a route to a source the execution order reached earlier reads
    the previous block (zeros in the first one), and a bound control ramps up from 0 over the
    first block; each such stage delays a value by one block. Filters apply the settings of these
    blocks at once instead of gliding to them; the time sequencer measures its running stage
    again at their rates. */
constexpr std::int32_t kSettlingBlocks = 4;

/** The engine sample rate of the operator's owner in Hz (44100.0 without an owner). */
double ownerSampleRate(const VLOperator& op);

/** A real range given as {minimum, width}, the width kept exactly as given. */
constexpr VLFRange realRange(double minimum, double width)
{
    VLFRange range;
    range.setMinimum(minimum);
    range.setWidth(width);
    return range;
}

/** An integer range given as {minimum, width}. */
constexpr VLIRange intRange(std::int64_t minimum, std::int64_t width)
{
    VLIRange range;
    range.setMinimum(minimum);
    range.setWidth(width);
    return range;
}

/** Whether a parameter setter takes `value`: minimum <= value < minimum + width, in double
    arithmetic; NaN is refused. */
constexpr bool inHalfOpenRange(const VLFRange& range, double value)
{
    return value >= range.getMinimum() && value < range.getMinimum() + range.getWidth();
}

/** Whether an integer parameter setter takes `value`: minimum <= value < minimum + width
    (the maximum as VLIRange computes it). */
constexpr bool inHalfOpenRange(const VLIRange& range, std::int64_t value)
{
    return value >= range.getMinimum() && value < range.getMaximum();
}

/** Folds each real parameter field of `block` (a kind's attribute block) that the table
    names into [minimum, minimum + width] with wrapIntoRange, in table order: how a kind brings
    a block that arrived from a chunk or a record into range before using it. */
void wrapRealFields(void* block, const VLOperatorTable& table);

/** A new byte string holding a port name. */
VLSmartPtr<VLString> makePortName(const char* text);

/** The name of port `index` of a kind whose ports have fixed names: inputNames[index] for
    VLNetNode::kInputPort, outputNames[index] for VLNetNode::kOutputPort, and an empty pointer
    for another direction or an index outside the list. */
VLSmartPtr<VLString> fixedPortName(std::int32_t direction, std::int32_t index,
                                   std::initializer_list<const char*> inputNames,
                                   std::initializer_list<const char*> outputNames);

} // namespace velmora
