#include "network/operators/VLOpEnvFollower.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLEnvFollower.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>

namespace velmora
{

namespace
{

static_assert(sizeof(VLOpEnvFollower::Attributes) == 8);
static_assert(operatorKindAttrSize(kOpTypeEnvFollower) == 8);

} // namespace

VLOpEnvFollower::VLOpEnvFollower(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    applyAttributes(nullptr);
    setOperatorPortCount(kInputPort, 1);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpEnvFollower::VLOpEnvFollower(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    Attributes stored;
    if (readAttributeBlock(chunk.get(), stored))
        attributes = stored;
    applyAttributes(nullptr);
    setOperatorPortCount(kInputPort, 1);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpEnvFollower::VLOpEnvFollower(const VLOpEnvFollower& other)
    : VLOperator(other), attributes(other.attributes)
{
}

VLOpEnvFollower::~VLOpEnvFollower() = default;

VLObject* VLOpEnvFollower::clone() const
{
    return new VLOpEnvFollower(*this);
}

const char* VLOpEnvFollower::getClassName() const
{
    return "VLOpEnvFollower";
}

std::int32_t VLOpEnvFollower::getTypeId() const
{
    return kOpTypeEnvFollower;
}

void VLOpEnvFollower::reset()
{
    if (follower)
        follower->reset();
}

void VLOpEnvFollower::setActive(bool active)
{
    VLOperator::setActive(active);
    follower.reset();
    if (!active)
        return;
    follower = std::make_unique<VLEnvFollower>();
    follower->prepare(true, ownerSampleRate(*this));
    follower->setRelease(attributes.decayRate);
}

void* VLOpEnvFollower::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpEnvFollower::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpEnvFollower::getPortName(std::int32_t direction, std::int32_t port) const
{
    return fixedPortName(direction, port, {"Input Signal"}, {"Output Follower Signal"});
}

const char* VLOpEnvFollower::getShortName() const
{
    return findOperatorKind(kOpTypeEnvFollower)->shortName;
}

const char* VLOpEnvFollower::getDescription() const
{
    return findOperatorKind(kOpTypeEnvFollower)->description;
}

void VLOpEnvFollower::applyAttributes(const void* record)
{
    if (record != nullptr)
        std::copy_n(static_cast<const Attributes*>(record), 1, &attributes);
    attributes.decayRate = wrapIntoRange(attributes.decayRate, kDecayMinimum, kDecayMaximum);
    if (follower)
        follower->setRelease(attributes.decayRate);
}

void VLOpEnvFollower::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (out != nullptr && n > 0 && follower && hasBlocks(inputCount, inputs, 1))
    {
        follower->process(out, inputs[0], n);
        zeroOutputs(outputCount, outputs, n, 1);
    }
    else
    {
        zeroOutputs(outputCount, outputs, n);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpEnvFollower::getParameterCount()
{
    return 1;
}

const char* VLOpEnvFollower::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Decay Rate" : nullptr;
}

const char* VLOpEnvFollower::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "A decay factor for following envelope (larger = longer)." : nullptr;
}

VLParameterType VLOpEnvFollower::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::real : VLParameterType::none;
}

VLIRange VLOpEnvFollower::getIntRange(std::int32_t)
{
    VLIRange range;
    range.setMinimum(-1);
    return range;
}

VLFRange VLOpEnvFollower::getRealRange(std::int32_t parameter)
{
    return parameter == 0 ? VLFRange(kDecayMinimum, kDecayMaximum) : VLFRange();
}

bool VLOpEnvFollower::hasParameterHint(std::int32_t parameter)
{
    return parameter == 0;
}

double VLOpEnvFollower::getParameterHint(std::int32_t parameter)
{
    return parameter == 0 ? kDecayMinimum : -1.0;
}

std::int32_t VLOpEnvFollower::getChoiceCount(std::int32_t)
{
    return 0;
}

double VLOpEnvFollower::getRealValue(std::int32_t parameter)
{
    return parameter == 0 ? attributes.decayRate : 0.0;
}

std::int32_t VLOpEnvFollower::setRealValue(std::int32_t parameter, double value)
{
    if (parameter != 0 || !inHalfOpenRange(getRealRange(0), value))
        return kResultBadParameter;
    attributes.decayRate = value;
    applyAttributes(nullptr);
    return kResultSuccess;
}

} // namespace velmora
