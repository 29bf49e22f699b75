#include "network/operators/VLOpDelay.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLDelayLine.h"
#include "network/VLControlValue.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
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
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypeDelay);
// The scalar's range: the single-precision 0.001 and the width that takes it up to the
// single-precision 0.99 (0.99f - 0.001f in double, not the single-precision 0.989).
constexpr double kScalarMinimum = static_cast<double>(0.001f);
constexpr double kScalarWidth = 0.9890000094892457;

double clampRatio(double ratio)
{
    if (std::isnan(ratio) || ratio < 0.0)
        return 0.0;
    return ratio > 1.0 ? 1.0 : ratio;
}

std::int32_t allocationFor(double sampleRate)
{
    return saturateToInt32(VLOpDelay::kLongestDelay * sampleRate);
}
} // namespace

VLOpDelay::VLOpDelay(VLRenderEngineAttributes* owner)
    : VLOperator(owner), line(new VLDelayLine(allocationFor(ownerSampleRate(*this))))
{
    applyAttributes(nullptr);
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, 2);
}

VLOpDelay::VLOpDelay(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk), line(new VLDelayLine(allocationFor(ownerSampleRate(*this))))
{
    readAttributeBlock(chunk.get(), attributes);
    applyAttributes(nullptr);
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, 2);
}

VLOpDelay::VLOpDelay(const VLOpDelay& other)
    : VLOperator(other), attributes(other.attributes), line(new VLDelayLine(*other.line)),
      lastRatio(other.lastRatio), capacity(other.capacity)
{
}

VLOpDelay::~VLOpDelay() = default;

VLObject* VLOpDelay::clone() const
{
    return new VLOpDelay(*this);
}

const char* VLOpDelay::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpDelay::getTypeId() const
{
    return kOpTypeDelay;
}

void VLOpDelay::sizeLine(bool clear)
{
    line->setCapacity(clear, capacity);
    // The line keeps its positions across a new length; start it over so that the delay in
    // samples follows the fraction the inputs ask for.
    line->reset();
    line->setDelay(lastRatio);
}

void VLOpDelay::reset()
{
    line->reset();
    line->setDelay(lastRatio);
}

void VLOpDelay::setActive(bool active)
{
    VLOperator::setActive(active);
    sizeLine(active);
}

void* VLOpDelay::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpDelay::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpDelay::getPortName(std::int32_t direction, std::int32_t index) const
{
    return fixedPortName(direction, index, {"Input Signal", "Duration Ratio"}, {"Output Signal"});
}

const char* VLOpDelay::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpDelay::getDescription() const
{
    return kKind.description;
}

void VLOpDelay::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    attributes.maximumDelay = wrapIntoRange(attributes.maximumDelay, 0.0, kLongestDelay);
    attributes.postDelayScalar =
        wrapIntoRange(attributes.postDelayScalar, kScalarMinimum, kScalarMinimum + kScalarWidth);

    const double samples = ownerSampleRate(*this) * attributes.maximumDelay;
    std::int32_t length = saturateToInt32(samples);
    if (static_cast<double>(length) != samples)
        length = saturateToInt32(samples + 1.0);
    // The engine rate may have risen since the line was allocated.
    capacity = std::min(length, line->getAllocatedLength());
    sizeLine(isActive());
}

void VLOpDelay::process(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive() || out == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
    }
    else
    {
        double ratio = clampRatio(inputOrZeros(inputCount, inputs, 1)[0]);
        if (const VLControlValue* control = boundControl(*this, 1))
            ratio = clampRatio(ratio * control->getCurrentValue());
        if (ratio != lastRatio)
            line->setDelay(ratio);
        lastRatio = ratio;
        line->process(n, inputOrZeros(inputCount, inputs, 0), out);
        vecScale(n, out, out, attributes.postDelayScalar);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpDelay::getParameterCount()
{
    return 2;
}

const char* VLOpDelay::getParameterName(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "Post Delay Scalar";
    case 1:
        return "Max Delay (sec)";
    default:
        return nullptr;
    }
}

const char* VLOpDelay::getParameterDescription(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "After delay signal scaled by this amount.  Should be an attenuation value.";
    case 1:
        return "Maximum time duration of delay, in seconds.";
    default:
        return nullptr;
    }
}

VLParameterType VLOpDelay::getParameterType(std::int32_t parameter)
{
    return parameter == 0 || parameter == 1 ? VLParameterType::real : VLParameterType::none;
}

VLIRange VLOpDelay::getIntRange(std::int32_t)
{
    return intRange(-1, 0);
}

VLFRange VLOpDelay::getRealRange(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return realRange(kScalarMinimum, kScalarWidth);
    case 1:
        return realRange(0.0, kLongestDelay);
    default:
        return VLFRange();
    }
}

bool VLOpDelay::hasParameterHint(std::int32_t parameter)
{
    return parameter == 1;
}

double VLOpDelay::getParameterHint(std::int32_t parameter)
{
    return parameter == 1 ? 0.0 : -1.0;
}

std::int32_t VLOpDelay::getChoiceCount(std::int32_t)
{
    return 0;
}

double VLOpDelay::getRealValue(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return attributes.postDelayScalar;
    case 1:
        return attributes.maximumDelay;
    default:
        return 0.0;
    }
}

std::int32_t VLOpDelay::setRealValue(std::int32_t parameter, double value)
{
    if (parameter != 0 && parameter != 1)
        return kResultBadParameter;
    if (!inHalfOpenRange(getRealRange(parameter), value))
        return kResultBadParameter;
    if (parameter == 0)
        attributes.postDelayScalar = value;
    else
        attributes.maximumDelay = value;
    applyAttributes(&attributes);
    return kResultSuccess;
}

bool VLOpDelay::getInputFlag(std::int32_t input)
{
    return input == 1;
}

} // namespace velmora
