#include "network/operators/VLOpPulseWidthModulator.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLPulseWidthMod.h"
#include "dsp/VLWaveforms.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <cstring>

namespace velmora
{

namespace
{
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypePulseWidthModulator);
constexpr std::int32_t kTableLength = 32768;
constexpr std::int32_t kPulseTypeCount = 11;
constexpr std::int32_t kModulationTypeCount = 3;
const char* const kPulseNames[kPulseTypeCount] = {
    "Sine Period",           "Square Period",       "Triangle Period",   "Sawtooth Period",
    "Hanning Pulse",         "Square Pulse",        "Parabolic Pulse",   "Glottal Pulse",
    "Inverse Glottal Pulse", "Cardinal Sine Pulse", "Glottal Derivative"};
const char* const kModulationNames[kModulationTypeCount] = {"Stretched and Offset", "Period Locked",
                                                            "Shape Modulated"};

std::int32_t choiceCountOf(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return kPulseTypeCount;
    case 1:
        return kModulationTypeCount;
    default:
        return 0;
    }
}
} // namespace

VLOpPulseWidthModulator::VLOpPulseWidthModulator(VLRenderEngineAttributes* owner)
    : VLOperator(owner), player(new VLPulseWidthMod())
{
    setOperatorPortCount(kInputPort, 3);
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpPulseWidthModulator::VLOpPulseWidthModulator(VLRenderEngineAttributes* owner,
                                                 VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk), player(new VLPulseWidthMod())
{
    readAttributeBlock(chunk.get(), attributes);
    setOperatorPortCount(kInputPort, 3);
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpPulseWidthModulator::VLOpPulseWidthModulator(const VLOpPulseWidthModulator& other)
    : VLOperator(other), player(new VLPulseWidthMod(*other.player)), attributes(other.attributes),
      ramp(other.ramp)
{
    // The copy's player must not depend on what the source's player was handed.
    applyTable();
}

VLOpPulseWidthModulator::~VLOpPulseWidthModulator() = default;

VLObject* VLOpPulseWidthModulator::clone() const
{
    return new VLOpPulseWidthModulator(*this);
}

const char* VLOpPulseWidthModulator::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpPulseWidthModulator::getTypeId() const
{
    return kOpTypePulseWidthModulator;
}

void VLOpPulseWidthModulator::setActive(bool active)
{
    VLOperator::setActive(active);
    reset();
    player->prepare(active, ownerSampleRate(*this));
    bindControl();
}

void VLOpPulseWidthModulator::reset()
{
    ramp.clearValues();
}

void VLOpPulseWidthModulator::bindControl()
{
    ramp.control = isActive() ? boundControl(*this, 0) : nullptr;
}

void VLOpPulseWidthModulator::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    bindControl();
}

void* VLOpPulseWidthModulator::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpPulseWidthModulator::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpPulseWidthModulator::getPortName(std::int32_t direction,
                                                          std::int32_t index) const
{
    return fixedPortName(direction, index, {"Frequency", "Pulse Width", "Modulator"},
                         {"Periodic Pulse"});
}

const char* VLOpPulseWidthModulator::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpPulseWidthModulator::getDescription() const
{
    return kKind.description;
}

void VLOpPulseWidthModulator::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    attributes.pulseType = wrapIntoRange(attributes.pulseType, 1, kPulseTypeCount);
    attributes.modulationType = wrapIntoRange(attributes.modulationType, 1, kModulationTypeCount);
    applyTable();
}

void VLOpPulseWidthModulator::applyTable()
{
    if (player == nullptr)
        return;
    const double* table = VLWaveforms::getInstance()->getTable(attributes.pulseType - 1);
    player->setTable(table, kTableLength, attributes.modulationType);
}

void VLOpPulseWidthModulator::process(std::int32_t inputCount, const double* const* inputs,
                                      std::int32_t outputCount, double* const* outputs,
                                      std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (!isActive() || out == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
    }
    else
    {
        double start = 0.0;
        double end = 0.0;
        ramp.rampGain(getInputScale(0), start, end);
        const double width = firstSample(inputCount, inputs, 1) * boundFactor(*this, 1);
        const double shape = firstSample(inputCount, inputs, 2) * boundFactor(*this, 2);
        player->process(out, inputOrZeros(inputCount, inputs, 0), n, start, end, width, shape);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpPulseWidthModulator::getParameterCount()
{
    return 2;
}

const char* VLOpPulseWidthModulator::getParameterName(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "Pulse Type";
    case 1:
        return "Modulation Type";
    default:
        return nullptr;
    }
}

const char* VLOpPulseWidthModulator::getParameterDescription(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "Pulse shape function.";
    case 1:
        return "Pulse duty cycle modulation type.";
    default:
        return nullptr;
    }
}

VLParameterType VLOpPulseWidthModulator::getParameterType(std::int32_t parameter)
{
    return choiceCountOf(parameter) > 0 ? VLParameterType::choice : VLParameterType::none;
}

std::int32_t VLOpPulseWidthModulator::getChoiceCount(std::int32_t parameter)
{
    return choiceCountOf(parameter);
}

std::int32_t VLOpPulseWidthModulator::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    return choice >= 0 && choice < choiceCountOf(parameter) ? choice + 1 : 0;
}

const char* VLOpPulseWidthModulator::getChoiceName(std::int32_t parameter, std::int32_t choice)
{
    if (choice < 0 || choice >= choiceCountOf(parameter))
        return nullptr;
    return parameter == 0 ? kPulseNames[choice] : kModulationNames[choice];
}

std::int32_t VLOpPulseWidthModulator::getChoiceIndex(std::int32_t parameter)
{
    const std::int32_t stored = parameter == 0   ? attributes.pulseType
                                : parameter == 1 ? attributes.modulationType
                                                 : 0;
    return stored >= 2 && stored <= choiceCountOf(parameter) ? stored - 1 : 0;
}

std::int32_t VLOpPulseWidthModulator::setChoiceIndex(std::int32_t parameter, std::int32_t choice)
{
    if (choice < 0 || choice >= choiceCountOf(parameter))
        return kResultBadParameter;
    if (parameter == 0)
        attributes.pulseType = choice + 1;
    else
        attributes.modulationType = choice + 1;
    applyAttributes(&attributes);
    return kResultSuccess;
}

bool VLOpPulseWidthModulator::getInputFlag(std::int32_t input)
{
    return input >= 0 && input < getPortCount(kInputPort);
}

} // namespace velmora
