/*
 * Copies one of the engine's input channels to output 0 and keeps the engine attributes informed
 * of which channel is being read. The channel lives in the attribute block, is folded into the
 * engine's channels whenever a record is applied, and serves process as an index into the blocks
 * it is handed. readingChannel remembers the one reader count this operator has placed.
 * Activation, a channel change, deactivation and destruction all go through startReading and
 * stopReading, so the count is given back on the channel where it was taken.
 */
#include "network/operators/VLOpInput.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cstddef>

namespace velmora
{

namespace
{
/** Most selectable channels. */
constexpr std::int64_t kMaxChannelWidth = 7;

const VLParameterEntry kParameters[] = {
    intParameter("Input Channel", "The input channel from which signal originates.",
                 VLIRange(0, kMaxChannelWidth), offsetof(VLInputAttributes, channel)),
};
const char* const kOutputs[] = {"Signal from Input"};
} // namespace

const VLOperatorTable VLOpInput::kTable = VLOperatorTable()
                                              .withParameters(kParameters)
                                              .withOutputs(kOutputs)
                                              .withNoChoiceCount(0)
                                              .withNoIntValue(0, VLIRange(-1, -1));

VLOpInput::VLOpInput(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperatorKind(owner, chunk)
{
    applyAttributes(&attributes);
    // Drops the per-input settings a chunk may carry: the kind has no inputs.
    setOperatorPortCount(kInputPort, 0);
}

// readingChannel is not copied and starts at -1. Copying it would make the clone's destructor
// withdraw a reader that only the original had counted.
VLOpInput::VLOpInput(const VLOpInput& other) : VLOperatorKind(other) {}

VLOpInput::~VLOpInput()
{
    stopReading();
}

void VLOpInput::reset() {}

void VLOpInput::setActive(bool active)
{
    if (active)
        startReading();
    else
        stopReading();
}

// Moves the count to the current channel: going from 2 to 5 takes one reader off 2 and adds one to
// 5. Repeated activation on the same channel returns early, so it is not counted twice.
void VLOpInput::startReading()
{
    if (readingChannel == attributes.channel)
        return;
    stopReading();
    if (getOwner() == nullptr)
        return;
    getOwner()->changeInputReaders(attributes.channel, 1);
    readingChannel = attributes.channel;
}

void VLOpInput::stopReading()
{
    // Uses the remembered channel, since attributes.channel may already hold the new one when
    // applyAttributes leads here.
    if (readingChannel >= 0 && getOwner() != nullptr)
        getOwner()->changeInputReaders(readingChannel, -1);
    readingChannel = -1;
}

std::int32_t VLOpInput::engineInputChannels() const
{
    return getOwner() != nullptr ? getOwner()->getInputChannelCount() : 0;
}

void VLOpInput::applyAttributes(const void* record)
{
    adoptRecord(record);
    // Without input channels the range would reach down to -1, a channel that never exists.
    const std::int32_t last = std::max(engineInputChannels() - 1, 0);
    attributes.channel = wrapIntoRange(attributes.channel, 0, last);
    if (readingChannel >= 0)
        startReading(); // follows a new channel
}

void VLOpInput::process(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    // A channel the call does not hand over reads as silence.
    if (inputCount > 0 && out != nullptr)
        vecCopy(n, out, inputOrZeros(inputCount, inputs, attributes.channel));
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

VLIRange VLOpInput::getIntRange(std::int32_t parameter)
{
    if (parameter != 0)
        return VLOperator::getIntRange(parameter);
    // An engine with 2 inputs gives width 2, one with 12 gives 7, and one without inputs gives an
    // empty range, in which setIntValue accepts nothing.
    const std::int64_t width =
        std::min<std::int64_t>(std::max(engineInputChannels(), 0), kMaxChannelWidth);
    return VLIRange(0, width);
}

std::int32_t VLOpInput::setIntValue(std::int32_t parameter, std::int32_t value)
{
    // The table's range is the widest; the engine's channels narrow it.
    if (parameter != 0 || !inHalfOpenRange(getIntRange(0), value))
        return kResultBadParameter;
    return VLOperator::setIntValue(parameter, value);
}

} // namespace velmora
