/*
 * Binds node inputs to numbered parameters and passes values to the operators of a layer. A node
 * input carries a control map: a parameter number, or -1 for none. assignLayerParameters hands the
 * numbers out and renumberLayerParameters closes gaps in them, while attachControlValues gives the
 * operators the value pointers that the setters merely store. setOperatorValue bypasses the maps
 * and sets one typed value directly, and the volume and compressor calls reach the Output of the
 * layers that are not stopped.
 */
#include "engine/VLPolyPatch.h"

#include "foundation/VLDataBlock.h"
#include "network/VLOperator.h"
#include "network/operators/VLOpOutput.h"

#include <cstring>

namespace velmora
{

namespace
{

/** Inputs scaled below this (single precision, as stored patches were made) are treated as
    switched off when parameters are assigned. */
const double kMinimumAssignedScale = static_cast<double>(0.05f);

} // namespace

// Numbers are given from the last descriptor of the execution list to the first, so the order of
// that list decides which input gets parameter 0. With 3 parameters and 4 qualifying inputs of one
// route each, the first three met get 0, 1 and 2, and the fourth keeps the map it had.
void VLPolyPatch::assignLayerParameters(std::int32_t layer)
{
    const VLSmartPtr<VLNetworkInfo> list = getExecutionList(layer);
    if (list.isNull())
    {
        setPartActive(layer, true);
        return;
    }
    if (isActive())
        setPartActive(layer, true);
    std::int32_t next = 0;
    const std::int32_t available = parameterCount();
    for (std::int32_t n = list->getDescriptorCount() - 1; n >= 0; --n)
    {
        const VLNodeExecDesc* descriptor = list->getDescriptor(n);
        if (descriptor == nullptr)
            continue;
        const VLVector<VLNetRoute*> routes = getRoutesInto(layer, descriptor->getNodeIndex());
        for (std::int32_t r = 0; r < routes.size(); ++r)
        {
            const VLNetRoute* route = routes.itemOr(r, nullptr);
            VLNetNode* destination =
                route != nullptr ? getNode(layer, route->getDestinationNode()) : nullptr;
            if (destination == nullptr)
                continue;
            const std::int32_t input = route->getDestinationInput();
            const double scale = destination->getInputScale(input);
            auto* op = dynamic_cast<VLOperator*>(destination);
            // The threshold is the single-precision 0.05 widened to double, so a scale stored as
            // 0.05f equals it and counts as on, while the double 0.05 is slightly smaller and
            // counts as off.
            if (scale >= kMinimumAssignedScale && op != nullptr && op->getInputFlag(input) &&
                next < available)
            {
                destination->setInputControlMap(input, next);
                ++next;
            }
            else if (scale < kMinimumAssignedScale && input >= 0 && input < inputsOf(*destination))
            {
                // Switching off needs neither a VLOperator nor a set input flag, so other nodes
                // are unbound here too. Inputs scaled high enough that fail another test above
                // keep their old map.
                destination->setInputControlMap(input, -1);
            }
        }
    }
    // Operators resolve their bound controls when they get the values; let them see the new
    // bindings.
    attachControlValues(layer);
}

// Stores only the pointer. Operators already in a layer get it when attachControlValues next runs
// for that layer.
void VLPolyPatch::setPitchValue(VLControlValue* value)
{
    pitchValue = value;
}

void VLPolyPatch::setLayerFadeValues(VLVector<VLControlValue*>* values)
{
    layerFadeValues = values;
}

void VLPolyPatch::setParameterValues(VLVector<VLControlValue*>* values)
{
    parameterValues = values;
}

std::int32_t VLPolyPatch::parameterCount() const
{
    return parameterValues != nullptr ? parameterValues->size() : 0;
}

bool VLPolyPatch::anyInputUses(std::int32_t layer, std::int32_t parameter) const
{
    // -1 marks an unbound input, so without this test asking for -1 would match the unbound
    // inputs.
    if (parameter < 0)
        return false;
    for (std::int32_t n = 0; n < getNodeCount(layer); ++n)
    {
        const VLNetNode* node = getNode(layer, n);
        if (node == nullptr)
            continue;
        for (std::int32_t i = 0; i < inputsOf(*node); ++i)
        {
            if (node->getInputControlMap(i) == parameter)
                return true;
        }
    }
    return false;
}

bool VLPolyPatch::isParameterUsed(std::int32_t parameter) const
{
    // The last slot is the part's spare: a patch loading or fading out there does not count.
    for (std::int32_t layer = 0; layer < layerCount - 1; ++layer)
    {
        if (states[layer].load() != PS_STOPPED && anyInputUses(layer, parameter))
            return true;
    }
    return false;
}

bool VLPolyPatch::layerUsesParameter(std::int32_t layer, std::int32_t parameter) const
{
    return anyInputUses(layer, parameter);
}

// If an input already uses the target number, the two groups merge and cannot be told apart
// afterwards; renumberLayerParameters therefore passes only a free number.
void VLPolyPatch::rebindInputs(std::int32_t layer, std::int32_t from, std::int32_t to)
{
    for (std::int32_t n = 0; n < getNodeCount(layer); ++n)
    {
        VLNetNode* node = getNode(layer, n);
        if (node == nullptr)
            continue;
        for (std::int32_t i = 0; i < inputsOf(*node); ++i)
        {
            if (node->getInputControlMap(i) == from)
                node->setInputControlMap(i, to);
        }
    }
}

// Closes gaps while keeping the order of the numbers and the sharing between inputs: for each free
// number i, the smallest number above it is moved down to i. With 3 parameters, maps 2, 5, 5
// become 0, 5, 5 at i = 0 and 0, 1, 1 at i = 1; at i = 2 nothing higher is left.
void VLPolyPatch::renumberLayerParameters(std::int32_t layer)
{
    for (std::int32_t i = 0; i < parameterCount(); ++i)
    {
        if (anyInputUses(layer, i))
            continue;
        std::int32_t smallest = -1;
        for (std::int32_t n = 0; n < getNodeCount(layer); ++n)
        {
            const VLNetNode* node = getNode(layer, n);
            if (node == nullptr)
                continue;
            for (std::int32_t k = 0; k < inputsOf(*node); ++k)
            {
                const std::int32_t map = node->getInputControlMap(k);
                if (map > i && (smallest < 0 || map < smallest))
                    smallest = map;
            }
        }
        if (smallest > i)
            rebindInputs(layer, smallest, i);
    }
}

void VLPolyPatch::attachControlValues(std::int32_t layer)
{
    for (std::int32_t i = 0; i < getNodeCount(layer); ++i)
    {
        if (auto* op = dynamic_cast<VLOperator*>(getNode(layer, i)))
        {
            op->setControlValues(parameterValues);
            op->setPitchBendSource(pitchValue);
        }
    }
}

std::int32_t VLPolyPatch::findOutputOperator(std::int32_t layer) const
{
    return isLayer(layer) ? layers[layer].outputIndex : -1;
}

// value points to a double for type 1, an int32 for 2 and 3, and one byte for 4. For 6 and 7 it
// points to an int32 item count, and the doubles themselves come from data. An id that finds no
// operator returns kResultDone before the type or the value is looked at.
std::int32_t VLPolyPatch::setOperatorValue(std::int32_t layer, std::int64_t operatorId,
                                           std::int32_t parameter, std::int32_t type,
                                           const void* value, VLSmartPtr<VLDataBlock> data)
{
    auto* op = dynamic_cast<VLOperator*>(getNodeById(layer, operatorId));
    if (op == nullptr)
        return kResultDone;
    if (type < 1 || type > 7 || type == 5)
        return kResultUnknownType;
    if (value == nullptr)
        return kResultBadValue;
    switch (type)
    {
    case 1:
    {
        double x;
        std::memcpy(&x, value, sizeof x);
        return op->setRealValue(parameter, x);
    }
    case 2:
    case 3:
    {
        std::int32_t x;
        std::memcpy(&x, value, sizeof x);
        return type == 2 ? op->setIntValue(parameter, x) : op->setChoiceIndex(parameter, x);
    }
    case 4:
        return op->setBoolValue(parameter, *static_cast<const std::uint8_t*>(value) != 0);
    default:
        break;
    }
    std::int32_t count;
    std::memcpy(&count, value, sizeof count);
    // Type 7 takes two doubles per item, so a count of 3 needs 6 available. The product is formed
    // in 64 bits because count * 2 can exceed an int32.
    const std::int32_t doublesPerItem = type == 6 ? 1 : 2;
    std::int32_t available = 0;
    const double* items = nullptr;
    if (!data.isNull())
    {
        const std::uint8_t* bytes = data->pointerAt(0, sizeof(double), &available);
        items = reinterpret_cast<const double*>(bytes);
    }
    // The items are read from the block: a count it cannot cover is refused.
    if (count < 0 || static_cast<std::int64_t>(count) * doublesPerItem > available)
        return kResultBadValue;
    // A count of 0 passes the check even without a block, and the operator then gets a null
    // pointer.
    if (count == 0)
        items = nullptr;
    return type == 6 ? op->setValueList(parameter, count, items)
                     : op->setBreakpoints(parameter, count, items);
}

VLOpOutput* VLPolyPatch::outputOf(std::int32_t layer) const
{
    if (!isLayer(layer) || states[layer].load() == PS_STOPPED)
        return nullptr;
    return dynamic_cast<VLOpOutput*>(getNode(layer, layers[layer].outputIndex));
}

// Layers are asked in index order, the spare last slot included, and the first Output found
// answers alone. 0.0 is also the result when there is none, so callers cannot tell that from a
// stored zero.
double VLPolyPatch::readFirstOutput(double (VLOpOutput::*get)() const) const
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (const VLOpOutput* output = outputOf(i))
            return (output->*get)();
    }
    return 0.0;
}

// Stopped layers are skipped and the value is not kept here, so a layer started later does not
// receive it from this call.
void VLPolyPatch::writeEveryOutput(void (VLOpOutput::*set)(double), double value)
{
    for (std::int32_t i = 0; i < layerCount; ++i)
    {
        if (VLOpOutput* output = outputOf(i))
            (output->*set)(value);
    }
}

double VLPolyPatch::getPreCompressionVolume() const
{
    return readFirstOutput(&VLOpOutput::getPreCompressionVolume);
}

double VLPolyPatch::getCompressorRollOff() const
{
    return readFirstOutput(&VLOpOutput::getCompressorRollOff);
}

double VLPolyPatch::getCompressorThreshold() const
{
    return readFirstOutput(&VLOpOutput::getCompressorThreshold);
}

void VLPolyPatch::setPreCompressionVolume(double value)
{
    writeEveryOutput(&VLOpOutput::setPreCompressionVolume, value);
}

void VLPolyPatch::setCompressorRollOff(double value)
{
    writeEveryOutput(&VLOpOutput::setCompressorRollOff, value);
}

void VLPolyPatch::setCompressorThreshold(double value)
{
    writeEveryOutput(&VLOpOutput::setCompressorThreshold, value);
}

VLSmartPtr<VLString> VLPolyPatch::getParameterName(std::int32_t layer, std::int32_t parameter) const
{
    // The limit is the number of text slots, not parameterCount(), so names can be read before
    // parameter values are set. Outside the range the result is a null pointer.
    if (!isLayer(layer) || parameter < 0 || parameter >= kParameterTextCount)
        return VLSmartPtr<VLString>();
    return VLSmartPtr<VLString>(new VLString(layers[layer].texts->names[parameter]));
}

VLSmartPtr<VLString> VLPolyPatch::getParameterDescription(std::int32_t layer,
                                                          std::int32_t parameter) const
{
    if (!isLayer(layer) || parameter < 0 || parameter >= kParameterTextCount)
        return VLSmartPtr<VLString>();
    return VLSmartPtr<VLString>(new VLString(layers[layer].texts->descriptions[parameter]));
}

} // namespace velmora
