#pragma once

#include "foundation/VLRange.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velmora
{

/** The kinds of operator parameters. Value 5 is not used. */
enum class VLParameterType : std::int32_t
{
    none = 0,
    /** A double; range from getRealRange. */
    real = 1,
    /** An int32; range from getIntRange. */
    integer = 2,
    /** One of getChoiceCount named choices. */
    choice = 3,
    boolean = 4,
    /** At most kMaxParameterListItems doubles. */
    valueList = 6,
    /** At most kMaxParameterListItems (x, y) pairs of doubles. */
    breakpoints = 7,
};

/** One choice of a choice parameter: the name shown and the int32 stored for it. */
struct VLParameterChoice
{
    const char* name;
    std::int32_t value;
};

/** The offset of a parameter whose value no plain field of the attribute block holds (a value
    list, a stored code, a derived value): the kind overrides that parameter's getter and
    setter, and the base answers them neutrally. */
constexpr std::int32_t kKindHeldValue = -1;

/** One parameter of a kind. Its value lives at byte `offset` of the attribute block: a double
    for real, an int32 for integer, boolean (0 or 1) and choice (the choice's stored value). */
struct VLParameterEntry
{
    const char* name = nullptr;
    const char* description = nullptr;
    VLParameterType type = VLParameterType::none;
    std::int32_t offset = kKindHeldValue;
    /** Real parameters: the setter takes minimum <= value < minimum + width. */
    VLFRange realRange;
    /** Integer parameters: as for real ones. */
    VLIRange intRange;
    const VLParameterChoice* choices = nullptr;
    std::int32_t choiceCount = 0;
    bool hasHint = false;
    /** The reference value shown with the parameter; -1.0 where there is none. */
    double hint = -1.0;

    constexpr VLParameterEntry withHint(double value) const
    {
        VLParameterEntry entry = *this;
        entry.hasHint = true;
        entry.hint = value;
        return entry;
    }
    constexpr bool holdsField() const { return offset >= 0; }
};

/** The part every parameter has; the builders below add what their type needs. */
constexpr VLParameterEntry parameterSpec(const char* name, const char* description,
                                        VLParameterType type, std::int32_t offset)
{
    VLParameterEntry entry;
    entry.name = name;
    entry.description = description;
    entry.type = type;
    entry.offset = offset;
    return entry;
}

constexpr VLParameterEntry realParameter(const char* name, const char* description,
                                        VLFRange range, std::int32_t offset = kKindHeldValue)
{
    VLParameterEntry entry = parameterSpec(name, description, VLParameterType::real, offset);
    entry.realRange = range;
    return entry;
}

constexpr VLParameterEntry intParameter(const char* name, const char* description, VLIRange range,
                                       std::int32_t offset = kKindHeldValue)
{
    VLParameterEntry entry = parameterSpec(name, description, VLParameterType::integer, offset);
    entry.intRange = range;
    return entry;
}

template <std::size_t N>
constexpr VLParameterEntry choiceParameter(const char* name, const char* description,
                                          const VLParameterChoice (&choices)[N],
                                          std::int32_t offset = kKindHeldValue)
{
    VLParameterEntry entry = parameterSpec(name, description, VLParameterType::choice, offset);
    entry.choices = choices;
    entry.choiceCount = static_cast<std::int32_t>(N);
    return entry;
}

constexpr VLParameterEntry boolParameter(const char* name, const char* description,
                                        std::int32_t offset = kKindHeldValue)
{
    return parameterSpec(name, description, VLParameterType::boolean, offset);
}

/** A value-list or breakpoint parameter: the kind overrides its getter and setter. */
constexpr VLParameterEntry listParameter(const char* name, const char* description,
                                        VLParameterType type)
{
    return parameterSpec(name, description, type, kKindHeldValue);
}

/** What a kind declares once: its parameters, its fixed port names (which also set its port
    counts at construction), the inputs that may be bound to a patch parameter, and the
    neutral answers where kinds differ from one another. VLOperator answers the whole parameter
    interface and getPortName from it. Built from the parts most kinds give, the rarer answers
    chained on:

        const VLOperatorTable VLOpX::kTable =
            VLOperatorTable(kParameters, kInputs, kOutputs, 0x2).withNoChoiceCount(0);

    or, for a kind without parameters or without ports of one side, by chaining from an empty
    table: `VLOperatorTable().withOutputs(kOutputs)`.
*/
struct VLOperatorTable
{
    const VLParameterEntry* parameters = nullptr;
    std::int32_t parameterCount = 0;
    const char* const* inputNames = nullptr;
    std::int32_t inputCount = 0;
    const char* const* outputNames = nullptr;
    std::int32_t outputCount = 0;
    /** Bit i set: input i may be bound to a patch parameter (getInputFlag). */
    std::uint32_t inputFlags = 0;
    /** getChoiceCount for a parameter without choices or outside the table. */
    std::int32_t noChoiceCount = -1;
    /** getIntValue for a parameter that is no integer field. */
    std::int32_t noIntValue = 0;
    /** getIntRange for a parameter that is not an integer. */
    VLIRange noIntRange;

    constexpr VLOperatorTable() = default;
    /** Parameters, fixed ports and the inputs that may be bound (bit i: input i). */
    template <std::size_t P, std::size_t I, std::size_t O>
    constexpr VLOperatorTable(const VLParameterEntry (&entries)[P], const char* const (&inputs)[I],
                              const char* const (&outputs)[O], std::uint32_t flags = 0)
        : VLOperatorTable(VLOperatorTable().withParameters(entries).withPorts(inputs, outputs))
    {
        inputFlags = flags;
    }

    /** A copy with one field changed. */
    template <class T>
    constexpr VLOperatorTable with(T VLOperatorTable::*field,
                                   const std::enable_if_t<true, T>& value) const
    {
        VLOperatorTable table = *this;
        table.*field = value;
        return table;
    }
    template <std::size_t N>
    constexpr VLOperatorTable withParameters(const VLParameterEntry (&entries)[N]) const
    {
        return with(&VLOperatorTable::parameters, &entries[0])
            .with(&VLOperatorTable::parameterCount, static_cast<std::int32_t>(N));
    }
    template <std::size_t N>
    constexpr VLOperatorTable withInputs(const char* const (&names)[N]) const
    {
        return with(&VLOperatorTable::inputNames, &names[0])
            .with(&VLOperatorTable::inputCount, static_cast<std::int32_t>(N));
    }
    template <std::size_t N>
    constexpr VLOperatorTable withOutputs(const char* const (&names)[N]) const
    {
        return with(&VLOperatorTable::outputNames, &names[0])
            .with(&VLOperatorTable::outputCount, static_cast<std::int32_t>(N));
    }
    template <std::size_t I, std::size_t O>
    constexpr VLOperatorTable withPorts(const char* const (&inputs)[I],
                                        const char* const (&outputs)[O]) const
    {
        return withInputs(inputs).withOutputs(outputs);
    }
    constexpr VLOperatorTable withInputFlags(std::uint32_t flags) const
    {
        return with(&VLOperatorTable::inputFlags, flags);
    }
    constexpr VLOperatorTable withNoChoiceCount(std::int32_t count) const
    {
        return with(&VLOperatorTable::noChoiceCount, count);
    }
    constexpr VLOperatorTable withNoIntValue(std::int32_t value, VLIRange range) const
    {
        return with(&VLOperatorTable::noIntValue, value).with(&VLOperatorTable::noIntRange, range);
    }

    /** Parameter `parameter`, or null outside the table. */
    constexpr const VLParameterEntry* find(std::int32_t parameter) const
    {
        return parameter >= 0 && parameter < parameterCount ? &parameters[parameter] : nullptr;
    }
    /** Parameter `parameter` when it has that type, else null. */
    constexpr const VLParameterEntry* find(std::int32_t parameter, VLParameterType type) const
    {
        const VLParameterEntry* entry = find(parameter);
        return entry != nullptr && entry->type == type ? entry : nullptr;
    }
};

} // namespace velmora
