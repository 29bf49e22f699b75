/*
 * Checked access to the raw block arrays of a process call, and lookups that go from an operator
 * to its owner's rate and its bound control values. A missing input turns into shared silence and
 * a missing output into null, so a kind may read without testing but must test before it writes.
 */
#include "network/operators/VLOpBlockAccess.h"

#include "engine/VLControlValue.h"
#include "engine/VLRenderEngineAttributes.h"
#include "network/VLOperator.h"

#include <algorithm>

namespace velmora::opblock
{

namespace
{
// Independent of the owner, so that a kind made without one reads silence too.
const double kSilence[kInternalBlockFrames] = {};
} // namespace

// A count of -5 gives 0 and 300 gives 256, which keeps reads of kSilence within its length.
std::int32_t frameCount(std::int32_t frames)
{
    return std::clamp(frames, 0, kInternalBlockFrames);
}

const double* input(std::int32_t inputCount, const double* const* inputs, std::int32_t index)
{
    // The order matters: the array and the index are tested before inputs[index] is read.
    if (inputs == nullptr || index < 0 || index >= inputCount || inputs[index] == nullptr)
        return kSilence;
    return inputs[index];
}

double* output(std::int32_t outputCount, double* const* outputs, std::int32_t index)
{
    if (outputs == nullptr || index < 0 || index >= outputCount)
        return nullptr;
    return outputs[index];
}

void zeroOutputs(std::int32_t outputCount, double* const* outputs, std::int32_t frames)
{
    // The count is not clamped here, so pass one that frameCount has limited.
    if (outputs == nullptr || frames <= 0)
        return;
    for (std::int32_t k = 0; k < outputCount; ++k)
    {
        if (outputs[k] != nullptr)
            std::fill(outputs[k], outputs[k] + frames, 0.0);
    }
}

double sampleRate(const VLOperator& op)
{
    const VLRenderEngineAttributes* owner = op.getOwner();
    return owner != nullptr ? owner->getSampleRate() : 44100.0;
}

VLControlValue* boundControl(const VLOperator& op, std::int32_t index)
{
    return op.controlValueAt(op.getInputControlMap(index));
}

double boundFactor(const VLOperator& op, std::int32_t index)
{
    const VLControlValue* control = boundControl(op, index);
    return control != nullptr ? control->getCurrentValue() : 1.0;
}

VLSmartPtr<VLString> portName(const char* text)
{
    return VLSmartPtr<VLString>(new VLString(text));
}

} // namespace velmora::opblock
