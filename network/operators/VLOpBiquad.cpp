#include "network/operators/VLOpBiquad.h"

#include "dsp/VLBiquadFilter.h"
#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"
#include "network/operators/VLOpBlockAccess.h"

#include <cstring>

namespace velmora
{

namespace
{
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypeBiquad);
constexpr std::int32_t kInputs = 4;
constexpr std::int32_t kSignalInput = 3;
constexpr std::int32_t kChoiceCount = 5;
const char* const kChoiceNames[kChoiceCount] = {"Lowpass", "Highpass", "Bandpass", "Notch",
                                                "Allpass"};
constexpr double kActiveQ = 0.5;
} // namespace

VLOpBiquad::VLOpBiquad(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    applyAttributes(nullptr);
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, kInputs);
}

VLOpBiquad::VLOpBiquad(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    readAttributeBlock(chunk.get(), attributes);
    applyAttributes(nullptr);
    setOperatorPortCount(kOutputPort, 1);
    setOperatorPortCount(kInputPort, kInputs);
}

VLOpBiquad::VLOpBiquad(const VLOpBiquad& other)
    : VLOperator(other), attributes(other.attributes), filter(new VLBiquadFilter(*other.filter))
{
}

VLOpBiquad::~VLOpBiquad() = default;

VLObject* VLOpBiquad::clone() const
{
    return new VLOpBiquad(*this);
}

const char* VLOpBiquad::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpBiquad::getTypeId() const
{
    return kOpTypeBiquad;
}

void VLOpBiquad::reset()
{
    filter->reset();
    if (isActive())
    {
        filter->setGlideRate(1.0 / opblock::sampleRate(*this));
        filter->setQ(kActiveQ);
    }
}

void VLOpBiquad::setActive(bool active)
{
    VLOperator::setActive(active);
    const double rate = opblock::sampleRate(*this);
    filter->prepare(active, rate);
    if (active)
    {
        filter->setGlideRate(1.0 / rate);
        filter->setQ(kActiveQ);
    }
}

void* VLOpBiquad::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpBiquad::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpBiquad::getPortName(std::int32_t direction, std::int32_t index) const
{
    if (direction == kInputPort)
    {
        switch (index)
        {
        case 0:
            return opblock::portName("Center Frequency ");
        case 1:
            return opblock::portName("Q");
        case 2:
            return opblock::portName("Unused");
        case 3:
            return opblock::portName("Input Signal");
        default:
            break;
        }
    }
    else if (direction == kOutputPort && index == 0)
    {
        return opblock::portName("Output Signal");
    }
    return VLSmartPtr<VLString>();
}

const char* VLOpBiquad::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpBiquad::getDescription() const
{
    return kKind.description;
}

void VLOpBiquad::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    attributes.filterType = wrapIntoRange(attributes.filterType, 1, 5);

    filter.reset(new VLBiquadFilter());
    filter->setFilterType(attributes.filterType);
    filter->prepare(isActive(), opblock::sampleRate(*this));
}

void VLOpBiquad::process(std::int32_t inputCount, const double* const* inputs,
                         std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                         VLOpExecDesc* descriptor)
{
    const std::int32_t n = opblock::frameCount(frames);
    double* out = opblock::output(outputCount, outputs, 0);
    if (!isActive() || out == nullptr)
    {
        opblock::zeroOutputs(outputCount, outputs, n);
    }
    else
    {
        const double frequency = getInputScale(0) * opblock::boundFactor(*this, 0) *
                                 opblock::input(inputCount, inputs, 0)[0];
        const double q = getInputScale(1) * opblock::boundFactor(*this, 1) *
                         opblock::input(inputCount, inputs, 1)[0];
        filter->setFrequency(frequency);
        filter->setQ(q);
        filter->process(out, opblock::input(inputCount, inputs, kSignalInput), n, true);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpBiquad::getParameterCount()
{
    return 1;
}

const char* VLOpBiquad::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Filter Type" : nullptr;
}

const char* VLOpBiquad::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "Filter Type" : nullptr;
}

VLParameterType VLOpBiquad::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::choice : VLParameterType::none;
}

std::int32_t VLOpBiquad::getChoiceCount(std::int32_t parameter)
{
    return parameter == 0 ? kChoiceCount : 0;
}

std::int32_t VLOpBiquad::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    return parameter == 0 && choice >= 0 && choice < kChoiceCount ? choice + 1 : 0;
}

const char* VLOpBiquad::getChoiceName(std::int32_t parameter, std::int32_t choice)
{
    return parameter == 0 && choice >= 0 && choice < kChoiceCount ? kChoiceNames[choice] : nullptr;
}

std::int32_t VLOpBiquad::getChoiceIndex(std::int32_t parameter)
{
    if (parameter == 0 && attributes.filterType >= 2 && attributes.filterType <= kChoiceCount)
        return attributes.filterType - 1;
    return 0;
}

std::int32_t VLOpBiquad::setChoiceIndex(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0 || choice < 0 || choice >= kChoiceCount)
        return kResultBadParameter;
    attributes.filterType = choice + 1;
    applyAttributes(&attributes);
    return kResultSuccess;
}

bool VLOpBiquad::getInputFlag(std::int32_t input)
{
    return input >= 0 && input < kSignalInput;
}

} // namespace velmora
