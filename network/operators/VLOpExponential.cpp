#include "network/operators/VLOpExponential.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLPcmAnalyzer.h"
#include "network/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>
#include <cstring>

namespace velmora
{

namespace
{

constexpr std::int32_t kParameterCount = 7;

const VLFRange kRanges[kParameterCount] = {
    VLFRange(-10.0, 10.0),
    VLFRange(-10.0, 10.0),
    VLFRange(-1.0, 1.0),
    VLFRange(-1.0, 1.0),
    VLFRange(static_cast<double>(0.01f), 5.0),
    VLFRange(static_cast<double>(0.01f), 5.0),
    VLFRange(0.25, static_cast<double>(0.999f)),
};

const char* const kNames[kParameterCount] = {
    "Attack Velocity", "Decay Velocity",   "Full On",   "Full Off",
    "Attack Duration", "Release Duration", "Threshold",
};

const char* const kDescriptions[kParameterCount] = {
    "Attack Velocity, power value of attack curve",
    "Decay Velocity, power value of decay curve",
    "Full On exponential value at end of attack",
    "Full Off exponential value at end of decay",
    "Attack Duration, time for full-on value to be reached",
    "Decay Duration, time for full-off value to be reached after attack",
    "Trigger Threshold, instantaneous trigger input value to start exponential envelope",
};

double* field(VLOpExponential::ExponentialAttributes& a, std::int32_t parameter)
{
    double* fields[kParameterCount] = {&a.attackVelocity, &a.decayVelocity, &a.fullOn,   &a.fullOff,
                                       &a.attackDuration, &a.decayDuration, &a.threshold};
    return parameter >= 0 && parameter < kParameterCount ? fields[parameter] : nullptr;
}

constexpr VLRealParameterTable kTable{kParameterCount, kNames, kDescriptions, kRanges};

} // namespace

VLOpExponential::VLOpExponential(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setPorts();
    applyAttributes(nullptr);
}

VLOpExponential::VLOpExponential(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    ExponentialAttributes stored;
    const bool found = readAttributeBlock(chunk.get(), stored);
    chunk.release();
    setPorts();
    applyAttributes(found ? &stored : nullptr);
}

VLOpExponential::VLOpExponential(const VLOpExponential& other)
    : VLOperator(other), attributes(other.attributes),
      pulse(std::make_unique<VLExponentialPulse>(*other.pulse))
{
}

VLOpExponential::~VLOpExponential() = default;

void VLOpExponential::setPorts()
{
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 2);
}

VLObject* VLOpExponential::clone() const
{
    return new VLOpExponential(*this);
}

const char* VLOpExponential::getClassName() const
{
    return "VLOpExponential";
}

std::int32_t VLOpExponential::getTypeId() const
{
    return kOpTypeExponential;
}

void VLOpExponential::setActive(bool active)
{
    VLOperator::setActive(active);
    pulse->setActive(active);
}

void VLOpExponential::reset()
{
    pulse->reset();
}

void* VLOpExponential::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpExponential::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpExponential::getPortName(std::int32_t direction, std::int32_t port) const
{
    return fixedPortName(direction, port, {"Input Modulated Signal", "Input Trigger Signal"},
                         {"Output Modulated Signal", "Output Exponential Envelope"});
}

const char* VLOpExponential::getShortName() const
{
    return findOperatorKind(kOpTypeExponential)->shortName;
}

const char* VLOpExponential::getDescription() const
{
    return findOperatorKind(kOpTypeExponential)->description;
}

void VLOpExponential::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    for (std::int32_t p = 0; p < kParameterCount; ++p)
    {
        double* value = field(attributes, p);
        *value = wrapIntoRange(*value, kRanges[p].getMinimum(), kRanges[p].getMaximum());
    }

    const double rate = ownerSampleRate(*this);
    auto made = std::make_unique<VLExponentialPulse>(
        attributes.attackVelocity, attributes.decayVelocity, attributes.fullOn, attributes.fullOff,
        saturateToInt32(rate * attributes.attackDuration),
        saturateToInt32(rate * attributes.decayDuration), attributes.fullOff);
    made->reset();
    made->setActive(isActive());
    pulse = std::move(made);
}

void VLOpExponential::process(std::int32_t inputCount, const double* const* inputs,
                              std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                              VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!isActive() || !hasBlocks(inputCount, inputs, 2) || !hasBlocks(outputCount, outputs, 2))
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    const double trigger =
        VLPcmAnalyzer::peakLevel(inputs[1], n) * getInputScale(1) * boundFactor(*this, 1);
    if (trigger >= attributes.threshold)
        pulse->retrigger();
    pulse->process(outputs[1], n);
    vecMultiply(n, outputs[0], outputs[1], inputs[0]);
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpExponential::getParameterCount()
{
    return kParameterCount;
}

const char* VLOpExponential::getParameterName(std::int32_t parameter)
{
    return kTable.name(parameter);
}

const char* VLOpExponential::getParameterDescription(std::int32_t parameter)
{
    return kTable.description(parameter);
}

VLParameterType VLOpExponential::getParameterType(std::int32_t parameter)
{
    return kTable.type(parameter);
}

VLFRange VLOpExponential::getRealRange(std::int32_t parameter)
{
    return kTable.range(parameter);
}

std::int32_t VLOpExponential::getChoiceCount(std::int32_t)
{
    return 0;
}

double VLOpExponential::getRealValue(std::int32_t parameter)
{
    const double* value = field(attributes, parameter);
    return value != nullptr ? *value : 0.0;
}

std::int32_t VLOpExponential::setRealValue(std::int32_t parameter, double value)
{
    if (!kTable.accepts(parameter, value))
        return kResultBadParameter;
    *field(attributes, parameter) = value;
    applyAttributes(nullptr);
    return kResultSuccess;
}

} // namespace velmora
