#pragma once

#include "network/VLOperatorBlocks.h"
#include "network/VLOperatorKind.h"
#include "network/operators/VLOpControlRecord.h"

#include <cstdint>

namespace velmora
{

/** An operator kind whose input kRampInput is scaled each block by a gain that ramps towards
    its bound control value: the ramp, and keeping it bound to that control while the operator
    is active. Derived calls bindControl whenever it is activated or deactivated. Binding runs
    on the thread that edits or loads the patch, never concurrently with process. */
template <class Derived, std::int32_t kTypeId, class Block, std::int32_t kRampInput>
class VLOpRampedKind : public VLOperatorKind<Derived, kTypeId, Block>
{
public:
    using VLOperatorKind<Derived, kTypeId, Block>::VLOperatorKind;

    /** Looks the control of the ramped input up again in the new vector (while active). */
    void setControlValues(VLVector<VLControlValue*>* values) override
    {
        VLOperator::setControlValues(values);
        bindControl();
    }

protected:
    /** The ramp follows the ramped input's bound control while active, none otherwise. */
    void bindControl()
    {
        ramp.control = this->isActive() ? boundControl(*this, kRampInput) : nullptr;
    }

    VLOpControlRecord ramp;
};

} // namespace velmora
