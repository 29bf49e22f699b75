/*
 * Gives operators tolerant access to ports, control values and the sample rate, so absent arrays,
 * ports or owners lead to zeros, null or a default rate. Callers should clamp the frame count
 * first: inputOrZeros cannot check it, and its silent block is only kInternalBlockFrames long.
 */
#include "network/operators/VLOpGeneratorSupport.h"

#include "engine/VLControlValue.h"
#include "engine/VLRenderEngineAttributes.h"
#include "network/VLOperator.h"

#include <algorithm>

namespace velmora
{

namespace
{
// A missing input reads these; independent of the owner so that a kind without one works too.
const double kZeros[kInternalBlockFrames] = {};
} // namespace

void VLControlRamp::advance(double scale, double& start, double& end)
{
    if (control == nullptr)
    {
        start = scale;
        end = scale;
        return;
    }
    // The last end value becomes the new start, so successive blocks join without a step while the
    // scale is constant. With scale 2 and a control moving from 0.25 to 0.5, the ramp runs from
    // 0.5 to 1.
    previous = current;
    current = control->getCurrentValue();
    start = scale * previous;
    end = scale * current;
}

VLSmartPtr<VLString> makePortName(const char* text)
{
    return VLSmartPtr<VLString>(new VLString(text));
}

std::int32_t clampBlockFrames(std::int32_t frames)
{
    return std::clamp(frames, 0, kInternalBlockFrames);
}

const double* inputOrZeros(std::int32_t inputCount, const double* const* inputs, std::int32_t index)
{
    if (inputs == nullptr || index < 0 || index >= inputCount || inputs[index] == nullptr)
        return kZeros;
    return inputs[index];
}

double* outputOrNull(std::int32_t outputCount, double* const* outputs, std::int32_t index)
{
    if (outputs == nullptr || index < 0 || index >= outputCount)
        return nullptr;
    // The entry itself may be null, so callers must test the result even for a valid index.
    return outputs[index];
}

void zeroOutputs(std::int32_t outputCount, double* const* outputs, std::int32_t frames)
{
    if (outputs == nullptr)
        return;
    for (std::int32_t k = 0; k < outputCount; ++k)
    {
        if (outputs[k] != nullptr)
            std::fill(outputs[k], outputs[k] + std::max(frames, 0), 0.0);
    }
}

double firstSample(std::int32_t inputCount, const double* const* inputs, std::int32_t index)
{
    return inputOrZeros(inputCount, inputs, index)[0];
}

double ownerSampleRate(const VLOperator& op)
{
    const VLRenderEngineAttributes* owner = op.getOwner();
    return owner != nullptr ? owner->getSampleRate() : 44100.0;
}

VLControlValue* boundControl(const VLOperator& op, std::int32_t index)
{
    return op.controlValueAt(op.getInputControlMap(index));
}

} // namespace velmora
