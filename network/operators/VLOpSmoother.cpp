#include "network/operators/VLOpSmoother.h"

#include "dsp/VLBlockMath.h"
#include "dsp/VLSignalSmoother.h"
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

static_assert(operatorKindAttrSize(kOpTypeSmoother) == 4);

/** Stored centrings older than this version are not read: the default stays. */
constexpr std::uint32_t kFirstStoredCentringVersion = versionValue(1, 3, 0);

const char* const kChoiceNames[2] = {"Center at zero", "Center at Half"};

} // namespace

VLOpSmoother::VLOpSmoother(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpSmoother::VLOpSmoother(VLRenderEngineAttributes* owner, VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    // Compared unsigned, as every kind compares stored versions: a wrapped value is large.
    const std::uint32_t version = readOperatorVersion(chunk.get()).value();
    std::int32_t stored = 0;
    if (version >= kFirstStoredCentringVersion && readAttributeBlock(chunk.get(), stored))
        applyAttributes(&stored);
    setOperatorPortCount(kInputPort, 2);
    setOperatorPortCount(kOutputPort, 1);
}

VLOpSmoother::VLOpSmoother(const VLOpSmoother& other) : VLOperator(other), centring(other.centring)
{
}

VLOpSmoother::~VLOpSmoother() = default;

VLObject* VLOpSmoother::clone() const
{
    return new VLOpSmoother(*this);
}

const char* VLOpSmoother::getClassName() const
{
    return "VLOpSmoother";
}

std::int32_t VLOpSmoother::getTypeId() const
{
    return kOpTypeSmoother;
}

void VLOpSmoother::reset()
{
    if (smoother)
        smoother->reset();
}

void VLOpSmoother::setActive(bool active)
{
    VLOperator::setActive(active);
    smoother.reset();
    if (active)
        smoother = std::make_unique<VLSignalSmoother>();
}

void* VLOpSmoother::getAttributeBlock()
{
    return &centring;
}

std::int32_t VLOpSmoother::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof centring);
}

VLSmartPtr<VLString> VLOpSmoother::getPortName(std::int32_t direction, std::int32_t port) const
{
    return fixedPortName(direction, port, {"Input Signal", "Smoothing Factor"},
                         {"Smoother Signal"});
}

const char* VLOpSmoother::getShortName() const
{
    return findOperatorKind(kOpTypeSmoother)->shortName;
}

const char* VLOpSmoother::getDescription() const
{
    return findOperatorKind(kOpTypeSmoother)->description;
}

bool VLOpSmoother::getInputFlag(std::int32_t input)
{
    return input == 1;
}

void VLOpSmoother::applyAttributes(const void* record)
{
    if (record == nullptr)
        return;
    std::memcpy(&centring, record, sizeof centring);
    centring = wrapIntoRange(centring, kCenterAtZero, kCenterAtHalf);
}

double VLOpSmoother::coefficientFor(double control, std::int32_t centring)
{
    double s = control;
    if (centring == kCenterAtZero)
        s = (s + 1.0) * 0.5;
    // Written so that NaN fails the comparison and counts as 0.
    s = s > 0.0 ? std::min(s, kMaxAmount) : 0.0;
    return std::pow(1.0 - s, 5.0);
}

void VLOpSmoother::process(std::int32_t inputCount, const double* const* inputs,
                           std::int32_t outputCount, double* const* outputs, std::int32_t frames,
                           VLOpExecDesc* descriptor)
{
    const std::int32_t n = clampBlockFrames(frames);
    double* out = outputOrNull(outputCount, outputs, 0);
    if (out != nullptr && n > 0 && smoother && hasBlocks(inputCount, inputs, 2))
    {
        const double control = getInputScale(1) * inputs[1][0] * boundFactor(*this, 1);
        smoother->setCoefficient(coefficientFor(control, centring));
        smoother->process(out, inputs[0], n);
        zeroOutputs(outputCount, outputs, n, 1);
    }
    else
    {
        zeroOutputs(outputCount, outputs, n);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpSmoother::getParameterCount()
{
    return 1;
}

const char* VLOpSmoother::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Center Smooth Pos" : nullptr;
}

const char* VLOpSmoother::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "Center smoothing position" : nullptr;
}

VLParameterType VLOpSmoother::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::choice : VLParameterType::none;
}

std::int32_t VLOpSmoother::getChoiceCount(std::int32_t parameter)
{
    return parameter == 0 ? 2 : 0;
}

std::int32_t VLOpSmoother::getChoiceValue(std::int32_t parameter, std::int32_t choice)
{
    return parameter == 0 && (choice == 0 || choice == 1) ? choice + 1 : 0;
}

const char* VLOpSmoother::getChoiceName(std::int32_t parameter, std::int32_t choice)
{
    return parameter == 0 && (choice == 0 || choice == 1) ? kChoiceNames[choice] : nullptr;
}

std::int32_t VLOpSmoother::getIntValue(std::int32_t)
{
    return -1;
}

std::int32_t VLOpSmoother::getChoiceIndex(std::int32_t parameter)
{
    return parameter == 0 && centring == kCenterAtHalf ? 1 : 0;
}

std::int32_t VLOpSmoother::setChoiceIndex(std::int32_t parameter, std::int32_t choice)
{
    if (parameter != 0 || (choice != 0 && choice != 1))
        return kResultBadParameter;
    const std::int32_t value = choice + 1;
    applyAttributes(&value);
    return kResultSuccess;
}

} // namespace velmora
