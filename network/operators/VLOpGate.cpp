#include "network/operators/VLOpGate.h"

#include "dsp/VLBlockMath.h"
#include "foundation/VLException.h"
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

// Stored modes are taken from chunks of version 1.3.0 and newer.
constexpr std::uint32_t kModeVersion = versionValue(1, 3, 0);

const char* const kChoiceNames[2] = {"Balanced at zero", "Balanced at Half"};

} // namespace

VLOpGate::VLOpGate(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setPorts();
}

VLOpGate::VLOpGate(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    GateAttributes stored;
    if (readOperatorVersion(chunk.get()).value() >= kModeVersion &&
        readAttributeBlock(chunk.get(), stored))
        applyAttributes(&stored);
    chunk.release();
    setPorts();
}

VLOpGate::VLOpGate(const VLOpGate& other) = default;

VLOpGate::~VLOpGate() = default;

void VLOpGate::setPorts()
{
    setOperatorPortCount(kInputPort, 3);
    setOperatorPortCount(kOutputPort, 1);
}

VLObject* VLOpGate::clone() const
{
    return new VLOpGate(*this);
}

const char* VLOpGate::getClassName() const
{
    return "VLOpGate";
}

std::int32_t VLOpGate::getTypeId() const
{
    return kOpTypeGate;
}

void* VLOpGate::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpGate::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpGate::getPortName(std::int32_t direction, std::int32_t port) const
{
    return fixedPortName(direction, port, {"Signal A", "Signal B", "A/B Mix Balance"},
                         {"Gate-mixed Signal"});
}

const char* VLOpGate::getShortName() const
{
    return findOperatorKind(kOpTypeGate)->shortName;
}

const char* VLOpGate::getDescription() const
{
    return findOperatorKind(kOpTypeGate)->description;
}

void VLOpGate::applyAttributes(const void* record)
{
    if (record == nullptr)
        return;
    if (record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    attributes.mode = wrapIntoRange(attributes.mode, kBalancedAtZero, kBalancedAtHalf);
}

void VLOpGate::process(std::int32_t inputCount, const double* const* inputs,
                       std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                       VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    if (!isActive() || !hasBlocks(inputCount, inputs, 3) || !hasBlocks(outputCount, outputs, 1))
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    const double g = getInputScale(2) * boundFactor(*this, 2);

    const double* a = inputs[0];
    const double* b = inputs[1];
    const double* balance = inputs[2];
    double* out = outputs[0];
    const bool atHalf = attributes.mode == kBalancedAtHalf;
    for (std::int32_t f = 0; f < n; ++f)
    {
        const double y = g * balance[f];
        const double fraction = y - std::trunc(y);
        const double m = atHalf ? std::fabs(fraction) : (fraction + 1.0) * 0.5;
        out[f] = m * a[f] + (1.0 - m) * b[f];
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpGate::getParameterCount()
{
    return 1;
}

const char* VLOpGate::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Center Mix Pos" : nullptr;
}

const char* VLOpGate::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "Input position where mix is balanced" : nullptr;
}

VLParameterType VLOpGate::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::choice : VLParameterType::none;
}

std::int32_t VLOpGate::getChoiceCount(std::int32_t parameter)
{
    return parameter == 0 ? 2 : 0;
}

std::int32_t VLOpGate::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0 || choice < 0 || choice > 1)
        return 0;
    return choice == 0 ? kBalancedAtZero : kBalancedAtHalf;
}

const char* VLOpGate::getChoiceName(std::int32_t parameter, std::int32_t choice)
{
    return parameter == 0 && choice >= 0 && choice < 2 ? kChoiceNames[choice] : nullptr;
}

std::int32_t VLOpGate::getChoiceIndex(std::int32_t parameter)
{
    return parameter == 0 && attributes.mode == kBalancedAtHalf ? 1 : 0;
}

std::int32_t VLOpGate::getIntValue(std::int32_t)
{
    return -1;
}

std::int32_t VLOpGate::setChoiceIndex(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0 || choice < 0 || choice > 1)
        return kResultBadParameter;
    attributes.mode = choice == 0 ? kBalancedAtZero : kBalancedAtHalf;
    applyAttributes(nullptr);
    return kResultSuccess;
}

bool VLOpGate::getInputFlag(std::int32_t input)
{
    return input == 2;
}

} // namespace velmora
