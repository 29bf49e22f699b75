#include "network/operators/VLOpValueSequencer.h"

#include "engine/VLControlValue.h"
#include "foundation/VLException.h"
#include "foundation/VLSaturate.h"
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
constexpr double kTriggerLevel = 0.5;
// End offsets scale by 15.999 (single precision), so an end of 1.0 still gives stage 15.
constexpr double kEndScale = static_cast<double>(15.999f);
constexpr double kMostQuantization = 0.25;
// Smoothing factors are held to the single-precision [0.01, 0.999999].
constexpr double kLeastSmoothing = static_cast<double>(0.01f);
constexpr double kMostSmoothing = static_cast<double>(0.999999f);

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

void zeroOutputs(std::int32_t count, double* const* outputs, std::int32_t frames)
{
    for (std::int32_t k = 0; outputs != nullptr && k < count; ++k)
    {
        if (outputs[k] != nullptr)
            std::fill(outputs[k], outputs[k] + frames, 0.0);
    }
}

} // namespace

VLOpValueSequencer::VLOpValueSequencer(VLRenderEngineAttributes* owner) : VLOperator(owner)
{
    setPorts();
    applyAttributes(nullptr);
}

VLOpValueSequencer::VLOpValueSequencer(VLRenderEngineAttributes* owner,
                                       VLSmartPtr<VLRiffPacker> chunk)
    : VLOperator(owner, chunk)
{
    ValueSequencerAttributes stored;
    const bool found = readAttributeBlock(chunk.get(), stored);
    chunk.release();
    setPorts();
    applyAttributes(found ? &stored : nullptr);
}

VLOpValueSequencer::VLOpValueSequencer(const VLOpValueSequencer& other) = default;

VLOpValueSequencer::~VLOpValueSequencer() = default;

void VLOpValueSequencer::setPorts()
{
    setOperatorPortCount(kInputPort, 5);
    setOperatorPortCount(kOutputPort, 2);
}

VLObject* VLOpValueSequencer::clone() const
{
    return new VLOpValueSequencer(*this);
}

const char* VLOpValueSequencer::getClassName() const
{
    return "VLOpValueSequencer";
}

std::int32_t VLOpValueSequencer::getTypeId() const
{
    return kOpTypeValueSequencer;
}

void VLOpValueSequencer::setActive(bool active)
{
    VLOperator::setActive(active);
    stage = 0;
}

void VLOpValueSequencer::reset()
{
    stage = 0;
}

void* VLOpValueSequencer::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpValueSequencer::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpValueSequencer::getPortName(std::int32_t direction,
                                                     std::int32_t port) const
{
    static const char* const inputs[] = {"Step Trigger", "Quantization Factor", "Smoothing Factor",
                                         "Start Stage Offset", "End Stage Offset"};
    static const char* const outputs[] = {"Output Value", "Stage Counter"};
    if (direction == kInputPort && port >= 0 && port < 5)
        return VLSmartPtr<VLString>(new VLString(inputs[port]));
    if (direction == kOutputPort && port >= 0 && port < 2)
        return VLSmartPtr<VLString>(new VLString(outputs[port]));
    return VLSmartPtr<VLString>();
}

const char* VLOpValueSequencer::getShortName() const
{
    return findOperatorKind(kOpTypeValueSequencer)->shortName;
}

const char* VLOpValueSequencer::getDescription() const
{
    return findOperatorKind(kOpTypeValueSequencer)->description;
}

void VLOpValueSequencer::applyAttributes(const void* record)
{
    if (record != nullptr)
        std::memcpy(&attributes, record, sizeof attributes);
    for (std::int32_t i = 0; i < kStageCount; ++i)
    {
        // The remainder keeps the sign: 32767 becomes 0, -32768 becomes -1.
        attributes.stages[i] = static_cast<std::int16_t>(attributes.stages[i] % 32767);
        values[i] = attributes.stages[i] / kValueScale;
    }
}

void VLOpValueSequencer::process(std::int32_t inputCount, const double* const* inputs,
                                 std::int32_t outputCount, double* const* outputs,
                                 std::int32_t frames, VLOpExecDesc* descriptor)
{
    const std::int32_t n = std::max(frames, 0);
    bool usable = isActive() && inputCount >= 5 && outputCount >= 2 && inputs != nullptr &&
                  outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr;
    for (std::int32_t i = 0; usable && i < 5; ++i)
        usable = inputs[i] != nullptr;
    if (!usable)
    {
        zeroOutputs(outputCount, outputs, n);
        VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
        return;
    }

    double gains[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
    for (std::int32_t i = 1; i < 5; ++i)
    {
        const VLControlValue* control = controlValueAt(getInputControlMap(i));
        if (control != nullptr)
            gains[i] = control->getCurrentValue();
    }

    const double* trigger = inputs[0];
    for (std::int32_t f = 0; f < n; ++f)
    {
        if (latched && trigger[f] < kTriggerLevel)
        {
            latched = false;
        }
        else if (!latched && trigger[f] >= kTriggerLevel)
        {
            latched = true;
            const std::int32_t s = saturateToInt32(gains[3] * inputs[3][f] * 16.0) % 16;
            const std::int32_t e = saturateToInt32(gains[4] * inputs[4][f] * kEndScale) % 16;
            stage = stepStage(stage, s, e);

            double q = gains[1] * inputs[1][f] * 0.25;
            if (!(q >= 0.0))
                q = 0.0;
            else if (q > kMostQuantization)
                q = kMostQuantization;
            const std::int32_t quantum = saturateToInt32(q * kValueScale);
            // Stages below 0 (negative offsets) read one of the 16 stored values.
            const std::int32_t v = attributes.stages[stage & (kStageCount - 1)];
            target = quantum != 0 ? (v - v % quantum) / kValueScale : v / kValueScale;
        }

        double w = gains[2] * inputs[2][f];
        if (!(w >= kLeastSmoothing))
            w = kLeastSmoothing;
        else if (w > kMostSmoothing)
            w = kMostSmoothing;
        output += (1.0 - std::sqrt(w)) * (target - output);

        outputs[0][f] = output;
        outputs[1][f] = static_cast<double>(stage);
    }
    VLOperator::process(inputCount, inputs, outputCount, outputs, n, descriptor);
}

std::int32_t VLOpValueSequencer::getParameterCount()
{
    return 1;
}

const char* VLOpValueSequencer::getParameterName(std::int32_t parameter)
{
    return parameter == 0 ? "Stage Values" : nullptr;
}

const char* VLOpValueSequencer::getParameterDescription(std::int32_t parameter)
{
    return parameter == 0 ? "Sequencer stage values" : nullptr;
}

VLParameterType VLOpValueSequencer::getParameterType(std::int32_t parameter)
{
    return parameter == 0 ? VLParameterType::valueList : VLParameterType::none;
}

std::int32_t VLOpValueSequencer::getValueList(std::int32_t parameter, const double** list)
{
    if (parameter != 0)
        return VLOperator::getValueList(parameter, list);
    if (list != nullptr)
        *list = values;
    return kStageCount;
}

std::int32_t VLOpValueSequencer::setValueList(std::int32_t parameter, std::int32_t count,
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
