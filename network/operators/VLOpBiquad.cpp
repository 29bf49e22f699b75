#include "network/operators/VLOpBiquad.h"

#include "dsp/VLBiquadFilter.h"
#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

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
    : VLOperator(other), attributes(other.attributes), filter(new VLBiquadFilter(*other.filter)),
      settlingBlocks(other.settlingBlocks)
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
    settlingBlocks = kSettlingBlocks;
    if (isActive())
    {
        filter->setGlideRate(1.0 / ownerSampleRate(*this));
        filter->setQ(kActiveQ);
    }
}

void VLOpBiquad::setActive(bool active)
{
    VLOperator::setActive(active);
    const double rate = ownerSampleRate(*this);
    filter->prepare(active, rate);
    settlingBlocks = kSettlingBlocks;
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
    return fixedPortName(direction, index, {"Center Frequency ", "Q", "Unused", "Input Signal"},
                         {"Output Signal"});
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
    filter->prepare(isActive(), ownerSampleRate(*this));
    settlingBlocks = kSettlingBlocks;
}

void VLOpBiquad::process(std::int32_t inputCount, const double* const* inputs,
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
        const double frequency =
            getInputScale(0) * boundFactor(*this, 0) * inputOrZeros(inputCount, inputs, 0)[0];
        const double q =
            getInputScale(1) * boundFactor(*this, 1) * inputOrZeros(inputCount, inputs, 1)[0];
        filter->setFrequency(frequency);
        filter->setQ(q);
        if (settlingBlocks > 0)
        {
            --settlingBlocks;
            filter->settlePendingSettings();
        }
        filter->process(out, inputOrZeros(inputCount, inputs, kSignalInput), n, true);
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
