#include "network/operators/VLOpTimeSequencer.h"

#include "engine/VLControlValue.h"
#include "engine/VLRenderEngineAttributes.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
#include "network/VLOpExecDesc.h"
#include "network/VLOperatorChunk.h"
#include "network/VLOperatorKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora
{

namespace
{

constexpr double kValueScale = 32767.0;
// Rates are held to [0.01 (single precision), 50].
constexpr double kSlowestRate = static_cast<double>(0.01f);
constexpr double kFastestRate = 50.0;
// End offsets scale by 15.999 (single precision), so an end of 1.0 still gives stage 15.
constexpr double kEndScale = static_cast<double>(15.999f);

std::int16_t toStageValue(double x)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(saturateToInt32(x * kValueScale));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

/** The next stage in the window from s to e (either way round), back to s past e. */
std::int32_t stepStage(std::int32_t stage, std::int32_t s, std::int32_t e)
{
    if (s < e)
        return stage + 1 > e ? s : stage + 1;
    if (s > e)
        return stage - 1 < e ? s : stage - 1;
    return stage;
}

bool isConnected(const VLOpExecDesc* descriptor, std::int32_t input)
{
    return descriptor != nullptr && descriptor->getInputBufferId(input) >= 0;
}

void zeroOutputs(std::int32_t count, double* const* outputs, std::int32_t frames)
{
    for (std::int32_t k = 0; outputs != nullptr && k < count; ++k)
    {
        if (outputs[k] != nullptr)
            std::fill(outputs[k], outputs[k] + frames, 0.0);
    }
}

} // namespace

VLOpTimeSequencer::VLOpTimeSequencer(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setPorts();
    applyAttributes(nullptr);
}

VLOpTimeSequencer::VLOpTimeSequencer(VLRenderEngineAttributes* owner,
                                     VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    TimeSequencerAttributes stored;
    const bool found = readAttributeBlock(chunk.get(), stored);
    chunk.release();
    setPorts();
    applyAttributes(found ? &stored : nullptr);
}

VLOpTimeSequencer::VLOpTimeSequencer(const VLOpTimeSequencer& other) = default;

VLOpTimeSequencer::~VLOpTimeSequencer() = default;

void VLOpTimeSequencer::setPorts()
{
    setOperatorPortCount(kInputPort, 3);
    setOperatorPortCount(kOutputPort, 2);
}

VLObject* VLOpTimeSequencer::clone() const
{
    return new VLOpTimeSequencer(*this);
}

const char* VLOpTimeSequencer::getClassName() const
{
    return "VLOpTimeSequencer";
}

std::int32_t VLOpTimeSequencer::getTypeId() const
{
    return kOpTypeTimeSequencer;
}

void VLOpTimeSequencer::restart()
{
    stage = 0;
    stageLeft = 0;
    pulseLeft = 0;
}

void VLOpTimeSequencer::setActive(bool active)
{
    VLOperator::setActive(active);
    restart();
}

void VLOpTimeSequencer::reset()
{
    restart();
}

void* VLOpTimeSequencer::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpTimeSequencer::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpTimeSequencer::getPortName(std::int32_t direction, std::int32_t port) const
{
    static const char* const inputs[] = {"Rate Scalar", "Stage Start Offset", "Stage End Offset"};
    static const char* const outputs[] = {"Output Pulse", "Stage Counter"};
    if (direction == kInputPort && port >= 0 && port < 3)
        return VLSmartPtr<VLString>(new VLString(inputs[port]));
    if (direction == kOutputPort && port >= 0 && port < 2)
        return VLSmartPtr<VLString>(new VLString(outputs[port]));
    return VLSmartPtr<VLString>();
}

const char* VLOpTimeSequencer::getShortName() const
{
    return findOperatorKind(kOpTypeTimeSequencer)->shortName;
}

const char* VLOpTimeSequencer::getDescription() const
{
    return findOperatorKind(kOpTypeTimeSequencer)->description;
}

void VLOpTimeSequencer::applyAttributes(const void* record)
{
    if (record != nullptr)
        std::memcpy(&attributes, record, sizeof attributes);
    const double rate = getOwner() != nullptr ? getOwner()->getSampleRate() : 44100.0;
    for (std::int32_t i = 0; i < kStageCount; ++i)
    {
        // The remainder keeps the sign: 32767 becomes 0, -32768 becomes -1.
        attributes.stages[i] = static_cast<std::int16_t>(attributes.stages[i] % 32767);
        values[i] = attributes.stages[i] / kValueScale;
        lengths[i] = values[i] * values[i] * rate;
    }
}

void VLOpTimeSequencer::beginNextStage(double startOffset, double endOffset, double rate)
{
    pulseLeft = kPulseSamples;
    const std::int32_t s = saturateToInt32(startOffset * 15.0) % 16;
    const std::int32_t e = saturateToInt32(endOffset * kEndScale) % 16;
    stage = stepStage(stage, s, e);
    // At least one sample, so a block always comes to its end.
    stageLeft = std::max(
        saturateToInt32(lengths[stage & (kStageCount - 1)] / rate + kStageExtraSamples), 1);
}

void VLOpTimeSequencer::process(std::int32_t inputCount, const double* const* inputs,
                                std::int32_t outputCount, double* const* outputs,
                                std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = std::max(frames, 0);
    if (!isActive() || inputCount < 3 || outputCount < 2 || inputs == nullptr ||
        outputs == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
        inputs[2] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr)
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    double controlled[3] = {1.0, 0.0, 1.0};
    for (std::int32_t i = 0; i < 3 && n > 0; ++i)
    {
        if (!isConnected(descriptor, i))
            continue;
        const VLControlValue* control = controlValueAt(getInputControlMap(i));
        controlled[i] = std::fabs(inputs[i][0]);
        if (control != nullptr)
            controlled[i] *= control->getCurrentValue();
    }
    double rate = controlled[0];
    if (!(rate >= kSlowestRate))
        rate = kSlowestRate;
    else if (rate > kFastestRate)
        rate = kFastestRate;

    double* pulse = outputs[0];
    double* counter = outputs[1];
    if (pulseLeft <= 0 && stageLeft > n)
    {
        std::fill(pulse, pulse + n, 0.0);
        std::fill(counter, counter + n, static_cast<double>(stage));
        stageLeft -= n;
    }
    else
    {
        std::int32_t f = 0;
        while (f < n)
        {
            std::int32_t k = std::max(std::min(pulseLeft, n - f), 0);
            std::fill(pulse + f, pulse + f + k, 1.0);
            std::fill(counter + f, counter + f + k, static_cast<double>(stage));
            pulseLeft -= k;
            stageLeft -= k;
            f += k;

            k = std::max(std::min(stageLeft, n - f), 0);
            std::fill(pulse + f, pulse + f + k, 0.0);
            std::fill(counter + f, counter + f + k, static_cast<double>(stage));
            stageLeft -= k;
            f += k;

            if (stageLeft <= 0)
                beginNextStage(controlled[1], controlled[2], rate);
        }
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpTimeSequencer::getParameterCount()
{
    return 1;
}

const char* VLOpTimeSequencer::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Stage Intervals" : nullptr;
}

const char* VLOpTimeSequencer::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "Sequence Intervals" : nullptr;
}

VLParameterType VLOpTimeSequencer::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::valueList : VLParameterType::none;
}

std::int32_t VLOpTimeSequencer::getValueList(std::int32_t parameter, const double** list)
{
    if (parameter != 0)
        return VLOperator::getValueList(parameter, list);
    if (list != nullptr)
        *list = values;
    return kStageCount;
}

std::int32_t VLOpTimeSequencer::setValueList(std::int32_t parameter, std::int32_t count,
                                             const double* list)
{
    if (parameter != 0 || (count > 0 && list == nullptr))
        return kResultBadParameter;
    for (std::int32_t i = 0; i < std::min(count, kStageCount); ++i)
        attributes.stages[i] = toStageValue(list[i]);
    applyAttributes(nullptr);
    return kResultSuccess;
}

} // namespace velmora
