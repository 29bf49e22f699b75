/*
 * Manages the variable input list that combining kinds share, leaving the arithmetic to the
 * function object they pass to renderCombined. The input count is held twice, in the attribute
 * block and in the base's port list, and the constructor, setPortCount and applyAttributes keep
 * the two equal. Since the count stays within 16, an input index is also a valid index into
 * records, whose control pointers bindRecords refreshes and unbindRecords drops.
 */
#include "network/operators/VLOpInputCombiner.h"

#include "dsp/VLBlockMath.h"
#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorChunk.h"
#include "network/VLRenderEngineAttributes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmora
{

VLOpInputCombiner::VLOpInputCombiner(VLRenderEngineAttributes* owner,
                                     VLSmartPtr<VLRiffPacker> chunk, const char* label,
                                     const char* output)
    : VLOperator(owner, chunk), inputLabel(label), outputName(output)
{
    // The block keeps K = 1 when the payload is missing or too short.
    readAttributeBlock(chunk.get(), attributes);
    chunk.release();
    applyAttributes(&attributes);
    setOperatorPortCount(kOutputPort, 1);
    // Needed even after applyAttributes, which touches the ports only when folding changes K: a
    // stored 3 stays 3 there and would not reach the port list.
    setOperatorPortCount(kInputPort, attributes.inputCount);
}

// The label pointers are shared, not their text, so the texts must outlive every copy.
VLOpInputCombiner::VLOpInputCombiner(const VLOpInputCombiner& other)
    : VLOperator(other), attributes(other.attributes), inputLabel(other.inputLabel),
      outputName(other.outputName)
{
    std::copy(std::begin(other.records), std::end(other.records), std::begin(records));
}

void* VLOpInputCombiner::getAttributeBlock()
{
    return &attributes;
}

std::int32_t VLOpInputCombiner::getAttributeBlockSize() const
{
    return static_cast<std::int32_t>(sizeof attributes);
}

VLSmartPtr<VLString> VLOpInputCombiner::getPortName(std::int32_t direction,
                                                    std::int32_t index) const
{
    if (direction == kInputPort && index >= 0 && index < getPortCount(kInputPort))
    {
        char number[16];
        std::snprintf(number, sizeof number, "%d ", static_cast<int>(index));
        VLSmartPtr<VLString> name = makePortName(inputLabel);
        name->append(number);
        return name;
    }
    if (direction == kOutputPort && index == 0)
        return makePortName(outputName);
    return VLSmartPtr<VLString>();
}

bool VLOpInputCombiner::setPortCount(std::int32_t direction, std::int32_t count)
{
    // A count of 0 would leave a mixer without inputs, which no stored block can express.
    if (direction != kInputPort || count <= 0 || count >= kMaxInputs ||
        count == getPortCount(kInputPort))
        return false;
    // K follows only once the base has accepted the count, so a refusal leaves block and port list
    // in agreement.
    if (!setOperatorPortCount(kInputPort, count))
        return false;
    attributes.inputCount = count;
    return true;
}

bool VLOpInputCombiner::canAddPorts(std::int32_t direction)
{
    return direction == kInputPort && getPortCount(kInputPort) < kMaxInputs;
}

void VLOpInputCombiner::applyAttributes(const void* record)
{
    const std::int32_t before = attributes.inputCount;
    // The constructor passes the operator's own block to have it folded in place; memcpy must not
    // be given overlapping memory.
    if (record != nullptr && record != &attributes)
        std::memcpy(&attributes, record, sizeof attributes);
    attributes.inputCount = wrapIntoRange(attributes.inputCount, 1, kMaxInputs);
    if (attributes.inputCount != before)
        setOperatorPortCount(kInputPort, attributes.inputCount);
}

void VLOpInputCombiner::reset()
{
    for (VLOpControlRecord& record : records)
        record.clearValues();
}

bool VLOpInputCombiner::getInputFlag(std::int32_t)
{
    return true;
}

const VLOpControlRecord* VLOpInputCombiner::getControlRecord(std::int32_t input) const
{
    if (input < 0 || input >= kMaxInputs)
        return nullptr;
    return &records[input];
}

void VLOpInputCombiner::bindRecords()
{
    const std::int32_t inputs = getPortCount(kInputPort);
    // Covers all 16 records, not just the inputs in use: after a drop from 5 inputs to 3, records
    // 3 and 4 become null instead of keeping their former bindings.
    for (std::int32_t i = 0; i < kMaxInputs; ++i)
        records[i].control = i < inputs ? boundControl(*this, i) : nullptr;
}

void VLOpInputCombiner::unbindRecords()
{
    for (VLOpControlRecord& record : records)
        record.control = nullptr;
}

} // namespace velmora
