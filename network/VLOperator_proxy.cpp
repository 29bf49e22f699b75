/*
 * Copies an operator's texts, ports, parameters and attribute block once, in the constructor, and
 * afterwards answers queries from those copies without going back to the operator. The
 * per-parameter lists grow in step, so one parameter number indexes them all. Input source links
 * are not taken from the operator: they come in later through setInputSource.
 */
#include "network/VLOperator_proxy.h"

#include <cstring>
#include <new>

namespace velmora
{

namespace
{

/** A new string holding the text; null texts become empty strings, so readers always get a
    string with text. */
VLSmartPtr<VLString> copyOfText(const char* text)
{
    return VLSmartPtr<VLString>(new VLString(text != nullptr ? text : ""));
}

/** The operator's port name shared, or a new empty string when it has none. */
VLSmartPtr<VLString> sharedOrEmpty(VLSmartPtr<VLString> name)
{
    return name.isNull() ? copyOfText("") : name;
}

/** An owned copy of `count` doubles, or null when there is nothing to copy or no memory. */
double* copyOfDoubles(const double* values, std::int64_t count)
{
    // The count is 64 bits wide so that callers can double a 32-bit pair count without overflow.
    if (values == nullptr || count <= 0)
        return nullptr;
    double* copy = new (std::nothrow) double[static_cast<std::size_t>(count)];
    if (copy != nullptr)
        std::memcpy(copy, values, static_cast<std::size_t>(count) * sizeof(double));
    return copy;
}

} // namespace

VLOperator_proxy::VLOperator_proxy(VLOperator* op)
{
    intRanges.defaultValue = VLIRange(-1, -1);
    takeSnapshot(op);
    // Nothing appends to the two source lists; setInputSource writes them by index. Their defaults
    // equal the fallbacks of the matching getters, 0 and -1.
    inputSourceNodes.autoExtend = true;
    inputSourceNodes.defaultValue = 0;
    inputSourceOutputs.autoExtend = true;
    inputSourceOutputs.defaultValue = -1;
}

// The lists below hold raw pointers that this object owns. Items of the two data lists may be
// null, which delete[] accepts.
VLOperator_proxy::~VLOperator_proxy()
{
    for (VLVector<std::int64_t>* values : choiceValues)
        delete values;
    for (VLVector<VLSmartPtr<VLString>>* names : choiceNames)
        delete names;
    for (double* points : breakpointData)
        delete[] points;
    for (double* values : valueListData)
        delete[] values;
    delete[] attributeCopy;
}

// Appends to the lists without clearing them, so it suits only a fresh object: a second call would
// put its items behind the first ones and leave the old answers in place.
void VLOperator_proxy::takeSnapshot(VLOperator* op)
{
    // Set before the null check, so a proxy made from no operator still has texts to return.
    shortName = copyOfText("");
    description = copyOfText("");
    if (op == nullptr)
        return;

    typeId = op->getTypeId();
    // The node takes at most kMaxPortCount ports a side; the names follow what it took.
    setPortCount(kInputPort, op->getPortCount(kInputPort));
    setPortCount(kOutputPort, op->getPortCount(kOutputPort));
    const std::int32_t inputs = getPortCount(kInputPort);
    const std::int32_t outputs = getPortCount(kOutputPort);

    shortName = copyOfText(op->getShortName());
    description = copyOfText(op->getDescription());
    canAddInputs = op->canAddPorts(kInputPort);
    canAddOutputs = op->canAddPorts(kOutputPort);

    for (std::int32_t i = 0; i < inputs; ++i)
    {
        setInputScale(i, op->getInputScale(i));
        setInputControlMap(i, op->getInputControlMap(i));
        inputNames.append(sharedOrEmpty(op->getPortName(kInputPort, i)));
        inputFlags.append(op->getInputFlag(i) ? 1 : 0);
    }
    for (std::int32_t k = 0; k < outputs; ++k)
        outputNames.append(sharedOrEmpty(op->getPortName(kOutputPort, k)));

    parameterCount = op->getParameterCount();
    // A negative count is treated as no parameters.
    if (parameterCount < 0)
        parameterCount = 0;
    for (std::int32_t p = 0; p < parameterCount; ++p)
        snapshotParameter(*op, p);

    const std::int32_t size = op->getAttributeBlockSize();
    const void* block = op->getAttributeBlock();
    if (size > 0 && block != nullptr)
    {
        attributeCopy = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
        if (attributeCopy != nullptr)
        {
            std::memcpy(attributeCopy, block, static_cast<std::size_t>(size));
            // Set only once the copy exists, so a failed allocation records no size for a block
            // that is not there.
            attributeSize = size;
        }
    }
}

// Appends exactly one item to each per-parameter list, whatever the parameter's type, and must run
// for p = 0, 1, 2 and so on without gaps. Skipping an append for one type would shift the answers
// for every later parameter.
void VLOperator_proxy::snapshotParameter(VLOperator& op, std::int32_t p)
{
    parameterNames.append(copyOfText(op.getParameterName(p)));
    parameterDescriptions.append(copyOfText(op.getParameterDescription(p)));
    parameterTypes.append(op.getParameterType(p));
    intRanges.append(op.getIntRange(p));
    realRanges.append(op.getRealRange(p));

    // The count is kept as the operator gave it, possibly -1. The loop then does not run, but the
    // empty lists are still appended, because getChoiceValue and getChoiceName dereference them.
    const std::int32_t choices = op.getChoiceCount(p);
    choiceCounts.append(choices);
    auto* values = new VLVector<std::int64_t>();
    auto* names = new VLVector<VLSmartPtr<VLString>>();
    for (std::int32_t k = 0; k < choices; ++k)
    {
        values->append(op.getChoiceValue(p, k));
        names->append(copyOfText(op.getChoiceName(p, k)));
    }
    choiceValues.append(values);
    choiceNames.append(names);

    intValues.append(op.getIntValue(p));
    realValues.append(op.getRealValue(p));
    // The cast keeps the bits: an answer of -1 would be stored as 4294967295.
    choiceIndices.append(static_cast<std::uint32_t>(op.getChoiceIndex(p)));
    boolValues.append(op.getBoolValue(p) ? 1 : 0);

    // Starts null, so an operator that leaves the pointer alone yields no copy and a stored count
    // of 0.
    const double* points = nullptr;
    const std::int32_t pointCount = op.getBreakpoints(p, &points);
    // Each breakpoint is an (x, y) pair: 3 points copy 6 doubles.
    double* pointCopy = copyOfDoubles(points, 2 * static_cast<std::int64_t>(pointCount));
    // The count stays in pairs and drops to 0 when there is no copy, so the count and the pointer
    // handed out agree.
    breakpointCounts.append(pointCopy != nullptr ? pointCount : 0);
    breakpointData.append(pointCopy);

    const double* items = nullptr;
    const std::int32_t itemCount = op.getValueList(p, &items);
    double* itemCopy = copyOfDoubles(items, itemCount);
    // Here one item is one double, so the count is not doubled: 5 items copy 5 doubles.
    valueListCounts.append(itemCopy != nullptr ? static_cast<std::uint32_t>(itemCount) : 0u);
    valueListData.append(itemCopy);
}

std::int32_t VLOperator_proxy::getTypeId() const
{
    return typeId;
}

// Writing through this pointer changes the proxy's copy, not the operator. The proxy keeps
// ownership.
void* VLOperator_proxy::getAttributeBlock()
{
    return attributeCopy;
}

std::int32_t VLOperator_proxy::getAttributeBlockSize() const
{
    return attributeSize;
}

VLSmartPtr<VLString> VLOperator_proxy::getPortName(std::int32_t direction, std::int32_t index) const
{
    const VLVector<VLSmartPtr<VLString>>* names = direction == kInputPort    ? &inputNames
                                                  : direction == kOutputPort ? &outputNames
                                                                             : nullptr;
    // An unknown direction or index gives a null pointer, whereas an existing port without a name
    // gives an empty string.
    if (names == nullptr)
        return VLSmartPtr<VLString>();
    return names->itemOr(index, VLSmartPtr<VLString>());
}

bool VLOperator_proxy::setInputSource(std::int32_t input, std::int64_t sourceNodeId,
                                      std::int32_t sourceOutput)
{
    // The limit is kMaxPortCount, not the current number of inputs, so a link may be recorded for
    // an input the node does not have.
    if (input < 0 || input >= kMaxPortCount)
        return false;
    // Both lists are written at the same index, since the node and its output together describe
    // one link.
    inputSourceNodes.setItem(input, sourceNodeId);
    inputSourceOutputs.setItem(input, sourceOutput);
    return true;
}

std::int64_t VLOperator_proxy::getInputSourceNode(std::int32_t input) const
{
    return inputSourceNodes.itemOr(input, 0);
}

std::int32_t VLOperator_proxy::getInputSourceOutput(std::int32_t input) const
{
    return inputSourceOutputs.itemOr(input, -1);
}

bool VLOperator_proxy::canAddPorts(std::int32_t direction) const
{
    if (direction == kInputPort)
        return canAddInputs;
    if (direction == kOutputPort)
        return canAddOutputs;
    return false;
}

bool VLOperator_proxy::getInputFlag(std::int32_t input) const
{
    return inputFlags.itemOr(input, 0) != 0;
}

VLSmartPtr<VLString> VLOperator_proxy::getParameterName(std::int32_t parameter) const
{
    // Null means no such parameter; a parameter whose name was null gives an empty string instead.
    return parameterNames.itemOr(parameter, VLSmartPtr<VLString>());
}

VLSmartPtr<VLString> VLOperator_proxy::getParameterDescription(std::int32_t parameter) const
{
    return parameterDescriptions.itemOr(parameter, VLSmartPtr<VLString>());
}

VLParameterType VLOperator_proxy::getParameterType(std::int32_t parameter) const
{
    return parameterTypes.itemOr(parameter, VLParameterType::none);
}

VLIRange VLOperator_proxy::getIntRange(std::int32_t parameter) const
{
    return intRanges.itemOr(parameter, VLIRange(-1, -1));
}

VLFRange VLOperator_proxy::getRealRange(std::int32_t parameter) const
{
    return realRanges.itemOr(parameter, VLFRange());
}

std::int32_t VLOperator_proxy::getChoiceCount(std::int32_t parameter) const
{
    // -1 stands for an unknown parameter, but a known one without choices may answer -1 too.
    return choiceCounts.itemOr(parameter, -1);
}

std::int64_t VLOperator_proxy::getChoiceValue(std::int32_t parameter, std::int32_t choice) const
{
    // The item is dereferenced below, so the parameter must be checked first; an unknown choice
    // needs no check, as itemOr falls back to 0.
    if (!isParameter(parameter))
        return 0;
    return choiceValues.itemAt(parameter)->itemOr(choice, 0);
}

VLSmartPtr<VLString> VLOperator_proxy::getChoiceName(std::int32_t parameter,
                                                     std::int32_t choice) const
{
    if (!isParameter(parameter))
        return VLSmartPtr<VLString>();
    return choiceNames.itemAt(parameter)->itemOr(choice, VLSmartPtr<VLString>());
}

std::int32_t VLOperator_proxy::getIntValue(std::int32_t parameter) const
{
    return intValues.itemOr(parameter, 0);
}

double VLOperator_proxy::getRealValue(std::int32_t parameter) const
{
    return realValues.itemOr(parameter, 0.0);
}

std::uint32_t VLOperator_proxy::getChoiceIndex(std::int32_t parameter) const
{
    // The fallback 0 is also the index of a first choice, so it does not tell an unknown parameter
    // apart.
    return choiceIndices.itemOr(parameter, 0);
}

bool VLOperator_proxy::getBoolValue(std::int32_t parameter) const
{
    return boolValues.itemOr(parameter, 0) != 0;
}

std::int32_t VLOperator_proxy::getBreakpoints(std::int32_t parameter, const double** points) const
{
    // The caller may pass null to ask only for the count. The array handed out belongs to the
    // proxy and ends with it.
    if (points != nullptr)
        *points = breakpointData.itemOr(parameter, nullptr);
    return breakpointCounts.itemOr(parameter, 0);
}

std::uint32_t VLOperator_proxy::getValueList(std::int32_t parameter, const double** values) const
{
    if (values != nullptr)
        *values = valueListData.itemOr(parameter, nullptr);
    // Counts single doubles, unlike getBreakpoints, which counts pairs.
    return valueListCounts.itemOr(parameter, 0);
}

} // namespace velmora
