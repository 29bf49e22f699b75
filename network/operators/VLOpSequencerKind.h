#pragma once

#include "foundation/VLException.h"
#include "network/VLOperatorKind.h"
#include "network/operators/VLOpSequencerStages.h"

#include <cstdint>

namespace velmora
{

/** The part the time and value sequencers share: the block's sixteen stage values, folded and
    shown through the value-list parameter 0. Block has a member `stages` of 16 int16 values;
    a Derived that derives more from its block applies this one's first. The setters run on the
   thread that edits or loads the patch, never concurrently with process. */
template <class Derived, std::int32_t kTypeId, class Block>
class VLOpSequencerKind : public VLOperatorKind<Derived, kTypeId, Block>
{
public:
    static constexpr std::int32_t kStageCount = kSequencerStages;

    using VLOperatorKind<Derived, kTypeId, Block>::VLOperatorKind;

    /** Parameter 0: the 16 stage values as v / 32767. */
    std::int32_t getValueList(std::int32_t parameter, const double** list) override
    {
        if (parameter != 0)
            return VLOperator::getValueList(parameter, list);
        if (list != nullptr)
            *list = values;
        return kStageCount;
    }

    /** Parameter 0: stores the first min(count, 16) values (later stages keep theirs) and
        applies the block; 1. Another parameter, or no values for a positive count: 17. */
    std::int32_t setValueList(std::int32_t parameter, std::int32_t count,
                              const double* list) override
    {
        if (parameter != 0 || !storeStageValues(this->attributes.stages, count, list))
            return kResultBadParameter;
        this->applyAttributes(nullptr);
        return kResultSuccess;
    }

    /** Copies a record over the block when given (and not the block itself), then folds the
        stored values. */
    void applyAttributes(const void* record) override
    {
        this->adoptRecord(record);
        for (std::int32_t i = 0; i < kStageCount; ++i)
            values[i] = foldStageValue(this->attributes.stages[i]);
    }

protected:
    /** The folded stage values, v / 32767. */
    double values[kSequencerStages] = {};
};

} // namespace velmora
