#include "network/operators/VLOpSampleHold.h"

#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{

constexpr double kTriggerLevel = 0.5;
// Part of the remaining distance covered per frame: 0.1 in single precision.
constexpr double kGlide = static_cast<double>(0.1f);

} // namespace

VLOpSampleHold::VLOpSampleHold(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpSampleHold::VLOpSampleHold(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    SampleHoldAttributes stored;
    if (readAttributeBlock(chunk.get(), stored))
        applyAttributes(&stored);
    chunk.release();
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpSampleHold::VLOpSampleHold(const VLOpSampleHold& other) = default;

VLOpSampleHold::~VLOpSampleHold() = default;

VLObject* VLOpSampleHold::clone() const
{
    return new VLOpSampleHold(*this);
}

const char* VLOpSampleHold::getClassName() const
{
    return "VLOpSampleHold";
}

std::int32_t VLOpSampleHold::getTypeId() const
{
    return kOpTypeSampleHold;
}

void VLOpSampleHold::restart()
{
    latched = false;
    held = 0.0;
    output = 0.0;
}

void VLOpSampleHold::setActive(bool active)
{
    VLOperator::setActive(active);
    restart();
}

void VLOpSampleHold::reset()
{
    restart();
}

void* VLOpSampleHold::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpSampleHold::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpSampleHold::getPortName(std::int32_t direction, std::int32_t port) const
{
    return fixedPortName(direction, port, {"Capture Signal", "Hold Trigger"}, {"Hold Value"});
}

const char* VLOpSampleHold::getShortName() const
{
    return findOperatorKind(kOpTypeSampleHold)->shortName;
}

const char* VLOpSampleHold::getDescription() const
{
    return findOperatorKind(kOpTypeSampleHold)->description;
}

void VLOpSampleHold::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
}

void VLOpSampleHold::process(std::int32_t inputCount, const double* const* inputs,
                             std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                             VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!isActive() || !hasBlocks(inputCount, inputs, 2) || !hasBlocks(outputCount, outputs, 1))
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    const double* capture = inputs[0];
    const double* trigger = inputs[1];
    double* out = outputs[0];
    for (std::int32_t f = 0; f < n; ++f)
    {
        if (latched && trigger[f] < kTriggerLevel)
        {
            latched = false;
        }
        else if (!latched && trigger[f] >= kTriggerLevel)
        {
            latched = true;
            held = std::isfinite(capture[f]) ? capture[f] : 0.0;
        }
        output += (held - output) * kGlide;
        // Captures at opposite ends of the double range overflow the distance.
        if (!std::isfinite(output))
            output = held;
        out[f] = output;
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpSampleHold::getParameterCount()
{
    return 0;
}

const char* VLOpSampleHold::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Damping Type" : nullptr;
}

const char* VLOpSampleHold::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "Damping Filter Type for Value Transitions" : nullptr;
}

VLParameterType VLOpSampleHold::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::choice : VLParameterType::none;
}

std::int32_t VLOpSampleHold::getChoiceCount(std::int32_t)
{
    return 0;
}

} // namespace velmora
