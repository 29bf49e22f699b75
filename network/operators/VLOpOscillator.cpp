#include "network/operators/VLOpOscillator.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLOscillator.h"
#include "foundation/VLException.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <cstring>

namespace velmora
{

namespace
{
constexpr const VLOperatorKindInfo& kKind = *findOperatorKind(kOpTypeOscillator);
/** Chunks written before this version stored the settings in another way. */
constexpr std::uint32_t kFirstStoredVersion = 9300;
constexpr double kPhaseWidth = 3.1415927410125732;
constexpr std::int32_t kChoiceCount = 4;
const char* const kChoiceNames[kChoiceCount] = {"Sine", "Square", "Triangle", "Sawtooth"};
} // namespace

VLOpOscillator::VLOpOscillator(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setOperatorPortCount(kInputPort, 1);
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpOscillator::VLOpOscillator(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    if (readOperatorVersion(chunk.get()).value() >= kFirstStoredVersion)
        readAttributeBlock(chunk.get(), attributes);
    setOperatorPortCount(kInputPort, 1);
    setOperatorPortCount(kOutputPort, 1);
    applyAttributes(nullptr);
}

VLOpOscillator::VLOpOscillator(const VLOpOscillator& other)
    : VLOperator(other), oscillator(new VLOscillator(*other.oscillator)),
      attributes(other.attributes), ramp(other.ramp)
{
}

VLOpOscillator::~VLOpOscillator() = default;

VLObject* VLOpOscillator::clone() const
{
    return new VLOpOscillator(*this);
}

const char* VLOpOscillator::getClassName() const
{
    return kKind.className;
}

std::int32_t VLOpOscillator::getTypeId() const
{
    return kOpTypeOscillator;
}

void VLOpOscillator::setActive(bool active)
{
    VLOperator::setActive(active);
    oscillator->prepare(active, ownerSampleRate(*this));
    // The offset set while inactive found no table length yet; start the cycle at it now.
    if (active)
        oscillator->reset();
    bindControl();
}

void VLOpOscillator::reset()
{
    oscillator->reset();
    ramp.clearValues();
}

void VLOpOscillator::bindControl()
{
    ramp.control = isActive() ? boundControl(*this, 0) : nullptr;
}

void VLOpOscillator::setControlValues(VLVector<VLControlValue*>* values)
{
    VLOperator::setControlValues(values);
    bindControl();
}

void* VLOpOscillator::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpOscillator::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpOscillator::getPortName(std::int32_t direction, std::int32_t index) const
{
    return fixedPortName(direction, index, {"Frequency Signal"}, {"Output Signal"});
}

const char* VLOpOscillator::getShortName() const
{
    return kKind.shortName;
}

const char* VLOpOscillator::getDescription() const
{
    return kKind.description;
}

void VLOpOscillator::applyAttributes(const void* record)
{
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    attributes.reserved = 0;
    attributes.waveform = wrapIntoRange(attributes.waveform, 1, 11);
    attributes.phase = wrapIntoRange(attributes.phase, 0.0, 1.0);

    oscillator.reset(new VLOscillator(attributes.waveform));
    // Prepared first, so that the offset (which resets the phase) sees the table length.
    oscillator->prepare(isActive(), ownerSampleRate(*this));
    oscillator->setPhaseOffset(attributes.phase);
}

void VLOpOscillator::upgradeAttributes(const void* oldRecord)
{
    if (oldRecord == nullptr)
        return;
    const auto* bytes = static_cast<const std::uint8_t*>(oldRecord);
    Attributes upgraded;
    upgraded.waveform = loadInt32LE(bytes);
    upgraded.phase = loadDoubleLE(bytes + 8);
    applyAttributes(&upgraded);
}

void VLOpOscillator::process(std::int32_t inputCount, const double* const* inputs,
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
        double start = 0.0;
        double end = 0.0;
        ramp.rampGain(getInputScale(0), start, end);
        oscillator->process(out, inputOrZeros(inputCount, inputs, 0), n, start, end);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpOscillator::getParameterCount()
{
    return 2;
}

const char* VLOpOscillator::getParameterName(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "Function Type";
    case 1:
        return "Phase";
    default:
        return nullptr;
    }
}

const char* VLOpOscillator::getParameterDescription(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return "The oscillating waveform.";
    case 1:
        return "The phase of oscillation in radians.";
    default:
        return nullptr;
    }
}

VLParameterType VLOpOscillator::getParameterType(std::int32_t parameter)
{
    switch (parameter)
    {
    case 0:
        return VLParameterType::choice;
    case 1:
        return VLParameterType::real;
    default:
        return VLParameterType::none;
    }
}

VLFRange VLOpOscillator::getRealRange(std::int32_t parameter)
{
    return parameter == 1 ? VLFRange(0.0, kPhaseWidth) : VLFRange();
}

std::int32_t VLOpOscillator::getChoiceCount(std::int32_t parameter)
{
    return parameter == 0 ? kChoiceCount : 0;
}

std::int32_t VLOpOscillator::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    return parameter == 0 && choice >= 0 && choice < kChoiceCount ? choice + 1 : 0;
}

const char* VLOpOscillator::getChoiceName(std::int32_t parameter, std::int32_t choice)
{
    return parameter == 0 && choice >= 0 && choice < kChoiceCount ? kChoiceNames[choice] : nullptr;
}

std::int32_t VLOpOscillator::getChoiceIndex(std::int32_t parameter)
{
    // Waveforms 5..11 come only from stored blocks and have no choice of their own.
    if (parameter == 0 && attributes.waveform >= 2 && attributes.waveform <= kChoiceCount)
        return attributes.waveform - 1;
    return 0;
}

double VLOpOscillator::getRealValue(std::int32_t parameter)
{
    return parameter == 1 ? attributes.phase : 0.0;
}

std::int32_t VLOpOscillator::setChoiceIndex(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0 || choice < 0 || choice >= kChoiceCount)
        return kResultBadParameter;
    attributes.waveform = choice + 1;
    applyAttributes(&attributes);
    return kResultSuccess;
}

std::int32_t VLOpOscillator::setRealValue(std::int32_t parameter, double value)
{
    if (parameter != 1 || !inHalfOpenRange(getRealRange(1), value))
        return kResultBadParameter;
    attributes.phase = value;
    applyAttributes(&attributes);
    return kResultSuccess;
}

bool VLOpOscillator::getInputFlag(std::int32_t input)
{
    return input >= 0 && input < getPortCount(kInputPort);
}

} // namespace velmora
