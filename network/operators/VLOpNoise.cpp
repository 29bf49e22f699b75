#include "network/operators/VLOpNoise.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLNoiseGenerator.h"
#include "network/VLControlValue.h"
#include "foundation/VLException.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <cstring>

namespace velmora
{

namespace
{
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypeNoise);
/** Chunks written before this version stored the settings in another way. */
constexpr std::uint32_t kFirstStoredVersion = 100000;
constexpr std::int32_t kWhite = 1;
constexpr std::int32_t kBrown = 2;
} // namespace

VLOpNoise::VLOpNoise(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpNoise::VLOpNoise(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    if (readOperatorVersion(chunk.get()).value() >= kFirstStoredVersion)
        readAttributeBlock(chunk.get(), attributes);
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpNoise::VLOpNoise(const VLOpNoise& other)
    : VLOperator(other),
      generator(other.generator != nullptr ? new VLNoiseGenerator(*other.generator) : nullptr),
      attributes(other.attributes), ramp(other.ramp)
{
}

VLOpNoise::~VLOpNoise() = default;

VLObject* VLOpNoise::clone() const
{
    return new VLOpNoise(*this);
}

const char* VLOpNoise::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpNoise::getTypeId() const
{
    return kOpTypeNoise;
}

void VLOpNoise::setActive(bool active)
{
    VLOperator::setActive(active);
    generator.reset();
    if (active)
    {
        generator.reset(new VLNoiseGenerator());
        generator->prepare(true, ownerSampleRate(*this));
        configureGenerator();
    }
    bindControl();
}

void VLOpNoise::reset()
{
    if (!isActive() || generator == nullptr)
        return;
    generator->reset();
    ramp.clearValues();
}

void VLOpNoise::bindControl()
{
    ramp.control = isActive() ? boundControl(*this, 1) : nullptr;
}

void VLOpNoise::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    bindControl();
}

void VLOpNoise::configureGenerator()
{
    if (generator == nullptr)
        return;
    generator->setNoiseType(attributes.noiseType);
    generator->setInterpolate(attributes.interpolate != 0);
}

void* VLOpNoise::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpNoise::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpNoise::getPortName(std::int32_t direction, std::int32_t index) const
{
    return fixedPortName(direction, index, {"Brownian Deviation", "Change Interval"},
                         {"Noise Signal"});
}

const char* VLOpNoise::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpNoise::getDescription() const
{
    return kKind.description;
}

void VLOpNoise::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    std::memset(attributes.reserved, 0, sizeof attributes.reserved);
    attributes.noiseType = wrapIntoRange(attributes.noiseType, kWhite, kBrown);
    if (isActive())
        configureGenerator();
}

void VLOpNoise::process(std::int32_t inputCount, const double* const* inputs,
                        std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                        VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive() || generator == nullptr || out == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    double holdScale = 0.0;
    double unused = 0.0;
    // The hold time follows the control one block late: the ramp's start value.
    ramp.rampGain(getInputScale(1), holdScale, unused);
    const VLControlValue* deviationControl = boundControl(*this, 0);
    const double deviationScale =
        deviationControl != nullptr ? deviationControl->getPreviousValue() : 1.0;
    const double* deviation = inputOrZeros(inputCount, inputs, 0);

    if (isInputConnected(descriptor, 1))
        generator->process(out, inputOrZeros(inputCount, inputs, 1), deviation, deviationScale, n,
                           holdScale);
    else if (attributes.noiseType == kWhite)
        generator->fillWhite(out, n);
    else
        generator->processRandomWalk(out, deviation, deviationScale, n);

    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpNoise::getParameterCount()
{
    return 2;
}

const char* VLOpNoise::getParameterName(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "Noise Type";
    case 1:
        return "Interpolate";
    default:
        return nullptr;
    }
}

const char* VLOpNoise::getParameterDescription(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "The noise type.";
    case 1:
        return "Interpolates between random samples.";
    default:
        return nullptr;
    }
}

VLParameterType VLOpNoise::getParameterType(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return VLParameterType::choice;
    case 1:
        return VLParameterType::boolean;
    default:
        return VLParameterType::none;
    }
}

std::int32_t VLOpNoise::getChoiceCount(std::int32_t parameter)
{
    return parameter == 0 ? 2 : 0;
}

std::int32_t VLOpNoise::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0)
        return 0;
    return choice == 0 ? kWhite : kBrown;
}

const char* VLOpNoise::getChoiceName(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0)
        return nullptr;
    switch (choice)
    {
    case 0:
        return "White";
    case 1:
        return "Brown";
    default:
        return nullptr;
    }
}

std::int32_t VLOpNoise::getChoiceIndex(std::int32_t parameter)
{
    return parameter == 0 && attributes.noiseType == kBrown ? 1 : 0;
}

std::int32_t VLOpNoise::setChoiceIndex(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0 || choice < 0 || choice > 1)
        return kResultBadParameter;
    attributes.noiseType = choice == 0 ? kWhite : kBrown;
    applyAttributes(&attributes);
    return kResultSuccess;
}

bool VLOpNoise::getBoolValue(std::int32_t parameter)
{
    return parameter == 1 && attributes.interpolate != 0;
}

std::int32_t VLOpNoise::setBoolValue(std::int32_t parameter, bool value)
{
    if (parameter != 1)
        return kResultBadParameter;
    attributes.interpolate = value ? 1 : 0;
    applyAttributes(&attributes);
    return kResultSuccess;
}

} // namespace velmora
