#pragma once

#include "network/VLControlValue.h"
#include "foundation/VLVector.h"

#include <cstdint>
#include <deque>

namespace velmora::test
{

/** Control values whose current values a test sets, with the vector a voice hands its
    operators (give vector() to setControlValues). A value is set the way the audio thread
    applies it at the start of a block, through the fixed-point store, so read it back with
    value(i) rather than expecting the exact double that was set. The values never move, so
    pointers to them and the vector stay valid while more are added. */
class ControlValueBank
{
public:
    /** `count` control values at indices 0 .. count - 1. */
    explicit ControlValueBank(std::int32_t count = 0)
    {
        for (std::int32_t i = 0; i < count; ++i)
            pointers.append(&values.emplace_back());
    }

    /** The index of a new control value whose current value is `x`. */
    std::int32_t add(double x)
    {
        pointers.append(&values.emplace_back());
        const std::int32_t index = pointers.size() - 1;
        set(index, x);
        return index;
    }

    /** Applies x as control i's value for the next block; returns the value it holds. */
    double set(std::int32_t i, double x)
    {
        VLControlValue& value = *at(i);
        value.setValue(x);
        value.processValueChange();
        return value.getCurrentValue();
    }

    double value(std::int32_t i) const
    {
        return values[static_cast<std::size_t>(i)].getCurrentValue();
    }
    VLControlValue* at(std::int32_t i) { return &values[static_cast<std::size_t>(i)]; }
    VLVector<VLControlValue*>* vector() { return &pointers; }

private:
    std::deque<VLControlValue> values;
    VLVector<VLControlValue*> pointers;
};

} // namespace velmora::test
