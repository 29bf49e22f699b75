#include "network/operators/VLOpInput.h"

#include "dsp/VLBlockMath.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>
#include <cstring>

namespace velmora
{

namespace
{
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypeInput);
/** Most selectable channels. */
constexpr std::int64_t kMaxChannelWidth = 7;
} // namespace

VLOpInput::VLOpInput(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    applyAttributes(&attributes);
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, 0);
}

VLOpInput::VLOpInput(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    readAttributeBlock(chunk.get(), attributes);
    chunk.release();
    applyAttributes(&attributes);
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, 0);
}

VLOpInput::VLOpInput(const VLOpInput& other) : VLOperator(other), attributes(other.attributes) {}

VLOpInput::~VLOpInput()
{
    stopReading();
}

VLObject* VLOpInput::clone() const
{
    return new VLOpInput(*this);
}

const char* VLOpInput::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpInput::getTypeId() const
{
    return kOpTypeInput;
}

void VLOpInput::reset() {}

void VLOpInput::setActive(bool active)
{
    if (active)
        startReading();
    else
        stopReading();
}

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
    if (readingChannel >= 0 && getOwner() != nullptr)
        getOwner()->changeInputReaders(readingChannel, -1);
    readingChannel = -1;
}

void* VLOpInput::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpInput::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpInput::getPortName(std::int32_t direction, std::int32_t index) const
{
    return fixedPortName(direction, index, {}, {"Signal from Input"});
}

const char* VLOpInput::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpInput::getDescription() const
{
    return kKind.description;
}

std::int32_t VLOpInput::engineInputChannels() const
{
    return getOwner() != nullptr ? getOwner()->getInputChannelCount() : 0;
}

void VLOpInput::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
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

std::int32_t VLOpInput::getParameterCount()
{
    return 1;
}

const char* VLOpInput::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Input Channel" : nullptr;
}

const char* VLOpInput::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "The input channel from which signal originates." : nullptr;
}

VLParameterType VLOpInput::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::integer : VLParameterType::none;
}

VLIRange VLOpInput::getIntRange(std::int32_t parameter)
{
    if (parameter != 0)
        return VLIRange(-1, -1);
    const std::int64_t width =
        std::min<std::int64_t>(std::max(engineInputChannels(), 0), kMaxChannelWidth);
    return VLIRange(0, width);
}

std::int32_t VLOpInput::getChoiceCount(std::int32_t)
{
    return 0;
}

std::int32_t VLOpInput::getIntValue(std::int32_t parameter)
{
    return parameter == 0 ? attributes.channel : 0;
}

std::int32_t VLOpInput::setIntValue(std::int32_t parameter, std::int32_t value)
{
    if (parameter != 0)
        return kResultBadParameter;
    if (!inHalfOpenRange(getIntRange(0), value))
        return kResultBadParameter;
    attributes.channel = value;
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
